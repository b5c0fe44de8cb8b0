# Tax concepts. The row order fixes the order of the concept columns elsewhere.
# The template brings the property tax itself, whose rate table IPIMPRE comes with the set;
# it was not created on the concepts screen, so it cannot be deleted there.
table IPCONCEP.ORG
field codcon     C  5
field descripcio C 60     # width chosen here
field cntblzar   C  1
field generar    C  1
field orden      N  4     # width chosen here
field eliminar   L
tag ipconcepx1 codcon
#   codcon | descripcio       | cntblzar | generar | orden | eliminar
row IMPRE  | IMPUESTO PREDIAL | F        | F       | 1     | F
