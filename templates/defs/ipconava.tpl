# Scratch rows behind the valuation grid of the property register window; typed as IPAVALUO.
table IPCONAVA.ORG
field periodo N  4
field avaluo  N 20
