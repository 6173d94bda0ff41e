# Q.SCD.1: the form of the Screen Design type (SCD), 2 pages.
# Data: 4688 bytes, stored from record byte 120; the type record length is 4728.
# The last ten fields are the audit fields of record bytes 40-119.
form Q.SCD.1
window 3 23 1 80
next Q.SCD.2
screen
                                 SCREEN DESIGN

Alternate Name: ________________________________
Definition: ____________________________________________________________
Element List:
Element Name
________________________________
________________________________
________________________________
________________________________
________________________________
________________________________
________________________________
________________________________
________________________________
________________________________
end
region "Element List" 7 16 1 32 60 32
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 7 1 0 "Element Name" C 32 32 0 92
text 1 34 attr=1

form Q.SCD.2
window 3 23 1 80
screen
                           SCREEN DESIGN (continued)

Description:
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
  ____________________________________________________________
Keywords: ________________
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 4 3 0 "Description" T 60 43 8 0
field in 12 11 0 "Keywords" C 16 16 0 2580
field out 14 14 0 "Modified By" C 16 16 0 2596
field out 14 48 0 "Date Modified" B 6 4 0 2612
field out 14 73 0 "Times Modified" B 5 2 0 2616
field out 15 11 0 "Added By" C 16 16 0 2618
field out 15 42 0 "Date Added" B 6 4 0 2634
field out 15 65 0 "Last Project" C 16 16 0 2638
field out 16 12 0 "Locked By" C 16 16 0 2654
field out 16 42 0 "Lock Date" B 6 4 0 2670
field out 16 62 0 "Lock Flag" C 1 1 0 2674
field out 16 66 0 "Audit Reserved" C 1 1 0 2675 flags=0x20
text 1 28 attr=1
