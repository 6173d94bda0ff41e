# Q.LST: the form of the two list types that store no records (QND
# Relationship List, QND Type Selector List).
form Q.LST
window 3 23 1 80
screen
                                   SELECTOR LIST

List Name: ________________________________
end
field in 3 12 0 "List Name" C 32 32 0 0
text 1 36 attr=1
