# CUSTOMER: a user screen for a Data File of the screen data facility; the
# key is the customer number at the start of the record.
form CUSTOMER
window 1 23 1 80
screen
                                    CUSTOMER

Customer Number: __________   Name: ________________________________
Street: ________________________________
City: ________________________   Phone: _______________
Customer Since: ________    Balance: ____________
Notes:
  __________________________________________________
  __________________________________________________
end
field in 3 18 0 "Customer Number" C 10 10 0 0 flags=0x12 help="The key of the record: up to 10 characters"
field in 3 37 0 "Customer Name" C 32 32 0 10
field in 4 9 0 "Street" C 32 32 0 42
field in 5 7 0 "City" C 24 24 0 74
field in 5 41 0 "Phone" C 15 15 0 98
field in 6 17 0 "Since" D 8 2 0 113 dpict="DD-MM-YY"
field in 6 38 0 "Balance" F 12 8 2 115
field in 8 3 0 "Notes" T 50 4 2 123
text 1 37 attr=1
