# Rate table of the concept CAS, laid out as every concept's rate table.
table IPCAS.ORG
like IPIMPRE.ORG
