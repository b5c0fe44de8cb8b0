# Pool of income-voucher numbers: "E" available, "I" integrated. No list of the table set names
# it; the template is here so that the table can be created like every other.
table IPCONSE.ORG
field numerocon C 8
field estado    C 1
