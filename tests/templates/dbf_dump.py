"""Prints a DBF file as an independent reader sees it: version byte, fields and rows.

Usage: dbf_dump.py <table file>
Output lines: "version 0xNN", "field NAME T width decimals", "memo <file name>|none",
"row v|v|..." with text right-trimmed, numbers with the field's decimals, dates yyyymmdd,
logicals T/F and empty values blank.
"""
import os
import sys

from dbfread import DBF

sys.stdout.reconfigure(encoding="utf-8")


def canonical(field, value):
    if value is None:
        return ""
    if field.type in "NF":
        return "%.*f" % (field.decimal_count, value)
    if field.type == "D":
        return value.strftime("%Y%m%d")
    if field.type == "L":
        return "T" if value else "F"
    return str(value).rstrip(" ")


table = DBF(sys.argv[1], char_decode_errors="strict")
print("version 0x%02x" % table.header.dbversion)
for f in table.fields:
    print("field %s %s %d %d" % (f.name, f.type, f.length, f.decimal_count))
print("memo %s" % (os.path.basename(table.memofilename) if table.memofilename else "none"))
for record in table:
    print("row " + "|".join(canonical(f, record[f.name]) for f in table.fields))
