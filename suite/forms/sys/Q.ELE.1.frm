# Q.ELE.1: the form of the Element type (ELE), 2 pages.
# Data: 4850 bytes, stored from record byte 120; the type record length is 4890.
# The last ten fields are the audit fields of record bytes 40-119.
form Q.ELE.1
window 3 23 1 80
next Q.ELE.2
screen
                                    ELEMENT

Alternate Name: ________________________________
Abbreviation: ________________________________
Owner: ________________________________
Definition: ____________________________________________________________
Input Picture: _________________________
Output Picture: _________________________
Validation Rule: ____________________________________________________________
Storage Type: _   Base or Derived: _   Storage Length: ______   Decimals: ____
Initial Value: ________________________________
Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: ___________________________
end
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 15 0 "Abbreviation" C 32 32 0 32
field in 5 8 0 "Owner" C 32 32 0 64
field in 6 13 0 "Definition" C 60 60 0 96
field in 7 16 0 "Input Picture" C 25 25 0 156
field in 8 17 0 "Output Picture" C 25 25 0 181
field in 9 18 0 "Validation Rule" C 60 60 0 206
field in 10 15 0 "Storage Type" C 1 1 0 266 help="The storage type letter: B binary, C characters, D date, F floating point, P packed decimal"
field in 10 36 0 "Base or Derived" C 1 1 0 267 help="B a base element, D an element derived from others"
field in 10 56 0 "Storage Length" B 6 2 0 268
field in 10 75 0 "Decimals" B 4 1 0 270
field in 11 16 0 "Initial Value" C 32 32 0 271
field in 13 3 0 "Description" T 60 74 8 303
field in 21 11 0 "Keywords" C 27 27 0 4743
text 1 37 attr=1

form Q.ELE.2
window 3 23 1 80
screen
                              ELEMENT (continued)

------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field out 4 14 0 "Modified By" C 16 16 0 0
field out 4 48 0 "Date Modified" B 6 4 0 16
field out 4 73 0 "Times Modified" B 5 2 0 20
field out 5 11 0 "Added By" C 16 16 0 22
field out 5 42 0 "Date Added" B 6 4 0 38
field out 5 65 0 "Last Project" C 16 16 0 42
field out 6 12 0 "Locked By" C 16 16 0 58
field out 6 42 0 "Lock Date" B 6 4 0 74
field out 6 62 0 "Lock Flag" C 1 1 0 78
field out 6 66 0 "Audit Reserved" C 1 1 0 79 flags=0x20
text 1 31 attr=1
