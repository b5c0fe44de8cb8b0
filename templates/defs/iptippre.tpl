# Property types offered by the property register window; the code goes to IPMAE.tipo_pre.
# The reindex pass builds no tag for this table.
table IPTIPPRE.ORG
field codigo     C 15     # width chosen here, as IPMAE.tipo_pre
field descripcio C 40     # width chosen here
