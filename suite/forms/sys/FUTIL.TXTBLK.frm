# FUTIL.TXTBLK: the text-block editing form of the form utility.
form FUTIL.TXTBLK
window 1 23 1 80
screen
                              TEXT BLOCK DEFINITION

Block Name: ________________
Line Width: ______   Stored Lines: ______   Shown Lines: ____
Related Element: ________________________________
end
field in 3 13 0 "Block Name" C 16 16 0 0
field in 4 13 0 "Line Width" B 6 2 0 16
field in 4 36 0 "Stored Lines" B 6 2 0 18
field in 4 58 0 "Shown Lines" B 4 1 0 20
field in 5 18 0 "related_def" C 32 32 0 21 help="The Element this text block shows; F4 opens it"
text 1 31 attr=1
