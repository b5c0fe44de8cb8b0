# Strata offered by the property register window: the code goes to IPMAE.cod_estrat, the
# description to IPMAE.estrato.
table IPESTRAT.ORG
like IPZONAS.ORG
tag ipestratx1 codigo
