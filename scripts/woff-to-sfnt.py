#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 file into the plain TrueType/OpenType file it wraps (no change to the tables)."""
import struct
import sys
import zlib


def woff_to_sfnt(data: bytes) -> bytes:
    signature, flavor, _length, num_tables = struct.unpack(">IIIH", data[:14])
    if signature != 0x774F4646:
        raise ValueError("not a WOFF 1.0 file")
    entries = []
    for i in range(num_tables):
        tag, offset, comp_len, orig_len, checksum = struct.unpack(">4sIIII", data[44 + i * 20:64 + i * 20])
        raw = data[offset:offset + comp_len]
        table = zlib.decompress(raw) if comp_len < orig_len else raw
        if len(table) != orig_len:
            raise ValueError("table %r has the wrong length" % tag)
        entries.append((tag, checksum, table))
    entries.sort(key=lambda e: e[0])
    search_range, selector = 1, 0
    while search_range * 2 <= num_tables:
        search_range *= 2
        selector += 1
    search_range *= 16
    out = bytearray(struct.pack(">IHHHH", flavor, num_tables, search_range, selector, num_tables * 16 - search_range))
    offset = 12 + 16 * num_tables
    body = bytearray()
    for tag, checksum, table in entries:
        out += struct.pack(">4sIII", tag, checksum, offset + len(body), len(table))
        body += table + b"\0" * (-len(table) % 4)
    return bytes(out + body)


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        sfnt = woff_to_sfnt(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(sfnt)
