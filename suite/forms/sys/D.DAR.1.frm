# D.DAR.1: the form of the Data Relationship type (DAR), 1 pages.
# Data: 4534 bytes, stored from record byte 120; the type record length is 4574.
# The last ten fields are the audit fields of record bytes 40-119.
form D.DAR.1
window 3 23 1 80
screen
                               DATA RELATIONSHIP

Alternate Name: ________________________________
Definition: ____________________________________________________________
First Element: ________________________________
Second Element: ________________________________   1st DAE Quantity: ____
2nd DAE Quantity: ____
Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: ______________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 5 16 0 "First Element" C 32 32 0 92
field in 6 17 0 "Second Element" C 32 32 0 124
field in 6 70 0 "1st DAE Quantity" C 4 4 0 156
field in 7 19 0 "2nd DAE Quantity" C 4 4 0 160
field in 9 3 0 "Description" T 60 71 8 164
field in 17 11 0 "Keywords" C 30 30 0 4424
field out 19 14 0 "Modified By" C 16 16 0 4454
field out 19 48 0 "Date Modified" B 6 4 0 4470
field out 19 73 0 "Times Modified" B 5 2 0 4474
field out 20 11 0 "Added By" C 16 16 0 4476
field out 20 42 0 "Date Added" B 6 4 0 4492
field out 20 65 0 "Last Project" C 16 16 0 4496
field out 21 12 0 "Locked By" C 16 16 0 4512
field out 21 42 0 "Lock Date" B 6 4 0 4528
field out 21 62 0 "Lock Flag" C 1 1 0 4532
field out 21 66 0 "Audit Reserved" C 1 1 0 4533 flags=0x20
text 1 32 attr=1
