# Log of the last login of each workstation identity (network name, " # ", user name).
table IPREGIST.ORG
field fecha      D
field hora       C   8
field numero     C 120    # width chosen here: the whole workstation identity
field descripcio C  60    # width chosen here: the network name, as IPUSUARI.id
field estado     C  10    # width chosen here: "OnLine"
tag descripcio descripcio
tag fecha fecha
