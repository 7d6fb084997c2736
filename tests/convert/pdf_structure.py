"""Checks the cross-reference table of a PDF byte by byte and prints its findings as JSON.

Reads the file given as the only argument. Reports: the object numbers in the order their
"N 0 obj" lines stand in the file, and every fault found in startxref, the table entries
(exactly 20 bytes each, each offset pointing at the first byte of its object's first line)
and the trailer.
"""
import json
import re
import sys


def check(data):
    errors = []
    order = [int(m.group(1)) for m in re.finditer(rb"(?:^|(?<=\r))(\d+) 0 obj\r", data)]
    tail = re.search(rb"startxref\r(\d+)\r%%EOF\r\Z", data)
    if not tail:
        return {"order": order, "errors": ["file does not end in startxref, offset, %%EOF"]}
    start = int(tail.group(1))
    if not data.startswith(b"xref\r", start):
        errors.append("startxref %d does not point at the xref line" % start)
        return {"order": order, "errors": errors}
    pos = start + len(b"xref\r")
    end = data.index(b"\r", pos)
    first, count = (int(x) for x in data[pos:end].split(b" "))
    pos = end + 1
    if first != 0:
        errors.append("table does not start at object 0")
    offsets = []
    for k in range(count):
        entry = data[pos:pos + 20]
        if not re.fullmatch(rb"\d{10} \d{5} [nf] \r", entry):
            errors.append("entry %d is not 20 bytes of the right form: %r" % (k, entry))
        offsets.append(int(entry[:10] or b"0"))
        pos += 20
    if not data.startswith(b"trailer\r", pos):
        errors.append("no trailer right after the table")
    for k in range(1, count):
        line = b"%d 0 obj\r" % k
        if not data.startswith(line, offsets[k]):
            errors.append("offset %d of object %d does not point at its first line" % (offsets[k], k))
    size = re.search(rb"/Size (\d+)\r", data[pos:])
    if not size or int(size.group(1)) != count:
        errors.append("/Size does not match the table")
    return {"order": order, "errors": errors}


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        print(json.dumps(check(f.read())))
