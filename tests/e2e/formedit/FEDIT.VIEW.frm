# FEDIT.VIEW: a page without input fields (an output region of four lines
# shown in two rows) whose continuation page has one input field.
form FEDIT.VIEW
window 1 23 1 80
next FEDIT.VIEW.2
screen
VIEW ONLY

~~~~~~
~~~~~~
end
region "rows" 3 4 1 10 4 6
field out 3 1 0 "Row" C 6 6 0 0
text 1 1 attr=1

form FEDIT.VIEW.2
window 1 23 1 80
screen
VIEW TWO

Note: ________
end
field in 3 7 0 "Note" C 8 8 0 0
