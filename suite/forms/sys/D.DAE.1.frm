# D.DAE.1: the form of the Data Entity type (DAE), 1 pages.
# Data: 4556 bytes, stored from record byte 120; the type record length is 4596.
# The last ten fields are the audit fields of record bytes 40-119.
form D.DAE.1
window 3 23 1 80
screen
                                  DATA ENTITY

Alternate Name: ________________________________
Definition: ____________________________________________________________
Record: ________________________________
Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: ________________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 5 9 0 "Record" C 32 32 0 92
field in 7 3 0 "Description" T 60 72 8 124
field in 15 11 0 "Keywords" C 32 32 0 4444
field out 17 14 0 "Modified By" C 16 16 0 4476
field out 17 48 0 "Date Modified" B 6 4 0 4492
field out 17 73 0 "Times Modified" B 5 2 0 4496
field out 18 11 0 "Added By" C 16 16 0 4498
field out 18 42 0 "Date Added" B 6 4 0 4514
field out 18 65 0 "Last Project" C 16 16 0 4518
field out 19 12 0 "Locked By" C 16 16 0 4534
field out 19 42 0 "Lock Date" B 6 4 0 4550
field out 19 62 0 "Lock Flag" C 1 1 0 4554
field out 19 66 0 "Audit Reserved" C 1 1 0 4555 flags=0x20
text 1 35 attr=1
