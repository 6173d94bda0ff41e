# A form whose second field does not start where the first one ends: the
# analysis program would sum the wrong offsets, so the compiler refuses it.
form T.BROKEN
window 1 23 1 80
screen
A: __________   B: ____
end
field in 1 4 0 "A" C 10 10 0 0
field in 1 20 0 "B" C 4 4 0 12
