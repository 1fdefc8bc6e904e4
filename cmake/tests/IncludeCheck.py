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
naming the file, the header and both libraries.

A library may also be cut into floors (sv_sublayer lines; floor 0 the lowest). Every source
and header under its src/ and include/ folders then lies on exactly one floor, placed by the
longest of the floors' patterns that matches its path below the library's folder (a folder
prefix ending in "/", or a glob whose "*" stays inside one folder); a file on no floor, or
placed by two floors at once, is refused. An #include from a file on one floor of a header of
the same library on a higher floor is refused, naming both files, both floors and the line.
Exit status 1 when anything was refused.
"""

import json
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
HEADER_SUFFIXES = ('.h', '.hpp', '.hh', '.hxx', '.inl')
SOURCE_SUFFIXES = HEADER_SUFFIXES + ('.c', '.cc', '.cpp', '.cxx')
FLOORED_FOLDERS = ('src', 'include')
UNFLOORED_PARTS = {'tests', 'resources', 'crash'}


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


def includes_of(path, path_dirs):
    """Each #include of the file that resolves to a file of the tree: (line number, the header as
    written, the file found). Headers of outside libraries and the system are passed over."""
    with open(path, encoding='utf-8', errors='replace') as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            found = resolve(match.group(2), match.group(1) == '"', path, path_dirs)
            if found:
                yield number, match.group(2), found


def check(manifest):
    root = os.path.normpath(manifest['root'])
    owners = Owners(manifest['libraries'])
    refusals = []
    for target in manifest['targets']:
        allowed = set(target['allowed'].split())
        name = target['name']
        path_dirs = [os.path.normpath(d) for d in split(target['include'])]
        for path in files_of(target, root):
            for number, header, found in includes_of(path, path_dirs):
                owner = owners.of(found)
                if owner is None or owner == name or owner in allowed:
                    continue
                refusals.append(
                    '%s:%d: %s includes "%s", a header of %s. The layering table '
                    '(cmake/Stratavo.cmake) lets %s take headers of: %s' %
                    (os.path.relpath(path, root), number, target['who'], header, owner,
                     name, ' '.join(sorted(allowed)) or 'nothing of ours'))
    return sorted(set(refusals))


def pattern_regex(pattern):
    """A floor pattern as a regular expression over a path relative to the library's folder."""
    if pattern.endswith('/'):
        return re.compile(re.escape(pattern) + '.*$')
    parts = []
    for char in pattern:
        if char == '*':
            parts.append('[^/]*')
        elif char == '?':
            parts.append('[^/]')
        else:
            parts.append(re.escape(char))
    return re.compile(''.join(parts) + '$')


class Floors:
    """The floors of one library: which floor places a file of it."""

    def __init__(self, entry):
        self.library = entry['library']
        self.dir = os.path.normpath(entry['dir'])
        self.names = {}
        self.patterns = []
        for floor in entry['floors']:
            number = int(floor['floor'])
            self.names[number] = floor['name']
            for pattern in floor['patterns']:
                self.patterns.append((len(pattern), pattern_regex(pattern), number))

    def label(self, number):
        return '%s (%d)' % (self.names[number], number)

    def place(self, path):
        """(floor, None) for a file of the library's floors; (None, why) for a file the floors
        place nowhere or twice; (None, None) for a file outside the floored folders."""
        rel = os.path.relpath(path, self.dir).replace(os.sep, '/')
        parts = rel.split('/')
        if rel.startswith('../') or parts[0] not in FLOORED_FOLDERS:
            return None, None
        if UNFLOORED_PARTS.intersection(parts[:-1]):
            return None, None
        best = None
        floors = set()
        for length, regex, number in self.patterns:
            if not regex.match(rel):
                continue
            if best is None or length > best:
                best = length
                floors = {number}
            elif length == best:
                floors.add(number)
        if not floors:
            return None, 'on no floor of %s' % self.library
        if len(floors) > 1:
            return None, 'on two floors of %s at once: %s' % (
                self.library, ', '.join(self.label(n) for n in sorted(floors)))
        return floors.pop(), None

    def files(self):
        found = []
        for folder in FLOORED_FOLDERS:
            for dirpath, dirnames, filenames in os.walk(os.path.join(self.dir, folder)):
                dirnames[:] = sorted(d for d in dirnames if d not in UNFLOORED_PARTS)
                for name in sorted(filenames):
                    if name.endswith(SOURCE_SUFFIXES):
                        found.append(os.path.join(dirpath, name))
        return found


def include_path_of(manifest, library):
    for target in manifest['targets']:
        if target['name'] == library:
            return [os.path.normpath(d) for d in split(target['include'])]
    return []


def check_floors(manifest):
    root = os.path.normpath(manifest['root'])
    refusals = []
    for entry in manifest.get('floors', []):
        floors = Floors(entry)
        path_dirs = include_path_of(manifest, floors.library)
        for path in floors.files():
            floor, why = floors.place(path)
            rel = os.path.relpath(path, root)
            if why:
                refusals.append('%s: %s (cmake/Stratavo.cmake, sv_sublayer)' % (rel, why))
            if floor is None:
                continue
            for number, header, found in includes_of(path, path_dirs):
                to_floor, _ = floors.place(found)
                if to_floor is None or to_floor <= floor:
                    continue
                refusals.append(
                    '%s:%d: includes %s (%s), on floor %s, from floor %s of %s' %
                    (rel, number, header, os.path.relpath(found, root),
                     floors.label(to_floor), floors.label(floor), floors.library))
    return refusals


def main():
    if len(sys.argv) != 2:
        sys.stderr.write('usage: IncludeCheck.py <build folder>/LayeringIncludes.json\n')
        return 2
    with open(sys.argv[1], encoding='utf-8') as f:
        manifest = json.load(f)
    refusals = check(manifest)
    floor_refusals = check_floors(manifest)
    for refusal in refusals + floor_refusals:
        print(refusal)
    if refusals:
        print('%d include(s) outside the layering table' % len(refusals))
    if floor_refusals:
        print('%d file(s) or include(s) against the floors of a library' % len(floor_refusals))
    if refusals or floor_refusals:
        return 1
    print('every include of %d targets within the layering table, and of %d libraries\' files '
          'within their floors' % (len(manifest['targets']), len(manifest.get('floors', []))))
    return 0


if __name__ == '__main__':
    sys.exit(main())
