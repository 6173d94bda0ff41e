# Q.ELS.1: the form of the Entity List type (ELS), 1 pages.
# Data: 5028 bytes, stored from record byte 120; the type record length is 5068.
# The last ten fields are the audit fields of record bytes 40-119.
form Q.ELS.1
window 3 23 1 80
screen
                                  ENTITY LIST

Alternate Name: ________________________________
Definition: ____________________________________________________________
Next in Chain: ________________________________
entity list:
Typ Entity Name
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
___ ________________________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
region "entity list" 8 19 1 38 134 36
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 5 16 0 "Next in Chain" C 32 32 0 92
field in 8 1 0 "Type 1" C 3 3 0 124
field in 8 5 0 "Name 1" C 32 32 0 127
field in 8 38 0 "Item Flag" C 1 1 0 159 flags=0x22
field out 21 14 0 "Modified By" C 16 16 0 4948
field out 21 48 0 "Date Modified" B 6 4 0 4964
field out 21 73 0 "Times Modified" B 5 2 0 4968
field out 22 11 0 "Added By" C 16 16 0 4970
field out 22 42 0 "Date Added" B 6 4 0 4986
field out 22 65 0 "Last Project" C 16 16 0 4990
field out 23 12 0 "Locked By" C 16 16 0 5006
field out 23 42 0 "Lock Date" B 6 4 0 5022
field out 23 62 0 "Lock Flag" C 1 1 0 5026
field out 23 66 0 "Audit Reserved" C 1 1 0 5027 flags=0x20
text 1 35 attr=1
