#!/usr/bin/env python3
"""A second, independent reading of the firmware package format, used to cross-check the C++ code.

  fwpkg.py make OUT VERSION DAYCOUNT IMAGE   write a package of IMAGE
  fwpkg.py read PKG OUT                      restore the image of PKG into OUT
  fwpkg.py header PKG                        print length byte, header text and key as a day count
"""
import struct
import sys


def transform(data: bytes, key: bytes) -> bytes:
    return bytes(b ^ ((i & 0xFF) | key[i % 8]) for i, b in enumerate(data))


def make(out, version, daycount, image):
    header = b"Vandu5" + version.encode("cp1250")
    key = struct.pack("<d", float(daycount))
    with open(image, "rb") as f:
        body = f.read()
    with open(out, "wb") as f:
        f.write(bytes([len(header)]) + header + key + transform(body, key))


def split(pkg):
    with open(pkg, "rb") as f:
        data = f.read()
    n = data[0]
    return n, data[1:1 + n], data[1 + n:9 + n], data[9 + n:]


def read(pkg, out):
    _, _, key, body = split(pkg)
    with open(out, "wb") as f:
        f.write(transform(body, key) if len(key) == 8 else b"")


def header(pkg):
    n, text, key, _ = split(pkg)
    print(n)
    print(text.decode("cp1250"))
    print(repr(struct.unpack("<d", key)[0]))


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    {"make": make, "read": read, "header": header}[cmd](*args)
