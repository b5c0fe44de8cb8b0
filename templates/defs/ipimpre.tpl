# Rate table of the property tax concept IMPRE: the fields every concept's rate table has.
table IPIMPRE.ORG
field vigenciad  C   4
field vigenciah  C   4
field descripcio C 100
field porcentaje N   8 5
field valor      N  20 2
field condicion  C 250
field base       C 250
