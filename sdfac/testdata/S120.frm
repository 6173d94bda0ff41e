# S120: a screen of 120 bytes: the key (10 characters at 0), a name and a
# remark.
form S120
window 1 23 1 80
screen
RECORD OF 120 BYTES

Key: __________
Name: ____________________________________________________________
Remark: __________________________________________________
end
field in 3 6 0 "Key" C 10 10 0 0
field in 4 7 0 "Name" C 60 60 0 10 default="NO NAME"
field in 5 9 0 "Remark" C 50 50 0 70
text 1 1 attr=1
