# Invoice text formats; no procedure reads them. Fields chosen here.
table IPFCTRA.ORG
field nombre C  20
field linea  N   3
field texto  C 250
