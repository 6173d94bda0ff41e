# ORDERS: a two-page user screen for a Data File of the screen data
# facility. The first page holds the order (its number, at the start of the
# record, is the key), the second its lines in a scroll region of ten
# occurrences, four on the screen at a time.
form ORDERS
window 1 23 1 80
next ORDERS.2
screen
                                   ORDER BOOK

Order Number: ________   Customer: __________
Order Date: ________    Status: __________
Instructions:
  ________________________________________
  ________________________________________
end
field in 3 15 0 "Order Number" C 8 8 0 0 flags=0x12 help="The key of the record: up to 8 characters"
field in 3 36 0 "Customer" C 10 10 0 8
field in 4 13 0 "Order Date" D 8 2 0 18 dpict="DD-MM-YY"
field in 4 33 0 "Status" C 10 10 0 20
field in 6 3 0 "Instructions" T 40 4 2 30
text 1 36 attr=1

form ORDERS.2
window 1 23 1 80
screen
                                   ORDER LINES

Line  Item        Quantity  Price
____  __________  ________  ____________
____  __________  ________  ____________
____  __________  ________  ____________
____  __________  ________  ____________
end
region "lines" 4 7 1 40 10 24
field in 4 1 0 "Line" B 4 2 0 0
field in 4 7 0 "Item" C 10 10 0 2
field in 4 19 0 "Quantity" B 8 4 0 12
field in 4 29 0 "Price" F 12 8 2 16
text 1 36 attr=1
