# FUTIL.EDIT: the field editing form of the form utility. F4 on it zooms
# only from the field whose name begins with "related_de".
form FUTIL.EDIT
window 1 23 1 80
screen
                               FIELD DEFINITION

Field Name: ________________   Type: _   Length: ______   Decimals: ____
Input Picture: ____________________
Display Picture: ____________________
Edit Rule: ____________________________________________________________
Related Element: ________________________________
end
field in 3 13 0 "Field Name" C 16 16 0 0
field in 3 38 0 "Field Type" C 1 1 0 16
field in 3 50 0 "Field Length" B 6 2 0 17
field in 3 69 0 "Field Decimals" B 4 1 0 19
field in 4 16 0 "Input Picture" C 20 20 0 20
field in 5 18 0 "Display Picture" C 20 20 0 40
field in 6 12 0 "Edit Rule" C 60 60 0 60
field in 7 18 0 "related_def" C 32 32 0 120 help="The Element this field shows; F4 opens it"
text 1 32 attr=1
