# D.DAF.1: the form of the Data Flow type (DAF), 1 pages.
# Data: 4588 bytes, stored from record byte 120; the type record length is 4628.
# The last ten fields are the audit fields of record bytes 40-119.
form D.DAF.1
window 3 23 1 80
screen
                                   DATA FLOW

Alternate Name: ________________________________
Definition: ____________________________________________________________
Label: ____________________________________________________________
Explosion Type: ___   Explosion Name: ________________________________
Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: _____________________________________________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 5 8 0 "Label" C 60 60 0 92
field in 6 17 0 "Explosion Type" C 3 3 0 152 help="ELE or REC: what the flow carries"
field in 6 39 0 "Explosion Name" C 32 32 0 155
field in 8 3 0 "Description" T 60 71 8 187
field in 16 11 0 "Keywords" C 61 61 0 4447
field out 18 14 0 "Modified By" C 16 16 0 4508
field out 18 48 0 "Date Modified" B 6 4 0 4524
field out 18 73 0 "Times Modified" B 5 2 0 4528
field out 19 11 0 "Added By" C 16 16 0 4530
field out 19 42 0 "Date Added" B 6 4 0 4546
field out 19 65 0 "Last Project" C 16 16 0 4550
field out 20 12 0 "Locked By" C 16 16 0 4566
field out 20 42 0 "Lock Date" B 6 4 0 4582
field out 20 62 0 "Lock Flag" C 1 1 0 4586
field out 20 66 0 "Audit Reserved" C 1 1 0 4587 flags=0x20
text 1 36 attr=1
