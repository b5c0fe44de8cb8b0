# Property register: one row per property.
# Text widths are the number of characters the property register window accepts.
# persona and digveri come last: older registers receive them at the end by the start-up
# upgrade, and the template copy adds a template's newer fields by position.
table IPMAE.ORG
version 0x30
field codpre      C  15
field cuentapre   C   5
field cod_barras  C  25
field nombre_pre  C  60
field direccion   C 100
field zona        C  40
field sector      C  40
field clase_pre   N   1      # width chosen here: 1 urbano, 2 rural
field tipo_pre    C  15
field estrato     C 100      # width chosen here: room for several stratum descriptions
field cod_estrat  C   5
field foto        C  50
field activo      L
field cuotas      N   2      # width chosen here: instalments of the yearly bill (up to 12)
field apellidos   C  25
field nombres     C  40
field tipo_ident  N   2      # width chosen here: as the cadastral file's identification type
field numero_ide  N  20      # width chosen here: as the cadastral file's identification number
field hectareas   N  12 2    # width chosen here: wider than the cadastral file's N(8,2)
field metros      N  12 2    # width chosen here
field areaconst   N  12 2    # width chosen here
field direccionn  C 100
field mail        C 100
field acuerdopag  D
field actapago    C  10
field observacio  C 200
field aux_1       C  50      # width chosen here for aux_1 to aux_10
field aux_2       C  50
field aux_3       C  50
field aux_4       C  50
field aux_5       C  50
field aux_6       C  50
field aux_7       C  50
field aux_8       C  50
field aux_9       C  50
field aux_10      C  50
field ciudad      C  40      # width chosen here
field telefono1   C  20      # width chosen here
field persona     N   1
field digveri     N   1
tag ipmaex1 codpre
tag ipmaex2 apellidos
tag ipmaex3 nombres
tag ipmaex4 numero_ide
tag ipmaex5 cuentapre
tag ipmaex6 direccion
