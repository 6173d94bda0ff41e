# FEDIT.MAIN: the form of the form engine's tests. Page one holds a field of
# every kind (characters with a rule checked even when blank, binary values
# of 1, 2 and 4 bytes, a binary value shown narrower than it is stored, a
# date, a float, a packed number that blinks, a text block, an output field,
# a hidden field) and a scroll region of five lines shown in three rows;
# page two is its continuation page.
form FEDIT.MAIN
window 1 23 1 80
next FEDIT.MAIN.2
screen
                          FORM EDIT FIXTURE

Name: ____________________
Byte: ____   Word: ______   Long: ___________
Date: ________   Amount: __________   Packed: ________
Shown: ~~~~~~~~~~   Wide: ___

Notes:
  ______________________________
  ______________________________
Code Qty   When     Price
____ _____ ________ ________
____ _____ ________ ________
____ _____ ________ ________

Last: __________
end
region "items" 12 14 1 40 5 16
field in 3 7 0 "Name" C 20 20 0 0 flags=0x12 rule="VALUE \"A*\"" help="Name: begins with A"
field in 4 7 0 "Byte" B 4 1 0 20
field in 4 20 0 "Word" B 6 2 0 21 ipict="S9(4)"
field in 4 35 0 "Long" B 11 4 0 23
field in 5 7 0 "Date" D 8 2 0 27 dpict="MM/DD/YY" ipict="99/99/99"
field in 5 26 0 "Amount" F 10 8 2 29
field in 5 47 0 "Packed" P 8 8 0 37 flags=0x42
field out 6 8 0 "Shown" C 10 10 0 45 default="shown"
field in 6 27 0 "Wide" B 3 4 0 55
field in 9 3 0 "Notes" T 30 3 2 59
field in 12 1 0 "Code" C 4 4 0 149 flags=0x12 rule="NOT VALUE \"BAD*\"" default="NONE"
field in 12 6 0 "Qty" B 5 2 0 153 default="1"
field in 12 12 0 "When" D 8 2 0 155 dpict="MM/DD/YY"
field in 12 21 0 "Price" F 8 8 2 157
field in 16 7 0 "Last" C 10 10 0 229
field in 18 1 0 "Secret" C 2 2 0 239 flags=0x22
text 1 27 attr=1

form FEDIT.MAIN.2
window 1 23 1 80
screen
FORM EDIT FIXTURE PAGE TWO

Remarks: ______________________________
Count: ____
end
field in 3 10 0 "Remarks" C 30 30 0 0
field in 4 8 0 "Count" B 4 2 0 30
