# A suite table that the reorganise pass copies into the data folder as FORMATOS.DBF (and
# under three index names); nothing reads it. Fields chosen here.
table ICTRABAN.ORG
field codigo     C  10
field descripcio C  60
field formato    C 250
