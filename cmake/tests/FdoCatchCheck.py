#!/usr/bin/env python3
"""Every catch of an FDO exception owns what it caught.

FDO exceptions are thrown as pointers and the catcher owns the reference. A catch block of
`FdoException*` either holds the exception in an FdoCaught (or an FdoPtr) or throws it on; a block
that does neither leaks it, or releases it by hand where an early return forgets to.

    FdoCatchCheck.py <source root>

Exit status 1, naming each block, when a block does neither.
"""

import os
import re
import subprocess
import sys

CATCH = re.compile(r'catch\s*\(\s*FdoException\s*\*\s*(\w+)\s*\)\s*\{')
OWNED = re.compile(r'\bFdoCaught\b|\bFdoPtr<FdoException>|\bthrow\b')


def block(text, start):
    """The text of the block whose opening brace is at `start`."""
    depth = 0
    i = start
    while i < len(text):
        c = text[i]
        if c == '"' or c == "'":
            i += 1
            while i < len(text) and text[i] != c:
                i += 2 if text[i] == '\\' else 1
        elif c == '/' and text.startswith('//', i):
            i = text.find('\n', i)
            if i < 0:
                break
        elif c == '{':
            depth += 1
        elif c == '}':
            depth -= 1
            if depth == 0:
                return text[start:i + 1]
        i += 1
    return text[start:]


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: FdoCatchCheck.py <source root>\n')
        return 2
    root = sys.argv[1]
    files = subprocess.run(['git', '-C', root, 'ls-files', '*.cpp', '*.h'], check=True,
                           capture_output=True, text=True).stdout.split()
    bad = []
    sites = 0
    for name in files:
        path = os.path.join(root, name)
        if not os.path.isfile(path):
            continue
        with open(path, encoding='utf-8', errors='replace') as f:
            text = f.read()
        for match in CATCH.finditer(text):
            sites += 1
            body = block(text, match.end() - 1)
            if not OWNED.search(body):
                line = text.count('\n', 0, match.start()) + 1
                bad.append('%s:%d: the FDO exception caught here is neither held in an '
                           'FdoCaught nor thrown on' % (name, line))
    for b in bad:
        print(b)
    print('%d catch sites of FdoException*, %d without an owner' % (sites, len(bad)))
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
