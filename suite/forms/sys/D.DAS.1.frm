# D.DAS.1: the form of the Data Store type (DAS), 2 pages.
# Data: 4882 bytes, stored from record byte 120; the type record length is 4922.
# The last ten fields are the audit fields of record bytes 40-119.
form D.DAS.1
window 3 23 1 80
next D.DAS.2
screen
                                   DATA STORE

Alternate Name: ________________________________
Definition: ____________________________________________________________
Record: ________________________________
Index Elements:
Index Element
________________________________
________________________________
________________________________
________________________________
________________________________
Label Display:
Label
____________________________________________________________
____________________________________________________________
____________________________________________________________
____________________________________________________________
____________________________________________________________
end
region "Index Elements" 8 12 1 32 9 32
region "Label Display" 15 19 1 60 5 60
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 5 9 0 "Record" C 32 32 0 92
field in 8 1 0 "Index Elements" C 32 32 0 124
field in 15 1 0 "Label" C 60 60 0 412
text 1 36 attr=1

form D.DAS.2
window 3 23 1 80
screen
                             DATA STORE (continued)

Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: __________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 4 3 0 "Description" T 60 68 8 0
field in 12 11 0 "Keywords" C 10 10 0 4080
field out 14 14 0 "Modified By" C 16 16 0 4090
field out 14 48 0 "Date Modified" B 6 4 0 4106
field out 14 73 0 "Times Modified" B 5 2 0 4110
field out 15 11 0 "Added By" C 16 16 0 4112
field out 15 42 0 "Date Added" B 6 4 0 4128
field out 15 65 0 "Last Project" C 16 16 0 4132
field out 16 12 0 "Locked By" C 16 16 0 4148
field out 16 42 0 "Lock Date" B 6 4 0 4164
field out 16 62 0 "Lock Flag" C 1 1 0 4168
field out 16 66 0 "Audit Reserved" C 1 1 0 4169 flags=0x20
text 1 30 attr=1
