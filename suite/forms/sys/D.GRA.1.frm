# D.GRA.1: the form of the Graph type (STC STD DMD ERA PRG DCG), 1 pages.
# Data: 4852 bytes, stored from record byte 120; the type record length is 4892.
# The last ten fields are the audit fields of record bytes 40-119.
form D.GRA.1
window 3 23 1 80
screen
                                     GRAPH

File: ____________   Alternate Name: ____________________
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
Keywords: ____________________________________________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 7 0 "File" C 12 12 0 0 help="The name of the diagram file"
field in 3 38 0 "Alternate Name" C 20 20 0 12
field in 4 13 0 "Definition" C 60 60 0 32
field in 6 3 0 "Description" T 60 77 8 92
field in 14 11 0 "Keywords" C 60 60 0 4712
field out 16 14 0 "Modified By" C 16 16 0 4772
field out 16 48 0 "Date Modified" B 6 4 0 4788
field out 16 73 0 "Times Modified" B 5 2 0 4792
field out 17 11 0 "Added By" C 16 16 0 4794
field out 17 42 0 "Date Added" B 6 4 0 4810
field out 17 65 0 "Last Project" C 16 16 0 4814
field out 18 12 0 "Locked By" C 16 16 0 4830
field out 18 42 0 "Lock Date" B 6 4 0 4846
field out 18 62 0 "Lock Flag" C 1 1 0 4850
field out 18 66 0 "Audit Reserved" C 1 1 0 4851 flags=0x20
text 1 38 attr=1
