# Fields that an invoice text format may insert; no procedure reads them. Fields chosen here.
table IPCAMFAC.ORG
field campo      C 10
field descripcio C 60
