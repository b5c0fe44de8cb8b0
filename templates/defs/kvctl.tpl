# The suite's company table, read in place in the program folder: the company whose data each
# data folder holds. Widths chosen here.
table KVCTL.ORG
field camino  C 60        # a data-folder name in upper case, with or without a trailing "\"
field empresa C 60
