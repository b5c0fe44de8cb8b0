# Stand-in for the suite's chart of accounts in the data folder; the system only reads it.
# Widths chosen here.
table KVMAE.ORG
field codigo C 20         # a code ending in "." is a summary account
field nombre C 60
field aplica C  1         # empty: postable; "B": a bank account
