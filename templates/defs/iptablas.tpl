# The parameter tables offered by Generalidades > "Edición de Tablas".
# archivo names the table the editor opens; TABCO and EXTEM open their own screens.
table IPTABLAS.ORG
field codigo     C  5     # width chosen here
field descripcio C 60     # width chosen here
field archivo    C 12     # width chosen here
#   codigo | descripcio                         | archivo
row TABCO  | Liquidación de Conceptos           | IPMLQPRV
row ZONAS  | Zonas                              | IPZONAS
row SECTO  | Sectores                           | IPSECTOR
row ESTRA  | Estratos                           | IPESTRAT
row TIPRE  | Tipos de Predio                    | IPTIPPRE
row INAAN  | Intereses de Años Anteriores       | IPINTEAN
row DEAAN  | Descuentos de Años Anteriores      | IPDESCAN
row DIAAC  | Descuentos e Intereses Año Actual  | IPDIAAC
row PRIAB  | Prioridad de Abonos                | IPPRRIDA
row EXTEM  | Sanción por Extemporaneidad        |
