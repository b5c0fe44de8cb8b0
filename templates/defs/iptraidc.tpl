# The ledger: every movement of the fiscal year. Rows from the console program are appended in
# the table's field order, so the order below is a contract with it. The twelve budget codes
# in_* and an_* come last, as the start-up upgrade appends them to an older ledger.
table IPTRAIDC.ORG
field codigo     C  20    # width chosen here, as KVMAE.codigo
field apu_dir    C   5
field emision    D
field vence      D
field tipo       C   2
field numero     C   8
field comproba   C   8
field monto      N  20 2  # width chosen here for the amounts monto, base_imp, de, interes, neto
field detalle    C 100    # width chosen here, as IPMLQPRV.actividad
field tipo_comp  C   2
field origen     C  10    # width chosen here: "Predial"
field base_imp   N  20 2
field cruzar     C   1
field autm       C   1
field impr       C   1
field cod_int    C  20    # width chosen here, as KVMAE.codigo
field de         N  20 2
field cod_de     C  20    # width chosen here, as KVMAE.codigo
field codigo_org C  20    # width chosen here, as cod_de
field tipo_oper  C   2
field conta_cont C  20    # width chosen here, as KVMAE.codigo
field orden_mov  C   1
field hora       C   8
field recorre    N   1    # width chosen here: always 1
field forma_pre  C   1
field cta_natu   C   1
field codcon     C   5
field cod_prc    C  40    # width chosen here for the six budget codes, as IPMLQPRV
field cod_prd    C  40
field cod_prdo   C  40
field cod_prco   C  40
field cod_prdoc  C  40
field cod_prcoc  C  40
field interes    N  20 2
field neto       N  20 2
field rferen     C   8
field fec_fac    D
field prdopago   N   4
field codigo_ban C  20    # width chosen here, as IPEBADE.codigo
field numero_ban C  20    # width chosen here, as IPFRMPGO.numero
field tipo_ban   C   2
field monto_ban  N  20 2  # width chosen here
field detall_ban C  60    # width chosen here, as IPFRMPGO.detalle
field cod_caja2  C  20    # width chosen here
field nocntblzar L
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
tag codigo    codigo
tag apu_dir   apu_dir
tag tipo      tipo
tag prdopago  prdopago
tag numero    numero
tag comproba  comproba
tag emision   emision
tag tipo_comp tipo_comp
