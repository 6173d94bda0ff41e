# LAYT.GAP: the continuation page named is not in the forms file.
form LAYT.GAP
window 1 23 1 80
next LAYT.GAP.2
screen
____
end
field in 1 1 0 "First" C 4 4 0 0
