# Stand-in for the suite's budget chart in the data folder; the system only reads it.
# Widths chosen here.
table KVMAEPRE.ORG
field codigo   C 40       # as the budget codes of the liquidation lines
field palabras C 60
field aplica   C  1
