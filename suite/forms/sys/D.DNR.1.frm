# D.DNR.1: the form of the Data N-Ary Relationship type (DNR), 2 pages.
# Data: 4477 bytes, stored from record byte 120; the type record length is 4517.
# The last ten fields are the audit fields of record bytes 40-119.
form D.DNR.1
window 3 23 1 80
next D.DNR.2
screen
                            DATA N-ARY RELATIONSHIP

Alternate Name: ________________________________
Definition: ____________________________________________________________
Explosion Type: ___   Explosion Name: ________________________________
Participants:
Typ Related DAE or DNR               Min  Max  Role                    R
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
___ ________________________________ ____ ____ _______________________ _
end
region "Participants" 8 17 1 72 10 67
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 5 17 0 "Explosion Type" C 3 3 0 92
field in 5 39 0 "Explosion Name" C 32 32 0 95
field in 8 1 0 "DAE or DNR Type" C 3 3 0 127
field in 8 5 0 "Related DAE/DNR" C 32 32 0 130
field in 8 38 0 "How many DNR's?" C 4 4 0 162
field in 8 43 0 "How many DAE's?" C 4 4 0 166
field in 8 48 0 "DAE Role" C 23 23 0 170
field in 8 72 0 "Required?" C 1 1 0 193
text 1 29 attr=1

form D.DNR.2
window 3 23 1 80
screen
                      DATA N-ARY RELATIONSHIP (continued)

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
field in 4 3 0 "Description" T 60 59 8 0
field in 12 11 0 "Keywords" C 60 60 0 3540
field out 14 14 0 "Modified By" C 16 16 0 3600
field out 14 48 0 "Date Modified" B 6 4 0 3616
field out 14 73 0 "Times Modified" B 5 2 0 3620
field out 15 11 0 "Added By" C 16 16 0 3622
field out 15 42 0 "Date Added" B 6 4 0 3638
field out 15 65 0 "Last Project" C 16 16 0 3642
field out 16 12 0 "Locked By" C 16 16 0 3658
field out 16 42 0 "Lock Date" B 6 4 0 3674
field out 16 62 0 "Lock Flag" C 1 1 0 3678
field out 16 66 0 "Audit Reserved" C 1 1 0 3679 flags=0x20
text 1 23 attr=1
