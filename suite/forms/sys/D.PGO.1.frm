# D.PGO.1: the form of the Presentation Graph Object type (PGO), 1 pages.
# Data: 4496 bytes, stored from record byte 120; the type record length is 4536.
# The last ten fields are the audit fields of record bytes 40-119.
form D.PGO.1
window 3 23 1 80
screen
                           PRESENTATION GRAPH OBJECT

Alternate Name: ________________________________
Definition: ____________________________________________________________
Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: ________________________________________________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 6 3 0 "Description" T 60 71 8 92
field in 14 11 0 "Keywords" C 64 64 0 4352
field out 16 14 0 "Modified By" C 16 16 0 4416
field out 16 48 0 "Date Modified" B 6 4 0 4432
field out 16 73 0 "Times Modified" B 5 2 0 4436
field out 17 11 0 "Added By" C 16 16 0 4438
field out 17 42 0 "Date Added" B 6 4 0 4454
field out 17 65 0 "Last Project" C 16 16 0 4458
field out 18 12 0 "Locked By" C 16 16 0 4474
field out 18 42 0 "Lock Date" B 6 4 0 4490
field out 18 62 0 "Lock Flag" C 1 1 0 4494
field out 18 66 0 "Audit Reserved" C 1 1 0 4495 flags=0x20
text 1 28 attr=1
