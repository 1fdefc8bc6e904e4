#!/usr/bin/env python3
"""One class of a name per namespace across the libraries.

Every library ends up in one program (the application links them all), so two classes of the
same qualified name defined in two places break the one-definition rule: their inline members,
vtables and type information share symbols, the linker keeps one of each, and the other class's
objects are then built, copied or destroyed by the wrong code without any diagnostic. A class
defined at namespace scope in a named namespace is recorded with its qualified name; classes in
unnamed namespaces, inside other classes or inside functions are local and left out.

    OdrCheck.py <source root> [file...]

With files, only those are read (the check's own test gives it its fixtures). Exit status 1,
naming both places, when a qualified name is defined twice.
"""

import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.hh', '.hxx', '.inl', '.cpp', '.cc', '.cxx')
# Folders that hold programs of their own (tests, benchmarks, fuzzers, tools), the build trees and
# the developers' scripts: none of them is linked into the libraries' program.
SKIPPED_DIRS = {'build', 'tests', 'bench', 'fuzz', 'tools', 'DevHelpers', '.git', '.cache'}

NAMESPACE = re.compile(r'(?:^|[\s;])(?:inline\s+)?namespace\s*([\w:]*)\s*$')
EXTERN_C = re.compile(r'extern\s*"C(?:\+\+)?"\s*$')
# "class EXPORT_MACRO Name final : public Base", "struct alignas(16) Name": the identifier before
# the bases is the name; a "<" after it is a specialisation, a "::" in it a nested class defined
# outside its class. The head has its template parameter lists and bases taken off first.
CLASS = re.compile(r'(?:^|[\s;])(class|struct|union)\s+((?:\w+(?:\s*\([^()]*\))?\s+)*)'
                   r'((?:\w+\s*::\s*)*\w+)\s*(<)?\s*$', re.S)
ENUM = re.compile(r'(?:^|\s)enum\b')


# What carries no declaration: comments, literals (raw strings first) and preprocessor lines with
# their continuations.
NOISE = re.compile(r'R"([^(\s"]*)\(.*?\)\1"'
                   r'|//[^\n]*'
                   r'|/\*.*?\*/'
                   r'|"(?:\\.|[^"\\\n])*"'
                   r"|(?<![0-9A-Fa-f'])'(?:\\.|[^'\\\n])*'"
                   r'|^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.S | re.M)


def strip(text):
    """The text with comments, literals and preprocessor lines blanked (line breaks kept)."""
    return NOISE.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)


def class_head(head):
    """The head of a block without template parameter lists, a specialisation's arguments kept
    as a bare "<", and without the bases."""
    out = []
    depth = 0
    for c in head:
        if c == '<':
            if depth == 0:
                out.append('<')
            depth += 1
        elif c == '>' and depth:
            depth -= 1
        elif depth == 0:
            out.append(c)
    head = ''.join(out)
    head = re.sub(r'\btemplate\s*<', ' ', head)
    # The bases: a single colon that is not part of a "::".
    m = re.search(r'(?<!:):(?!:)', head)
    head = head[:m.start()] if m else head
    return re.sub(r'\bfinal\s*$', '', head.rstrip())


def definitions(text):
    """(qualified name, line) of every class defined at the scope of a named namespace."""
    text = strip(text)
    found = []
    # Each open brace: ('ns', name), ('class', name) or ('other', None). Names of an unnamed
    # namespace are '' and make everything inside local.
    stack = []
    head_start = 0
    for brace in re.finditer(r'[;{}]', text):
        i = brace.start()
        c = brace.group(0)
        if c in ';}':
            if c == '}' and stack:
                stack.pop()
            head_start = i + 1
        elif c == '{':
            head = text[head_start:i].strip()
            head_start = i + 1
            m = NAMESPACE.search(head)
            if m:
                stack.append(('ns', m.group(1)))
                continue
            if EXTERN_C.search(head):
                stack.append(('extern', None))
                continue
            m = CLASS.search(class_head(head))
            if m and not ENUM.search(head):
                name = m.group(3)
                stack.append(('class', name))
                if m.group(4) or '::' in name:
                    continue  # a specialisation, or a member class defined outside its class
                scopes = [s for s in stack[:-1] if s[0] != 'extern']
                if all(kind == 'ns' and ns for kind, ns in scopes) and scopes:
                    qualified = '::'.join([ns for _, ns in scopes] + [name])
                    found.append((qualified, text.count('\n', 0, i) + 1))
                continue
            stack.append(('other', None))
    return found


def files_under(root, skipped=SKIPPED_DIRS):
    for folder, dirs, names in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in skipped and not d.startswith('build'))
        for name in sorted(names):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def test_folders(root):
    """Each test program's folder: its sources make one program with the libraries."""
    for folder, dirs, _ in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in ('.git', '.cache') and not d.startswith('build'))
        if os.path.basename(folder) == 'tests' and folder != os.path.join(root, 'tests'):
            dirs[:] = []
            yield folder


def check(files, root, known=None):
    """Reports every qualified name defined in two files; returns the names seen and whether one
    was. `known` holds the names of the program's other files (the libraries')."""
    seen = dict(known or {})
    failed = False
    for path in files:
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for name, line in definitions(text):
            where = '%s:%d' % (os.path.relpath(path, root), line)
            if name in seen and seen[name][0] != path:
                print('%s: class %s is also defined at %s' % (where, name, seen[name][1]))
                failed = True
            else:
                seen.setdefault(name, (path, where))
    return seen, failed


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    if len(argv) > 2:
        return 1 if check([os.path.abspath(f) for f in argv[2:]], root)[1] else 0
    libraries, failed = check(list(files_under(root)), root)
    # The shared test helpers go into every test program.
    support = list(files_under(os.path.join(root, 'tests', 'support'), set()))
    for folder in test_folders(root):
        files = support + list(files_under(folder, set()))
        failed = check(files, root, libraries)[1] or failed
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
