# Next document numbers of each working year ("IP" and six digits).
table IPCONSEC.ORG
field periodo C 4
field numfc   C 8
field numnc   C 8
field numin   C 8
tag periodo periodo
