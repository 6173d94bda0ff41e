# FUTIL.SCROLL2: the scroll-region editing form of the form utility.
form FUTIL.SCROLL2
window 1 23 1 80
screen
                            SCROLL REGION DEFINITION

Region Name: ________________
First Row: ____   Last Row: ____   Occurrences: ______   Fields per Line: ____
end
field in 3 14 0 "Region Name" C 16 16 0 0
field in 4 12 0 "First Row" B 4 1 0 16
field in 4 29 0 "Last Row" B 4 1 0 17
field in 4 49 0 "Occurrences" B 6 2 0 18
field in 4 75 0 "Fields per Line" B 4 1 0 20
text 1 29 attr=1
