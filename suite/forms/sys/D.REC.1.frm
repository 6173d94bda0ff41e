# D.REC.1: the form of the Record type (REC), 2 pages.
# Data: 5002 bytes, stored from record byte 120; the type record length is 5042.
# The last ten fields are the audit fields of record bytes 40-119.
form D.REC.1
window 3 23 1 80
next D.REC.2
screen
                                     RECORD

Alternate Name: _______________________________   Normalized: _
Definition: ____________________________________________________________
members:
Element or Record Name           Occurs Seq    F Note
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
________________________________ ______ ______ _ _____
end
region "members" 7 20 1 54 115 42
field in 3 17 0 "Alternate Name" C 31 31 0 0
field in 3 63 0 "Normalized" C 1 1 0 31 help="Y when the record is in normal form"
field in 4 13 0 "Definition" C 60 60 0 32
field in 7 1 0 "ELE/REC Name" C 32 32 0 92
field in 7 34 0 "Occurs" B 6 2 0 124
field in 7 41 0 "Sequence" B 6 2 0 126
field in 7 48 0 "E/R Flag" C 1 1 0 128
field in 7 50 0 "Member Note" C 5 5 0 129
text 1 38 attr=1

form D.REC.2
window 3 23 1 80
screen
                               RECORD (continued)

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
text 1 32 attr=1
