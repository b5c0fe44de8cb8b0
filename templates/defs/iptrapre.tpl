# Staged budget lines: the accounting line, CODIGO holding a budget code.
table IPTRAPRE.ORG
like IPTRACON.ORG
