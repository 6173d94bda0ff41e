# TWOPAGE: a screen of two pages. Page one: the key (6 characters) and a
# title, 38 bytes; page two: a scroll region of 5 occurrences of 14 bytes
# (a code and a count) shown in 3 rows, then a total: 74 bytes.
form TWOPAGE
window 1 23 1 80
next TWOPAGE.2
screen
TWO PAGES, PAGE ONE

Key: ______   Title: ________________________________
end
field in 3 6 0 "Key" C 6 6 0 0
field in 3 22 0 "Title" C 32 32 0 6
text 1 1 attr=1

form TWOPAGE.2
window 1 23 1 80
screen
PAGE TWO
Code       Count
__________ ____
__________ ____
__________ ____
Total: ______
end
region "lines" 3 5 1 15 5 14
field in 3 1 0 "Code" C 10 10 0 0
field in 3 12 0 "Count" B 4 4 0 10
field in 6 8 0 "Total" B 6 4 0 70
text 1 1 attr=1
