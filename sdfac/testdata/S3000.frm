# S3000: a screen of 3000 bytes (a text block of 50 lines of 60), too long
# for a record.
form S3000
window 1 23 1 80
screen
THREE THOUSAND

  ____________________________________________________________
  ____________________________________________________________
end
field in 3 3 0 "Text" T 60 50 2 0
text 1 1 attr=1
