# The bank collection log: one row per posted line of a bank's collection file, written with the
# payment in one transaction. `huella` is the SHA-256 of the file's lines in order; `ocurre` the
# line's place among the equal lines (code, amount, date) of its file.
table IPRECBAN.ORG
field huella   C 64
field archivo  C 60
field linea    N 7
field codpre   C 15
field valor    N 18 2
field fecha    D
field ocurre   N 7
field comproba C 8
field fec_reg  D
field hora     C 8
