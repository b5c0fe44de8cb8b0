# Workstations by network name, in upper case.
table IPUSUARI.ORG
field id C 60             # width chosen here
tag id id
