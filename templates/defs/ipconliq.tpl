# Kept up to its template by the reorganise pass; no procedure reads or writes it.
# Fields chosen here.
table IPCONLIQ.ORG
field codcon     C  5
field descripcio C 60
