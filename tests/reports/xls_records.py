"""Walks the records of an XLS workbook stream and prints what readers such as Excel refuse: a record
longer than 8224 bytes, a walk that does not end on the stream's end, an EXTSST with fewer than 8
strings a bucket or more than 128 buckets. Prints "ok" when there is none."""
import struct
import sys

from xlrd import compdoc

stream = compdoc.CompDoc(open(sys.argv[1], "rb").read(), logfile=sys.stderr).get_named_stream("Workbook")
problems = []
pos = 0
while pos + 4 <= len(stream):
    kind, length = struct.unpack_from("<HH", stream, pos)
    if length > 8224:
        problems.append("record 0x%04x at %d: %d bytes" % (kind, pos, length))
    if kind == 0x00FF:
        per_bucket = struct.unpack_from("<H", stream, pos + 4)[0]
        buckets = (length - 2) // 8
        if per_bucket < 8 or buckets > 128:
            problems.append("EXTSST: %d strings a bucket, %d buckets" % (per_bucket, buckets))
    pos += 4 + length
if pos != len(stream):
    problems.append("the records end at %d, the stream at %d" % (pos, len(stream)))
print("\n".join(problems) if problems else "ok")
