# Empty pattern of the forms of payment of one payment, copied into a working table.
table IPFRMPGO.ORG
field tipo    C  2        # width chosen here: "FE", "TJ", "CH", "DP"
field numero  C 20        # width chosen here: cheque, deposit or card voucher number
field detalle C 60        # width chosen here
field monto   N 20 2      # width chosen here: pesos
