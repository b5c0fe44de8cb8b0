# Kept up to its template by the reorganise pass; no procedure reads or writes it.
# Fields chosen here.
table IPRECIBO.ORG
field nombre C  20
field texto  C 250
