# Stand-in for the suite's mapping of an interest account to its two budget codes.
# Widths chosen here.
table KVINTPRE.ORG
field CONTA_PART C 20     # as KVMAE.codigo
field CONTA_CO2  C 40     # as KVMAEPRE.codigo
field CONTA_CO3  C 40
