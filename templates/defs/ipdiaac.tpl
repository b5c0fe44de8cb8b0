# Discount and monthly interest of the current tax year by month of payment.
table IPDIAAC.ORG
field periodo    C   4    # width chosen here: the year as four characters
field mes        N   2    # width chosen here
field descuento  N   8 4  # width chosen here
field intereses  N   8 4  # width chosen here
field conceptos  C 100    # width chosen here: concept codes separated by commas
