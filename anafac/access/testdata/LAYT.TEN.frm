# LAYT.TEN: ten pages; the ninth holds the audit fields, the tenth one
# field that the layout never reads.
form LAYT.TEN
window 1 23 1 80
next LAYT.TEN.2
screen
____
end
field in 1 1 0 "P1" C 4 4 0 0

form LAYT.TEN.2
window 1 23 1 80
next LAYT.TEN.3
screen
____
end
field in 1 1 0 "P2" C 4 4 0 0

form LAYT.TEN.3
window 1 23 1 80
next LAYT.TEN.4
screen
____
end
field in 1 1 0 "P3" C 4 4 0 0

form LAYT.TEN.4
window 1 23 1 80
next LAYT.TEN.5
screen
____
end
field in 1 1 0 "P4" C 4 4 0 0

form LAYT.TEN.5
window 1 23 1 80
next LAYT.TEN.6
screen
____
end
field in 1 1 0 "P5" C 4 4 0 0

form LAYT.TEN.6
window 1 23 1 80
next LAYT.TEN.7
screen
____
end
field in 1 1 0 "P6" C 4 4 0 0

form LAYT.TEN.7
window 1 23 1 80
next LAYT.TEN.8
screen
____
end
field in 1 1 0 "P7" C 4 4 0 0

form LAYT.TEN.8
window 1 23 1 80
next LAYT.TEN.9
screen
____
end
field in 1 1 0 "P8" C 4 4 0 0

form LAYT.TEN.9
window 1 23 1 80
next LAYT.TEN.10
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

form LAYT.TEN.10
window 1 23 1 80
screen
____
end
field in 1 1 0 "P10" C 4 4 0 0
