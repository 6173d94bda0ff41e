# RMF.FLDDEF: a form by the name on which ESC leaves at once and F4 zooms
# only from a field whose name begins with related_de.
form RMF.FLDDEF
window 1 23 1 80
screen
FIELD DEFINITION

Field: ________   Related: ________
end
field in 3 8 0 "field_name" C 8 8 0 0
field in 3 28 0 "related_de" C 8 8 0 8
