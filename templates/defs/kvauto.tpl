# A suite file that the reorganise pass copies into the data folder and nothing reads.
# Its content is chosen here: an empty table of one field.
table KVAUTO.PAN
field clave C 10
