# Q.ENT.1: the form of the Entity Type type (ENT), 2 pages.
# Data: 5144 bytes, stored from record byte 120; the type record length is 5184.
# The last ten fields are the audit fields of record bytes 40-119.
form Q.ENT.1
window 3 23 1 80
next Q.ENT.2
screen
                                  ENTITY TYPE

Definition: ____________________________________________________________
Type Code: ___   Type Kind: _   Type Number: ____   Extension: ___
Form Name: ________________________________   Record Length: ___________
Related:
Typ Related Name
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: ____________________
end
region "Related" 8 13 1 36 40 35
field in 3 13 0 "Definition" C 60 60 0 0
field in 4 12 0 "Type Code" C 3 3 0 60
field in 4 29 0 "Type Kind" C 1 1 0 63
field in 4 46 0 "Type Number" B 4 1 0 64
field in 4 64 0 "Extension" C 3 3 0 65
field in 5 12 0 "Form Name" C 32 32 0 68
field in 5 62 0 "Record Length" B 11 4 0 100
field in 8 1 0 "Related Type" C 3 3 0 104
field in 8 5 0 "Related Name" C 32 32 0 107
field in 15 3 0 "Description" T 60 59 8 1504
field in 23 11 0 "Keywords" C 20 20 0 5044
text 1 35 attr=1

form Q.ENT.2
window 3 23 1 80
screen
                            ENTITY TYPE (continued)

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
text 1 29 attr=1
