# DD.GENER: the record-definition generator's form. Its data: structure or
# map name (32) at 0, element-name prefix (16) at 32, language (5) at 48,
# three bytes the generator does not read at 53, format (6) at 56.
form DD.GENER
window 1 23 1 80
screen
                        RECORD DEFINITION GENERATOR

Structure/Map Name: ________________________________
Element Name Prefix: ________________
Language: _____   C, BASIC, PL/I or COBOL
Format: ______   INPUT or OUTPUT pictures
end
field in 3 21 0 "Structure Name" C 32 32 0 0 help="The name of the structure or map the definition declares"
field in 4 22 0 "Prefix" C 16 16 0 32 help="Put in front of every element name"
field in 5 11 0 "Language" C 5 5 0 48 help="C, BASIC, PL/I or COBOL"
field out 5 70 0 "Gen Reserved" C 3 3 0 53 flags=0x20
field in 6 9 0 "Format" C 6 6 0 56 help="INPUT uses the elements' input pictures, OUTPUT their output pictures"
text 1 25 attr=1
