# Cash boxes, card entities and deposit banks. recibo comes last: the start-up upgrade adds it at
# the end of an older table.
table IPEBADE.ORG
field tipo   C  2
field codigo C 20         # width chosen here, as KVMAE.codigo
field nombre C 60         # width chosen here, as KVMAE.nombre
field cuenta C 20         # width chosen here: bank account number printed on receipts
field recibo L
