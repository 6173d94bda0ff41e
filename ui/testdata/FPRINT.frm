# FPRINT: the print lines' test form. A name, an output field with a
# default text, a field at column 70 (stored 20 wide; the test widens its
# display to 20, past the line's end, which the compiler refuses), a text
# block of 8 stored lines shown in 3, and a scroll region of 10 occurrences
# shown in 3 rows whose Code field has a default text.
form FPRINT
window 1 12 1 80
screen
PRINT FIXTURE
Name: __________             Kind: ~~~
Wide:                                                                ___________
Notes:
  ______________________________
  ______________________________
  ______________________________
Code Qty
____ ______
____ ______
____ ______
End
end
region "lines" 9 11 1 12 10 6
field in 2 7 0 "Name" C 10 10 0 0
field out 2 36 0 "Kind" C 3 3 0 10 default="NEW"
field in 3 70 0 "Wide" C 11 20 0 13
field in 5 3 0 "Notes" T 30 8 3 33
field in 9 1 0 "Code" C 4 4 0 273 default="NONE"
field in 9 6 0 "Qty" B 6 2 0 277
