# The parameter record: exactly one row, shared by every workstation.
# anodscto comes last: the login adds it at the end of an older record that lacks it.
table IPPARAME.ORG
field redgnral   N  2     # width chosen here: -3 to 0 decimals of the general rounding
field redlqdar   N  2     # width chosen here: the same scale for concept amounts
field fechaliq   N  1     # width chosen here: 1 emission date, 2 due date
field liqinteres N  1     # width chosen here: 1 days, 2 whole months
field autodesc   N  1     # width chosen here: 1 authorised, 2 not
field porcenta   N  6 2   # width chosen here: above 0 and at most 100
field codprscrp  C 20     # width chosen here, as KVMAE.codigo
field codanulac  C 20     # width chosen here, as KVMAE.codigo
field fec_extemp D
field validar    N  1     # width chosen here: 1 any year may be marked, 2 oldest first
field sobta      N  1     # width chosen here: 1 no interest on the surcharge, 2 interest
field pazval     N 20 2   # width chosen here, as a rate table's valor
field intepaz    N  1     # width chosen here: 1 the certificate may be printed, 2 not
field pazsalvo   N  6     # width chosen here: the six digits of a "PZ" number
field estapaz    C  8     # type and width chosen here: stored as typed
field anodscto   N  4
# Starting values chosen here: rounding to the peso, interest from the due date counted by days,
# no discount authorised, any year may be marked, no interest on the surcharge.
#   redgnral | redlqdar | fechaliq | liqinteres | autodesc | porcenta | codprscrp | codanulac | fec_extemp | validar | sobta | pazval | intepaz | pazsalvo | estapaz | anodscto
row 0        | 0        | 2        | 1          | 2        | 0        |           |           |            | 1       | 1     | 0      | 1       | 0        |         | 0
