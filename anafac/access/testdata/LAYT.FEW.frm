# LAYT.FEW: three fields and no audit page.
form LAYT.FEW
window 1 23 1 80
screen
____ ____ ____
end
field in 1 1 0 "One" C 4 4 0 0
field in 1 6 0 "Two" C 4 4 0 4
field in 1 11 0 "Three" C 4 4 0 8
