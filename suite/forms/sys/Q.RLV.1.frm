# Q.RLV.1: the form of the Relationship Verb type (RLV), 1 pages.
# Data: 208 bytes, stored from record byte 120; the type record length is 248.
# The verb code lies at record byte 246.
# The last ten fields are the audit fields of record bytes 40-119.
form Q.RLV.1
window 3 23 1 80
screen
                               RELATIONSHIP VERB

Forward Text: ________________________________
Inverse Text: ________________________________
Definition: ____________________________________________________________
Verb Kind: __   Verb Code: ____   Verb Flags: ____
------------------------------------------------------------------------------
Modified By: ~~~~~~~~~~~~~~~~   Date Modified: ~~~~~~   Times Modified: ~~~~~
Added By: ~~~~~~~~~~~~~~~~   Date Added: ~~~~~~   Last Project: ~~~~~~~~~~~~~~~~
Locked By: ~~~~~~~~~~~~~~~~   Lock Date: ~~~~~~   Lock Flag: ~
end
field in 3 15 0 "Forward Text" C 32 32 0 0
field in 4 15 0 "Inverse Text" C 32 32 0 32
field in 5 13 0 "Definition" C 60 60 0 64
field in 6 12 0 "Verb Kind" C 2 2 0 124
field in 6 28 0 "Verb Code" B 4 1 0 126
field in 6 47 0 "Verb Flags" B 4 1 0 127
field out 8 14 0 "Modified By" C 16 16 0 128
field out 8 48 0 "Date Modified" B 6 4 0 144
field out 8 73 0 "Times Modified" B 5 2 0 148
field out 9 11 0 "Added By" C 16 16 0 150
field out 9 42 0 "Date Added" B 6 4 0 166
field out 9 65 0 "Last Project" C 16 16 0 170
field out 10 12 0 "Locked By" C 16 16 0 186
field out 10 42 0 "Lock Date" B 6 4 0 202
field out 10 62 0 "Lock Flag" C 1 1 0 206
field out 10 66 0 "Audit Reserved" C 1 1 0 207 flags=0x20
text 1 32 attr=1
