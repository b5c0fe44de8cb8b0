# Sectors offered by the property register window; it stores the description.
table IPSECTOR.ORG
like IPZONAS.ORG
tag ipsectorx1 codigo
