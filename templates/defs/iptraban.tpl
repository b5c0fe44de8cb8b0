# Staged bank lines: the accounting line and the payment date's day, month and year.
table IPTRABAN.ORG
like IPTRACON.ORG
field DIA C 2
field MES C 2
field ANO C 4
