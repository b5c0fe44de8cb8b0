# Assessed value of each property account for each tax year.
table IPAVALUO.ORG
field cuentapre C  5
field periodo   N  4
field avaluo    N 20      # width chosen here: pesos, as the cadastral file's value
tag cuentapre cuentapre
tag periodo periodo
