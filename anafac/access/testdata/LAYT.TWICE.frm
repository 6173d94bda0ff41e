# LAYT.TWICE: a region whose line holds one name twice: a defective form.
form LAYT.TWICE
window 1 23 1 80
next LAYT.TWICE.A
screen
____ ____
____ ____
end
region "pairs" 1 2 1 9 2 8
field in 1 1 0 "Half" C 4 4 0 0
field in 1 6 0 "Half" C 4 4 0 4

form LAYT.TWICE.A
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
