# Users and their sixteen rights.
table IPPASSWO.ORG
field nombreuser C  20    # width chosen here
field pass       C 128    # width chosen here: room for a salted password hash
field fechapass  D
field lockuser   L
field conceptos  L
field ediciontab L
field parametriz L
field traersaldo L
field clavesacce L
field fichas     L
field facturauno L
field facturados L
field anularfact L
field pagos      L
field prescripci L
field anulacion  L
field reversar   L
field reorganiza L
field reindexar  L
field agustincod L
field fallos     N   1    # wrong passwords in a row since the last login; 3 locks the user
tag nombreuser nombreuser
