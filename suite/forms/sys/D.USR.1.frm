# D.USR.1: the form of the User type (USR), 1 pages.
# Data: 4956 bytes, stored from record byte 120; the type record length is 4996.
# The last ten fields are the audit fields of record bytes 40-119.
form D.USR.1
window 3 23 1 80
screen
                                      USER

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
Keywords: ____________________________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 6 3 0 "Description" T 60 79 8 92
field in 14 11 0 "Keywords" C 44 44 0 4832
field out 16 14 0 "Modified By" C 16 16 0 4876
field out 16 48 0 "Date Modified" B 6 4 0 4892
field out 16 73 0 "Times Modified" B 5 2 0 4896
field out 17 11 0 "Added By" C 16 16 0 4898
field out 17 42 0 "Date Added" B 6 4 0 4914
field out 17 65 0 "Last Project" C 16 16 0 4918
field out 18 12 0 "Locked By" C 16 16 0 4934
field out 18 42 0 "Lock Date" B 6 4 0 4950
field out 18 62 0 "Lock Flag" C 1 1 0 4954
field out 18 66 0 "Audit Reserved" C 1 1 0 4955 flags=0x20
text 1 39 attr=1
