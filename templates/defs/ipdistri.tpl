# Layouts of the distribution-of-money report: nine columns of concept codes each.
table IPDISTRI.ORG
field nombre C  40        # width chosen here
field col1   C 100        # width chosen here for col1 to col9
field col2   C 100
field col3   C 100
field col4   C 100
field col5   C 100
field col6   C 100
field col7   C 100
field col8   C 100
field col9   C 100
