#!/usr/bin/env python3
"""The layering table applied to #include lines.

A library may take headers only from the libraries its line in the layering table
(cmake/Stratavo.cmake) names, as it may link only those: a header reached through the include
path a linked library hands on (svcore links featuredb PUBLIC, so every library above it could
include featuredb's headers) is refused as a link would be.

    IncludeCheck.py <build folder>/LayeringIncludes.json

The manifest is written by the configure step: the libraries of the table with their folders,
and every target with its sources, its whole include path and what its line lets it take. Each
#include of a target's sources (and of the headers beside them) is found as the compiler finds
it; a header in a folder of one of our libraries that the target may not take is reported,
naming the file, the header and both libraries. Exit status 1 when anything was refused.
"""

import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
HEADER_SUFFIXES = ('.h', '.hpp', '.hh', '.hxx', '.inl')


def split(text):
    return [part for part in text.split(';') if part]


class Owners:
    """Which library's folder (source or build) holds a path most closely."""

    def __init__(self, libraries):
        self.dirs = []
        for lib in libraries:
            for d in lib['dirs']:
                self.dirs.append((os.path.normpath(d), lib['name']))
        self.dirs.sort(key=lambda item: len(item[0]), reverse=True)

    def of(self, path):
        for d, name in self.dirs:
            if path == d or path.startswith(d + os.sep):
                return name
        return None


def files_of(target, root):
    """The target's sources below the source root, and the headers in their folders that lie
    inside the target's own folder (headers a test program keeps beside its sources)."""
    base = target['dir']
    files = []
    folders = set()
    for source in split(target['sources']):
        path = os.path.normpath(source if os.path.isabs(source) else os.path.join(base, source))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            continue  # generated files, files of outside libraries
        files.append(path)
        folder = os.path.dirname(path)
        if folder == base or folder.startswith(base + os.sep):
            folders.add(folder)
    for folder in sorted(folders):
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if name.endswith(HEADER_SUFFIXES) and os.path.isfile(path):
                files.append(path)
    return sorted(set(files))


def resolve(header, quoted, including, path_dirs):
    candidates = ([os.path.dirname(including)] if quoted else []) + path_dirs
    for d in candidates:
        path = os.path.normpath(os.path.join(d, header))
        if os.path.isfile(path):
            return path
    return None


def check(manifest):
    root = os.path.normpath(manifest['root'])
    owners = Owners(manifest['libraries'])
    refusals = []
    for target in manifest['targets']:
        allowed = set(target['allowed'].split())
        name = target['name']
        path_dirs = [os.path.normpath(d) for d in split(target['include'])]
        for path in files_of(target, root):
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    header = match.group(2)
                    found = resolve(header, match.group(1) == '"', path, path_dirs)
                    if not found:
                        continue  # outside libraries and the system
                    owner = owners.of(found)
                    if owner is None or owner == name or owner in allowed:
                        continue
                    refusals.append(
                        '%s:%d: %s includes "%s", a header of %s. The layering table '
                        '(cmake/Stratavo.cmake) lets %s take headers of: %s' %
                        (os.path.relpath(path, root), number, target['who'], header, owner,
                         name, ' '.join(sorted(allowed)) or 'nothing of ours'))
    return sorted(set(refusals))


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: IncludeCheck.py <build folder>/LayeringIncludes.json\n')
        return 2
    with open(sys.argv[1], encoding='utf-8') as f:
        manifest = json.load(f)
    refusals = check(manifest)
    for refusal in refusals:
        print(refusal)
    if refusals:
        print('%d include(s) outside the layering table' % len(refusals))
        return 1
    print('every include of %d targets within the layering table' % len(manifest['targets']))
    return 0


if __name__ == '__main__':
    sys.exit(main())
