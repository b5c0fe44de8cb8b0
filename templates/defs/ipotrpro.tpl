# Co-owners of a property; widths other than codpre follow the register's owner fields.
table IPOTRPRO.ORG
field codpre     C 15
field apellidos  C 25     # width chosen here, as IPMAE
field nombres    C 40     # width chosen here, as IPMAE
field tipo_ide   N  2     # width chosen here, as IPMAE.tipo_ident
field identifica N 20     # width chosen here, as IPMAE.numero_ide
field telefono   C 20     # width chosen here
tag ipotrprox1 codpre
