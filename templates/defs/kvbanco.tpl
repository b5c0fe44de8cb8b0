# Stand-in for the suite's list of banks in the data folder; the system only reads it.
# Widths chosen here.
table KVBANCO.ORG
field nombre    C 40
field nro_banco C 10
