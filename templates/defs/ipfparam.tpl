# The list of general parameter screens, read in place in the program folder; the code chooses
# the screen ("PAREC" opens nothing).
table IPFPARAM.ORG
field descripcio C 60     # width chosen here
field codigo     C  5
#   descripcio                              | codigo
row Redondeos                               | ROUND
row Fechas de Vencimiento                   | FEVEN
row Consecutivos                            | PARCO
row Entidades Bancarias                     | EBADE
row Cálculo de Intereses                    | CINMO
row Autorizar Descuentos                    | AUDES
row Cuenta de Prescripción de Deuda         | PRSDE
row Cuenta de Anulación de Deuda            | ANUDE
row Sanción por Extemporaneidad             | SANEX
row Formatos de Factura                     | PAREC
row Conceptos a Liquidar una sola Vez       | CONCE
row Informe de Distribución                 | INFOR
row Campos Auxiliares                       | CAUXI
row Validar Marcación de Años               | VALID
row Interés Sobretasa Ambiental             | SOBTA
row Consecutivo Paz y Salvo                 | PAZSA
row Formato de Factura de Pago              | TEXTO
row Vista Previa                            | NOPRE
