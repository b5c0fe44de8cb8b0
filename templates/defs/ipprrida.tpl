# Order in which a payment is applied to the concepts (1 first); "INTRS" stands for interest.
table IPPRRIDA.ORG
field codcon     C  5     # width chosen here, as IPCONCEP.codcon
field descripcio C 60     # width chosen here, as IPCONCEP
field numeprio   N  3     # width chosen here
tag iprridax1 numeprio
