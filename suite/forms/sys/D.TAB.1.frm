# D.TAB.1: the form of the Table of Codes type (TAB), 2 pages.
# Data: 5008 bytes, stored from record byte 120; the type record length is 5048.
# The last ten fields are the audit fields of record bytes 40-119.
form D.TAB.1
window 3 23 1 80
next D.TAB.2
screen
                                 TABLE OF CODES

Alternate Name: ________________________________
Definition: ____________________________________________________________
Code Picture: ____________________   Code Usage: ________________
codes:
Code     Meaning
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
________ _______________________________________
end
region "codes" 8 21 1 50 100 48
field in 3 17 0 "Alternate Name" C 32 32 0 0
field in 4 13 0 "Definition" C 60 60 0 32
field in 5 15 0 "Code Picture" C 20 20 0 92
field in 5 50 0 "Code Usage" C 16 16 0 112
field in 8 1 0 "Code" C 8 8 0 128
field in 8 10 0 "Meaning" C 39 39 0 136
field in 8 50 0 "Code Spare" C 1 1 0 175 flags=0x22
text 1 34 attr=1

form D.TAB.2
window 3 23 1 80
screen
                           TABLE OF CODES (continued)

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
text 1 28 attr=1
