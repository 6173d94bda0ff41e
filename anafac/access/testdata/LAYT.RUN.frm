# LAYT.RUN: a field placed three times (occurrence indexes 0, 1, 2) between
# two single fields, then the audit page.
form LAYT.RUN
window 1 23 1 80
next LAYT.RUN.A
screen
A: ____ X: _____ _____ _____ B: ______
end
field in 1 4 0 "A" C 4 4 0 0
field in 1 12 0 "X" C 5 5 0 4
field in 1 18 1 "X"
field in 1 24 2 "X"
field in 1 33 0 "B" C 6 6 0 19

form LAYT.RUN.A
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
