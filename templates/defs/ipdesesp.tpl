# Kept up to its template by the reorganise pass; no procedure reads or writes it.
# Fields chosen here.
table IPDESESP.ORG
field codigo     C  5
field descripcio C 60
