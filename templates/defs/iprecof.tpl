# Rate table of the concept RECOF, laid out as every concept's rate table.
table IPRECOF.ORG
like IPIMPRE.ORG
