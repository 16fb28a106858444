#!/usr/bin/env python3
"""Prints facts.idx and facts.dat (in DIR) with each game's stored-at second
and the checksum that covers it zeroed, for scripts/same_bytes.sh: two parses
of one log store the same facts but for the second they ran at
(docs/file-formats.md, "facts.idx and facts.dat")."""
import sys

folder = sys.argv[1]
try:
    idx = bytearray(open(folder + "/facts.idx", "rb").read())
    dat = bytearray(open(folder + "/facts.dat", "rb").read())
except FileNotFoundError:
    sys.exit(0)
for at in range(16, len(idx) - 23, 24):
    offset = int.from_bytes(idx[at:at + 8], "little")
    length = int.from_bytes(idx[at + 8:at + 12], "little")
    idx[at + 12:at + 16] = bytes(4)
    if length >= 11 and offset + 11 <= len(dat):
        dat[offset + 3:offset + 11] = bytes(8)
sys.stdout.buffer.write(bytes(idx) + b"\n--\n" + bytes(dat))
