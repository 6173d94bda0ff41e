# Q.SYD.1: the form of the System Definition type (SYD), 2 pages.
# Data: 4220 bytes, stored from record byte 120; the type record length is 4260.
# The last ten fields are the audit fields of record bytes 40-119.
form Q.SYD.1
window 3 23 1 80
next Q.SYD.2
screen
                               SYSTEM DEFINITION

Definition: ____________________________________________________________
Change Date: ________    Change Time: ________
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
Keywords: __________
end
region "Related" 7 12 1 36 20 35
field in 3 13 0 "Definition" C 60 60 0 0
field in 4 14 0 "Change Date" D 8 2 0 60 dpict="DD-MM-YY"
field in 4 39 0 "Change Time" C 8 8 0 62
field in 7 1 0 "Related Type" C 3 3 0 70
field in 7 5 0 "Related Name" C 32 32 0 73
field in 14 3 0 "Description" T 60 56 8 770
field in 22 11 0 "Keywords" C 10 10 0 4130
text 1 32 attr=1

form Q.SYD.2
window 3 23 1 80
screen
                         SYSTEM DEFINITION (continued)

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
text 1 26 attr=1
