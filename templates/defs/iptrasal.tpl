# Opening balances typed on the capture screen.
table IPTRASAL.ORG
field prdopago N  4       # width chosen here: the tax year
field codpre   C 15       # width chosen here, as IPMAE.codpre
field avaluo   N 20       # width chosen here, as IPAVALUO.avaluo
field codcon   C  5       # width chosen here, as IPCONCEP.codcon
field numero   C  8       # width chosen here: "IP" and six digits
field monto    N 20 2     # width chosen here, as IPTRAIDC.monto
