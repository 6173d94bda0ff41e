# LAYT.REGION: a scroll region of 5 lines with 2 fields a line, a field
# before and one after it, then the audit page.
form LAYT.REGION
window 1 23 1 80
next LAYT.REGION.A
screen
Title: ________
Name             Qty
________________ ____
________________ ____
________________ ____
________________ ____
________________ ____
After: ___
end
region "lines" 3 7 1 21 5 20
field in 1 8 0 "Title" C 8 8 0 0
field in 3 1 0 "Name" C 16 16 0 8
field in 3 18 0 "Qty" B 4 4 0 24
field in 8 8 0 "After" C 3 3 0 108

form LAYT.REGION.A
window 1 23 1 80
screen
~~~~~~~~~~~~~~~~ ~~~~~~ ~~~~~ ~~~~~~~~~~~~~~~~ ~~~~~~ ~~~~~~~~~~~~~~~~
~~~~~~~~~~~~~~~~ ~~~~~~ ~ ~
end
field out 1 1 0 "Modified By" C 16 16 0 0
field out 1 18 0 "Date Modified" B 6 4 0 16
field out 1 25 0 "Times Modified" B 5 2 0 20
field out 1 31 0 "Added By" C 16 16 0 22
field out 1 48 0 "Date Added" B 6 4 0 38
field out 1 55 0 "Last Project" C 16 16 0 42
field out 2 1 0 "Locked By" C 16 16 0 58
field out 2 18 0 "Lock Date" B 6 4 0 74
field out 2 25 0 "Lock Flag" C 1 1 0 78
field out 2 27 0 "Audit Reserved" C 1 1 0 79
