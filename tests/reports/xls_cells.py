"""Prints every cell of every sheet of an XLS workbook, as xlrd reads it, one row a line:
sheet name, then tab-separated cells, each "kind:value" (t text, n number as %.15g, d date as
dd.mm.yyyy hh:mm:ss, e empty)."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = []
for sheet in book.sheets():
    for r in range(sheet.nrows):
        cells = []
        for c in sheet.row(r):
            if c.ctype == xlrd.XL_CELL_TEXT:
                cells.append("t:" + c.value)
            elif c.ctype == xlrd.XL_CELL_NUMBER:
                cells.append("n:%.15g" % c.value)
            elif c.ctype == xlrd.XL_CELL_DATE:
                y, mo, d, h, mi, s = xlrd.xldate_as_tuple(c.value, book.datemode)
                cells.append("d:%02d.%02d.%04d %02d:%02d:%02d" % (d, mo, y, h, mi, s))
            elif c.ctype == xlrd.XL_CELL_EMPTY or c.ctype == xlrd.XL_CELL_BLANK:
                cells.append("e:")
            else:
                cells.append("?:%r" % (c.value,))
        out.append(sheet.name + "\t" + "\t".join(cells))
sys.stdout.buffer.write(("\n".join(out) + "\n").encode("utf-8"))
