# Position (1 to 676) of the last run prefix handed out; the first start appends its one row.
table KVTMPREF.ORG
field prefijo N 3         # width chosen here
