#!/usr/bin/env python3
"""Writes an ASCII FBX 7.x file as a binary FBX 7.4 file (32-bit record offsets).

Written from the binary layout alone: a 27-byte header, then node records (end offset,
property count, property bytes, name, properties, nested records closed by a 13-byte null
record), the top level closed by a null record. Property types follow what readers expect of
each value: object ids and connection ids 64-bit, P values by their declared type, arrays by
the element they hold.

usage: fbx_ascii_to_binary.py IN.fbx OUT.fbx
"""
import struct
import sys

INT_ARRAYS = {"PolygonVertexIndex", "UVIndex", "NormalsIndex", "Materials", "Edges",
              "ColorIndex", "BinormalsIndex", "TangentsIndex"}
INT_P_TYPES = {"int", "Integer", "enum", "bool", "Bool", "Enum"}
LONG_P_TYPES = {"KTime", "ULongLong", "Time"}


def tokens(text):
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c in " \t\r\n":
            i += 1
        elif c == ";":
            while i < n and text[i] != "\n":
                i += 1
        elif c == '"':
            j = text.index('"', i + 1)
            yield ("str", text[i + 1:j])
            i = j + 1
        elif c in "{},":
            yield (c, c)
            i += 1
        else:
            j = i
            while j < n and text[j] not in ' \t\r\n{},";':
                j += 1
            word = text[i:j]
            yield ("key", word[:-1]) if word.endswith(":") else ("word", word)
            i = j


class Node:
    def __init__(self, name):
        self.name, self.props, self.children = name, [], []


def parse(toks, pos, closing):
    nodes = []
    while pos < len(toks):
        kind, value = toks[pos]
        if kind == "}":
            return nodes, pos + 1
        if kind != "key":
            pos += 1
            continue
        node = Node(value)
        pos += 1
        while pos < len(toks) and toks[pos][0] in ("str", "word", ","):
            if toks[pos][0] != ",":
                node.props.append(toks[pos])
            pos += 1
        if pos < len(toks) and toks[pos][0] == "{":
            node.children, pos = parse(toks, pos + 1, True)
        nodes.append(node)
    return nodes, pos


def number(word):
    try:
        return int(word), True
    except ValueError:
        return float(word), False


def prop(kind, value, want=None):
    if kind == "str":
        b = value.encode("utf-8")
        return b"S" + struct.pack("<I", len(b)) + b
    if len(value) == 1 and value.isalpha():
        return b"C" + value.encode()
    v, is_int = number(value)
    if want == "L":
        return b"L" + struct.pack("<q", int(v))
    if want == "D" or not is_int:
        return b"D" + struct.pack("<d", float(v))
    return b"I" + struct.pack("<i", v)


def array(name, values):
    nums = [number(v) for _, v in values]
    if name in INT_ARRAYS or all(is_int for _, is_int in nums) and name not in (
            "Vertices", "Normals", "UV", "Binormals", "Tangents", "Colors"):
        data = b"".join(struct.pack("<i", int(v)) for v, _ in nums)
        code = b"i"
    else:
        data = b"".join(struct.pack("<d", float(v)) for v, _ in nums)
        code = b"d"
    return code + struct.pack("<III", len(nums), 0, len(data)) + data


def encode_props(node, parent):
    if node.props and node.props[0][1].startswith("*"):
        values = node.children[0].props if node.children else []
        node.children = []
        return [array(node.name, values)]
    out = []
    p_type = node.props[1][1] if node.name == "P" and len(node.props) > 1 else None
    for i, (kind, value) in enumerate(node.props):
        want = None
        if parent in ("Objects", "Documents") and i == 0 and kind == "word":
            want = "L"
        elif node.name in ("C", "RootNode") and kind == "word":
            want = "L"
        elif node.name == "P" and i >= 4 and kind == "word":
            want = "L" if p_type in LONG_P_TYPES else (None if p_type in INT_P_TYPES else "D")
        out.append(prop(kind, value, want))
    return out


def write_node(node, parent, offset):
    count = props_count(node)
    props = b"".join(encode_props(node, parent))
    name = node.name.encode()
    head_len = 13 + len(name)
    body = b""
    cursor = offset + head_len + len(props)
    for child in node.children:
        rec = write_node(child, node.name, cursor)
        body += rec
        cursor += len(rec)
    if node.children:
        body += b"\0" * 13
    end = offset + head_len + len(props) + len(body)
    return struct.pack("<IIIB", end, count, len(props), len(name)) + name + props + body


def props_count(node):
    return 1 if node.props and node.props[0][1].startswith("*") else len(node.props)


def main(argv):
    text = open(argv[1], encoding="utf-8").read()
    nodes, _ = parse(list(tokens(text)), 0, False)
    out = b"Kaydara FBX Binary  \0\x1a\0" + struct.pack("<I", 7400)
    for node in nodes:
        out += write_node(node, "", len(out))
    out += b"\0" * 13
    open(argv[2], "wb").write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
