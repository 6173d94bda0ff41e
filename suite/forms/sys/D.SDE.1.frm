# D.SDE.1: the form of the Screen Data Entry type (SDE), 1 pages.
# Data: 4434 bytes, stored from record byte 120; the type record length is 4474.
# The last ten fields are the audit fields of record bytes 40-119.
form D.SDE.1
window 3 23 1 80
screen
                               SCREEN DATA ENTRY

File Name: ____________   Screen Name: ________________   Record Length: ______
Key Size: ______   Key Offset: ______
Definition: ____________________________________________________________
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
field in 3 12 0 "File Name" C 12 12 0 0
field in 3 40 0 "Screen Name" C 16 16 0 12
field in 3 74 0 "Record Length" B 6 2 0 28
field in 4 11 0 "Key Size" B 6 2 0 30
field in 4 32 0 "Key Offset" B 6 2 0 32
field in 5 13 0 "Definition" C 60 60 0 34
field in 7 3 0 "Description" T 60 70 8 94
field in 15 11 0 "Keywords" C 60 60 0 4294
field out 17 14 0 "Modified By" C 16 16 0 4354
field out 17 48 0 "Date Modified" B 6 4 0 4370
field out 17 73 0 "Times Modified" B 5 2 0 4374
field out 18 11 0 "Added By" C 16 16 0 4376
field out 18 42 0 "Date Added" B 6 4 0 4392
field out 18 65 0 "Last Project" C 16 16 0 4396
field out 19 12 0 "Locked By" C 16 16 0 4412
field out 19 42 0 "Lock Date" B 6 4 0 4428
field out 19 62 0 "Lock Flag" C 1 1 0 4432
field out 19 66 0 "Audit Reserved" C 1 1 0 4433 flags=0x20
text 1 32 attr=1
