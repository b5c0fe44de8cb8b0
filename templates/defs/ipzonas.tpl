# Zones offered by the property register window; it stores the description.
table IPZONAS.ORG
field codigo     C  5     # width chosen here
field descripcio C 40     # width chosen here, as IPMAE.zona
tag ipzonax1 codigo
