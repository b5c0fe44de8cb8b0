# Pool of certificate numbers ("PZ" and six digits): "E" free, "I" issued.
table IPCONSEP.ORG
field numerocon C 8
field estado    C 1
