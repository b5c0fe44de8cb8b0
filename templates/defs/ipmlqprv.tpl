# Liquidation lines. Billing reads the lines by field position: the order is part of the format.
# Accounts are codes of the suite's chart KVMAE, budget codes of its budget chart KVMAEPRE.
table IPMLQPRV.ORG
field renglon    N   4    # width chosen here
field actividad  C 100    # width chosen here: caption, or "label=expression" on formula lines
field contribuye N  20 2  # width chosen here: an amount
field cxcvac     C  20    # width chosen here for the six accounts, as KVMAE.codigo
field cxcvan     C  20
field ingvac     C  20
field descuento  C  20
field intvac     C  20
field intvan     C  20
field codcon     C   5
field cod_prc    C  40    # width chosen here for the six budget codes, as in_prc
field cod_prd    C  40
field cod_prdo   C  40
field cod_prco   C  40
field cod_prdoc  C  40
field cod_prcoc  C  40
field nocntblzar L
field base       C 250    # width chosen here, as a rate table's base
field marcar     L        # order of marcar and genfac chosen here
field genfac     L
field in_prc     C  40
field in_prdo    C  40
field in_prd     C  40
field in_prdoc   C  40
field in_prco    C  40
field in_prcoc   C  40
field an_prc     C  40
field an_prdo    C  40
field an_prd     C  40
field an_prdoc   C  40
field an_prco    C  40
field an_prcoc   C  40
