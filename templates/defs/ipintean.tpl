# Monthly interest percentage of each earlier tax year, and the concepts that bear it.
table IPINTEAN.ORG
field periodo    C   4
field porcentaje N   8 4  # width chosen here
field conceptos  C 100    # width chosen here: concept codes separated by commas
tag ipinteanx1 periodo
