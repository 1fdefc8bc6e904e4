#!/usr/bin/env python3
"""Independent walker of SFF files, written from the file format alone.

Prints one line per reader callback, in the form the C++ tests record, so the
two can be compared record by record.

usage: sff_walk.py FILE...        walk plain or compressed files; with several,
                                 each file's lines follow a line "file PATH"
       sff_walk.py --inflate IN OUT   write the plain form ("SFF0" + body) of IN
       sff_walk.py --deflate IN OUT   write the compressed form ("SFZ0" + zlib) of IN
"""
import struct
import sys
import zlib


class Truncated(Exception):
    pass


def body_of(data):
    if len(data) < 4:
        raise ValueError("Invalid SFF file")
    magic, rest = data[:4], data[4:]
    if magic == b"SFF0":
        return rest
    if magic == b"SFZ0":
        d = zlib.decompressobj()
        out = d.decompress(rest)
        if not d.eof:
            raise ValueError("Inflate error.")
        return out
    raise ValueError("Invalid SFF file")


class Walker:
    def __init__(self, body, out):
        self.b = body
        self.i = 0
        self.out = out

    def byte(self):
        if self.i >= len(self.b):
            raise Truncated()
        v = self.b[self.i]
        self.i += 1
        return v

    def v32(self):
        v = 0
        for _ in range(5):
            c = self.byte()
            v = ((v << 7) | (c & 0x7F)) & 0xFFFFFFFF
            if not c & 0x80:
                return v
        return 0

    def v64(self):
        v = 0
        for _ in range(8):
            c = self.byte()
            v = (v << 7) | (c & 0x7F)
            if not c & 0x80:
                return v
        return ((v << 8) | self.byte()) & 0xFFFFFFFFFFFFFFFF

    def take(self, n):
        if self.i + n > len(self.b):
            raise Truncated()
        p = self.b[self.i:self.i + n]
        self.i += n
        return p

    @staticmethod
    def s64(v):
        return v - (1 << 64) if v >= (1 << 63) else v

    @staticmethod
    def varints(p):
        vals, i = [], 0
        while i < len(p):
            v, n = 0, 0
            while True:
                if i >= len(p):
                    raise Truncated()
                c = p[i]
                i += 1
                if n == 8:
                    v = (v << 8) | c
                    break
                v = (v << 7) | (c & 0x7F)
                n += 1
                if not c & 0x80:
                    break
            vals.append(v & 0xFFFFFFFF)
        return vals

    def emit(self, *parts):
        self.out.append(" ".join(str(p) for p in parts))

    def run(self):
        groups = []
        begins = {64: "begin_model", 65: "begin_container", 71: "begin_bvh"}
        valued = {66: "begin_node", 67: "begin_mesh", 68: "begin_material", 69: "begin_reference"}
        while self.i < len(self.b):
            t = self.v32()
            ident = self.v32()
            length = self.v32() if t >= 8 else 0
            if t == 0:
                if ident == 80:
                    if not groups:
                        raise ValueError("Invalid SFF stream!")
                    gid, gv = groups.pop()
                    self.emit("end_object", gid, gv)
                    continue
                value = self.s64(self.v64())
                groups.append((ident if ident < (1 << 31) else ident - (1 << 32), value))
                if ident in begins:
                    self.emit(begins[ident])
                elif ident in valued:
                    self.emit(valued[ident], value)
                elif ident == 70:
                    self.emit("begin_texture", value & 0xFF)
                else:
                    self.emit("begin_unknown", value)
                continue
            sid = ident if ident < (1 << 31) else ident - (1 << 32)
            if t == 1:
                p = self.take(4)
                if ident == 5:
                    self.emit("glossiness", p.hex())
                else:
                    self.emit("other_record", t, sid, 4, p.hex())
            elif t == 2:
                p = self.take(16)
                names = {1: "diffuse_color", 2: "ambient_color", 3: "specular_color",
                         4: "emissive_color"}
                if ident in names:
                    self.emit(names[ident], p.hex())
                else:
                    self.emit("other_record", t, sid, 16, p.hex())
            elif t == 3:
                self.emit("matrix_f", self.take(64).hex())
            elif t == 6:
                self.emit("matrix_d", self.take(128).hex())
            elif t in (4, 5):
                self.emit("other_record", t, sid, 0, "")
            elif t == 7:
                v = self.v64()
                if ident == 7:
                    self.emit("object_id", self.s64(v))
                elif ident in (8, 26, 27):
                    name = {8: "texture_blendMode", 26: "texture_addressModeU",
                            27: "texture_addressModeV"}[ident]
                    self.emit(name, v & 0xFFFFFFFF)
                else:
                    self.emit("other_record", t, sid, 8, struct.pack("<Q", v).hex())
            elif t < 8:
                self.emit("other_record", t, sid, 0, "")
            elif t == 33 and ident == 18:
                s = self.v32()
                p = self.take(length)
                n = length // 8
                self.emit("texcoords_2f", n, s, p[:n * 8].hex())
            else:
                p = self.take(length)
                if t == 34 and ident in (16, 17):
                    n = length // 12
                    self.emit("vertices_3f" if ident == 16 else "normals_3f", n, p[:n * 12].hex())
                elif t == 38 and ident == 16:
                    n = length // 24
                    self.emit("vertices_3d", n, p[:n * 24].hex())
                elif t == 43 and ident == 23:
                    n = length // 4
                    self.emit("colors", n, p[:n * 4].hex())
                elif t == 43 and ident in (21, 22, 100):
                    name = {21: "reserved_bytes", 22: "texture_dds", 100: "bvh_nodes"}[ident]
                    self.emit(name, length, p.hex())
                elif t == 41 and ident in (19, 101):
                    vals = self.varints(p)
                    self.emit("faces" if ident == 19 else "bvh_indices", len(vals),
                              ",".join(str(v) for v in vals))
                elif t == 42 and ident in (32, 33, 34):
                    name = {32: "texture_ref", 33: "model_file", 34: "effect_id"}[ident]
                    self.emit(name, p.hex())
                else:
                    self.emit("other_record", t, sid, length, p.hex())


def main(argv):
    if len(argv) == 4 and argv[1] in ("--inflate", "--deflate"):
        with open(argv[2], "rb") as f:
            data = f.read()
        if argv[1] == "--inflate":
            result = b"SFF0" + body_of(data)
        else:
            result = b"SFZ0" + zlib.compress(body_of(data))
        with open(argv[3], "wb") as f:
            f.write(result)
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    # One interpreter for several files: its start-up costs more than a walk.
    out = []
    for path in argv[1:]:
        if len(argv) > 2:
            out.append("file " + path)
        with open(path, "rb") as f:
            data = f.read()
        try:
            Walker(body_of(data), out).run()
        except Truncated:
            out.append("error Invalid SFF stream!")
        except ValueError as e:
            out.append("error " + str(e))
    sys.stdout.write("".join(line + "\n" for line in out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
