# Q.SBR.1: the form of the Screen-Based Relationship type (SBR), 1 pages.
# Data: 712 bytes, stored from record byte 120; the type record length is 752.
# The last ten fields are the audit fields of record bytes 40-119.
form Q.SBR.1
window 3 23 1 80
screen
                           SCREEN-BASED RELATIONSHIP

Alternate Name: ________________________________
Definition: ____________________________________________________________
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
Keywords: ____________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
region "Related" 7 12 1 36 8 35
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 7 1 0 "Related Type" C 3 3 0 92
field in 7 5 0 "Related Name" C 32 32 0 95
field in 14 3 0 "Description" T 60 4 4 372
field in 18 11 0 "Keywords" C 20 20 0 612
field out 20 14 0 "Modified By" C 16 16 0 632
field out 20 48 0 "Date Modified" B 6 4 0 648
field out 20 73 0 "Times Modified" B 5 2 0 652
field out 21 11 0 "Added By" C 16 16 0 654
field out 21 42 0 "Date Added" B 6 4 0 670
field out 21 65 0 "Last Project" C 16 16 0 674
field out 22 12 0 "Locked By" C 16 16 0 690
field out 22 42 0 "Lock Date" B 6 4 0 706
field out 22 62 0 "Lock Flag" C 1 1 0 710
field out 22 66 0 "Audit Reserved" C 1 1 0 711 flags=0x20
text 1 28 attr=1
