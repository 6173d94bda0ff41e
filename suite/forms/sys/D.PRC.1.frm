# D.PRC.1: the form of the Process type (PRC), 1 pages.
# Data: 4654 bytes, stored from record byte 120; the type record length is 4694.
# The last ten fields are the audit fields of record bytes 40-119.
form D.PRC.1
window 3 23 1 80
screen
                                    PROCESS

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
Keywords: __________________________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 6 3 0 "Description" T 60 74 8 92
field in 14 11 0 "Keywords" C 42 42 0 4532
field out 16 14 0 "Modified By" C 16 16 0 4574
field out 16 48 0 "Date Modified" B 6 4 0 4590
field out 16 73 0 "Times Modified" B 5 2 0 4594
field out 17 11 0 "Added By" C 16 16 0 4596
field out 17 42 0 "Date Added" B 6 4 0 4612
field out 17 65 0 "Last Project" C 16 16 0 4616
field out 18 12 0 "Locked By" C 16 16 0 4632
field out 18 42 0 "Lock Date" B 6 4 0 4648
field out 18 62 0 "Lock Flag" C 1 1 0 4652
field out 18 66 0 "Audit Reserved" C 1 1 0 4653 flags=0x20
text 1 37 attr=1
