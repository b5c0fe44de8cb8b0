# Staged accounting lines for the suite's transfer program; the suite's month files carry the
# same fields. Rows from the console program are appended in this field order.
# Widths not given follow the ledger field each value is copied from.
table IPTRACON.ORG
field CODIGO    C 40      # width chosen here: an account, or a budget code in IPTRAPRE
field MONTO     N 20      # width chosen here: signed, whole currency units
field TIPO_COMP C  2
field COMPROBA  C  8
field FECHA_COM D
field TIPO      C  2
field NUMERO    C 20      # width chosen here, as IPTRAIDC.numero_ban
field CTA_DIR   C  5
field DETALLE   C 100     # width chosen here, as IPTRAIDC.detalle
field ORIGEN    C 10      # width chosen here, as IPTRAIDC.origen
field TIPO_OPER C  2
field IMPR      C  1
field VENCE     D
field HORA      C  8
field HORA2     C  8
field COD_PRC   C 40      # width chosen here for the six budget codes, as IPTRAIDC
field COD_PRD   C 40
field COD_PRDO  C 40
field COD_PRCO  C 40
field COD_PRDOC C 40
field COD_PRCOC C 40
field TIPO_CTA  C  1
field FORMA_PRE C  1
field CTA_NATU  C  1
field FEC_FAC   D
field CODCON    C  5      # width chosen here, as IPCONCEP.codcon
field NRO_OPER  C 10
field TIP_NC    C  2      # width chosen here: "SC"
