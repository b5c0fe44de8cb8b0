# A second property table that no screen fills; it has the register's fields, as its tag keys
# name them.
table IPMAECON.ORG
like IPMAE.ORG
tag ipmaeconx1 codpre
tag ipmaeconx2 apellidos+nombres
tag ipmaeconx3 nombres+apellidos
tag ipmaeconx4 numero_ide
tag ipmaeconx5 cuentapre
tag ipmaeconx6 direccion
