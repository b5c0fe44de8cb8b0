# Due date of each of the twelve instalments; the installation sets the dates.
table IPFCHVEN.ORG
field cuota N 2           # name and width chosen here: the instalment number
field vence D
row  1 |
row  2 |
row  3 |
row  4 |
row  5 |
row  6 |
row  7 |
row  8 |
row  9 |
row 10 |
row 11 |
row 12 |
