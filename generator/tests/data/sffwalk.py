#!/usr/bin/env python3
"""Walks an SFF tile file record by record, independently of the program's own reader.

Prints one line per record: "B id value" for a group begin, "E" for a group end, and
"R type id length [text]" for any other record (text records carry their UTF-8 text).
Checks the framing: known fixed sizes, lengths inside the data, balanced groups, no trailing
bytes, whole 32-byte hierarchy nodes. Exits 1 with a message on the first fault.

Given several files, walks each in turn in one run (starting a walker per file costs more than
the walk): each file's lines follow a line "FILE <path>", a fault ends its file with a line
"FAULT <message>", and the exit code is 1 when any file had one.
"""
import sys
import zlib


class Fault(Exception):
    pass


def main(path):
    data = open(path, "rb").read()
    if data[:4] == b"SFZ0":
        d = zlib.decompressobj()
        body = d.decompress(data[4:]) + d.flush()
        if not d.eof or d.unused_data:
            raise Fault("compressed body incomplete or followed by data")
    elif data[:4] == b"SFF0":
        body = data[4:]
    else:
        raise Fault("bad magic")
    pos = 0

    def varint():
        nonlocal pos
        v = 0
        for i in range(9):
            if pos >= len(body):
                raise Fault("truncated varint")
            b = body[pos]
            pos += 1
            if i == 8:
                return (v << 8) | b
            v = (v << 7) | (b & 0x7F)
            if not b & 0x80:
                return v
        return v

    def take(n):
        nonlocal pos
        if pos + n > len(body):
            raise Fault("record runs past the end")
        chunk = body[pos:pos + n]
        pos += n
        return chunk

    fixed = {1: 4, 2: 16, 3: 64, 4: 0, 5: 0, 6: 128}
    depth = 0
    out = []
    while pos < len(body):
        rtype = varint()
        rid = varint()
        if rtype == 0:
            if rid == 80:
                if depth == 0:
                    raise Fault("group end without a group")
                depth -= 1
                out.append("E")
            else:
                out.append("B %d %d" % (rid, varint()))
                depth += 1
        elif rtype in fixed:
            take(fixed[rtype])
            out.append("R %d %d %d" % (rtype, rid, fixed[rtype]))
        elif rtype == 7:
            out.append("R 7 %d %d" % (rid, varint()))
        elif rtype < 8:
            raise Fault("unknown record type %d" % rtype)
        else:
            length = varint()
            if rtype == 33 and rid == 18:
                channel = varint()
                take(length)
                out.append("R 33 18 %d %d" % (length, channel))
                continue
            chunk = take(length)
            if rtype == 43 and rid == 100 and length % 32:
                raise Fault("hierarchy nodes not whole")
            line = "R %d %d %d" % (rtype, rid, length)
            if rtype == 42:
                line += " " + chunk.decode("utf-8")
            out.append(line)
    if depth != 0:
        raise Fault("%d groups left open" % depth)
    return out


if __name__ == "__main__":
    if len(sys.argv) == 2:
        try:
            print("\n".join(main(sys.argv[1])))
        except Exception as e:  # any fault, reported as such
            print("fault: %s" % e, file=sys.stderr)
            sys.exit(1)
        sys.exit(0)
    faults = 0
    for path in sys.argv[1:]:
        print("FILE " + path)
        try:
            lines = main(path)
            if lines:
                print("\n".join(lines))
        except Exception as e:  # any fault, reported as such
            print("FAULT %s" % e)
            faults += 1
    sys.exit(1 if faults else 0)
