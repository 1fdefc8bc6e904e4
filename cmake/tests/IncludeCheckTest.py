#!/usr/bin/env python3
"""Cases of the floors in IncludeCheck.py: a tiny library cut into floors, made in a temporary
folder with its manifest, and what the check answers about its files and includes.

    IncludeCheckTest.py

Exit status 1, naming the case, when the check answers a case wrongly.
"""

import contextlib
import importlib.util
import io
import json
import os
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'IncludeCheck.py')


def load_check():
    spec = importlib.util.spec_from_file_location('IncludeCheck', CHECK)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def run_check(manifest_path):
    """The check's exit status and output, run in this process as its command line would."""
    module = load_check()
    out = io.StringIO()
    argv = sys.argv
    sys.argv = [CHECK, manifest_path]
    try:
        with contextlib.redirect_stdout(out), contextlib.redirect_stderr(out):
            status = module.main()
    finally:
        sys.argv = argv
    return status, out.getvalue()

BASE = ['src/Base/', 'include/libx/Base/']
TOP = ['src/Top/', 'include/libx/Top/']
FLOORS = [(0, 'base', BASE), (1, 'top', TOP)]
HEADERS = {
    'include/libx/Base/Store.h': '#pragma once\nstruct Store {};\n',
    'include/libx/Top/Panel.h': '#pragma once\n#include "libx/Base/Store.h"\nstruct Panel {};\n',
}

# (name, floors, files besides HEADERS, exit status, texts the output holds)
CASES = [
    ('a higher floor includes a lower one and its own',
     FLOORS,
     {'src/Top/Panel.cpp': '#include "libx/Top/Panel.h"\n#include "libx/Base/Store.h"\n'
                           '#include <vector>\n',
      'src/Base/Store.cpp': '#include "libx/Base/Store.h"\n#include "Private.h"\n',
      'src/Base/Private.h': '#pragma once\n'},
     0, ['of 1 libraries\' files within their floors']),
    ('an upward include names both files, both floors and the line',
     FLOORS,
     {'src/Base/Store.cpp': '#include "libx/Base/Store.h"\n\n#include "libx/Top/Panel.h"\n'},
     1, ['lib/src/Base/Store.cpp:3: includes libx/Top/Panel.h (lib/include/libx/Top/Panel.h), '
         'on floor top (1), from floor base (0) of libx']),
    ('an upward include beside the file, found through the quotes',
     [(0, 'base', BASE + ['src/Top/Low.h']), (1, 'top', TOP)],
     {'src/Top/Low.h': '#pragma once\n#include "Panel.h"\n',
      'src/Top/Panel.h': '#pragma once\n'},
     1, ['lib/src/Top/Low.h:2: includes Panel.h (lib/src/Top/Panel.h), on floor top (1), '
         'from floor base (0) of libx']),
    ('a file on no floor',
     FLOORS,
     {'src/Stray/Odd.cpp': '#include "libx/Base/Store.h"\n'},
     1, ['lib/src/Stray/Odd.cpp: on no floor of libx']),
    ('a file that two floors place at once',
     [(0, 'base', BASE + ['src/Both/*.cpp']), (1, 'top', TOP + ['src/Both/*.cpp'])],
     {'src/Both/Twice.cpp': '\n'},
     1, ['lib/src/Both/Twice.cpp: on two floors of libx at once: base (0), top (1)']),
    ('the longest pattern wins; a glob stays inside its folder',
     [(0, 'base', BASE + ['src/*.cpp']), (1, 'top', TOP + ['src/Top/Up*.cpp', 'src/Deep/'])],
     {'src/Main.cpp': '#include "libx/Base/Store.h"\n',
      'src/Top/Upper.cpp': '#include "libx/Top/Panel.h"\n',
      'src/Deep/Inner.cpp': '#include "libx/Top/Panel.h"\n',
      'src/Base/Uses.cpp': '#include "../Top/Upper.cpp"\n'},
     1, ['lib/src/Base/Uses.cpp:1: includes ../Top/Upper.cpp (lib/src/Top/Upper.cpp), '
         'on floor top (1), from floor base (0) of libx']),
    ('tests, resources and other folders lie outside the floors',
     FLOORS,
     {'src/tests/Case.cpp': '#include "libx/Top/Panel.h"\n',
      'src/resources/Icons.h': '#pragma once\n',
      'tools/Make.cpp': '#include "libx/Top/Panel.h"\n'},
     0, []),
]


def write(folder, rel, text):
    path = os.path.join(folder, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)


def run_case(folder, floors, files, status, texts):
    lib = os.path.join(folder, 'lib')
    for rel, text in list(HEADERS.items()) + list(files.items()):
        write(lib, rel, text)
    sources = [rel for rel in files if rel.endswith('.cpp') and rel.startswith('src/')]
    manifest = {
        'root': folder,
        'libraries': [{'name': 'libx', 'dirs': [lib, os.path.join(folder, 'build')]}],
        'floors': [{'library': 'libx', 'dir': lib,
                    'floors': [{'floor': n, 'name': name, 'patterns': patterns}
                               for n, name, patterns in floors]}],
        'targets': [{'name': 'libx', 'who': 'libx', 'allowed': '', 'dir': lib,
                     'sources': ';'.join(sources),
                     'include': os.path.join(lib, 'include') + ';' + os.path.join(lib, 'src')}],
    }
    path = os.path.join(folder, 'LayeringIncludes.json')
    with open(path, 'w') as f:
        json.dump(manifest, f)
    returncode, out = run_check(path)
    if returncode != status:
        return 'exit %d, not %d: %s' % (returncode, status, out.strip())
    missing = [text for text in texts if text not in out]
    if missing:
        return 'output lacks %s: %s' % (missing, out.strip())
    refusals = [line for line in out.splitlines() if line.startswith('lib/')]
    if len(refusals) != (len(texts) if status else 0):
        return 'refused %d, not %d: %s' % (len(refusals), len(texts), out.strip())
    return None


def main():
    failures = 0
    for name, floors, files, status, texts in CASES:
        with tempfile.TemporaryDirectory() as folder:
            problem = run_case(folder, floors, files, status, texts)
        if problem:
            print('%s: %s' % (name, problem))
            failures += 1
    print('%d of %d cases answered rightly' % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
