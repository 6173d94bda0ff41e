# S3: a screen of 3 bytes, too short for a record.
form S3
window 1 23 1 80
screen
THREE

Key: ___
end
field in 3 6 0 "Key" C 3 3 0 0
text 1 1 attr=1
