# Stand-in for the suite's directory of counterparties: the payer fields and the owner's
# identity number as digits. Like the payer table, a dBASE III table with a .DBT memo file.
table KVDIR.ORG
version 0x03
like IPDIR.ORG
field DIREC4 C 20         # width chosen here, as IPMAE.numero_ide
