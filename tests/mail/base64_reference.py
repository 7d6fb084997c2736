"""Encodes length-prefixed blocks from stdin with Python's base64 module.

Each input block is a 4-byte big-endian length and its data; each output block is the
same framing around the base64 text in lines of 76 characters, each ending in CR LF.
"""
import base64
import struct
import sys

data = sys.stdin.buffer.read()
out = bytearray()
pos = 0
while pos < len(data):
    (length,) = struct.unpack(">I", data[pos:pos + 4])
    block = data[pos + 4:pos + 4 + length]
    pos += 4 + length
    digits = base64.b64encode(block)
    text = b"".join(digits[i:i + 76] + b"\r\n" for i in range(0, len(digits), 76))
    out += struct.pack(">I", len(text)) + text
sys.stdout.buffer.write(out)
