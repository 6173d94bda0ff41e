# RMF.FLDDEF: the report field definition form.
form RMF.FLDDEF
window 1 23 1 80
screen
                            REPORT FIELD DEFINITION

Field Name: ________________   Type: _   Offset: ______   Length: ______
Decimals: ____   Picture: ____________________
Related Element: ________________________________
end
field in 3 13 0 "Field Name" C 16 16 0 0
field in 3 38 0 "Field Type" C 1 1 0 16
field in 3 50 0 "Field Offset" B 6 2 0 17
field in 3 67 0 "Field Length" B 6 2 0 19
field in 4 11 0 "Field Decimals" B 4 1 0 21
field in 4 27 0 "Field Picture" C 20 20 0 22
field in 5 18 0 "related_def" C 32 32 0 42 help="The Element this field prints; F4 opens it"
text 1 29 attr=1
