# Payer rows for the suite's transfer program: a dBASE III table with its memo file IPDIR.DBT.
# OBSERVA is the memo field (chosen here): the owner's names, of no fixed length.
table IPDIR.ORG
version 0x03
field CLAVE    C   5      # width chosen here, as IPMAE.cuentapre
field NOMBRE   C  60      # width chosen here, as IPMAE.nombre_pre
field OBSERVA  M
field DIREC1   C 100      # width chosen here, as IPMAE.direccion
field TLF1     C  20      # width chosen here, as IPMAE.telefono1
field REGIMEN  C   1      # width chosen here: "S"
field AGENRETE C   1      # width chosen here: "N"
field AUTORETE C   1      # width chosen here: "N"
