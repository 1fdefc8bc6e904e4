#!/usr/bin/env python3
"""Cases of OdrCheck.py: pairs of files that define the same qualified class, and pairs that only
look as if they did.

    OdrCheckTest.py

Exit status 1, naming the case, when the check answers a case wrongly.
"""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'OdrCheck.py')

# (name, first file, second file, the class reported or None)
CASES = [
    ('two exported interfaces',
     'namespace orv {\nclass LIB_EXPORT IThing {\npublic:\n    virtual ~IThing();\n};\n}\n',
     'namespace orv {\nclass IThing {\n    virtual void f() = 0;\n};\n} // namespace orv\n',
     'orv::IThing'),
    ('a struct against a class with bases, final',
     'namespace orv { namespace api {\nstruct Record { int a; };\n}}\n',
     'namespace orv::api {\nclass OTHER_EXPORT Record final : public Base<int>, private X {};\n}\n',
     'orv::api::Record'),
    ('a class template against a class',
     'namespace orv {\ntemplate <class T, int N = sizeof(T)> class Box { T t; };\n}\n',
     'namespace orv {\nclass Box {};\n}\n',
     'orv::Box'),
    ('a source file\'s class against a header\'s',
     '#pragma once\nnamespace orv {\nclass Pipeline : public Feature {\n};\n}\n',
     'namespace orv {\nnamespace {\nvoid f() {}\n}\n// runs the encoder\n'
     'struct Pipeline {\n    ~Pipeline() { stop(); }\n};\n}\n',
     'orv::Pipeline'),
    ('same name in other namespaces',
     'namespace orv {\nclass Layer {};\n}\n',
     'namespace fdo {\nclass Layer {};\n}\nnamespace orv { namespace api {\nclass Layer {};\n}}\n',
     None),
    ('a class in an unnamed namespace',
     'namespace orv {\nclass Helper {};\n}\n',
     'namespace orv {\nnamespace {\nclass Helper { int x; };\n}\n}\n',
     None),
    ('forward declarations, a specialisation and a member defined outside its class',
     'namespace orv {\ntemplate <class T> struct Traits {};\nclass Registry {\n'
     '    class Impl;\n};\n}\n',
     'namespace orv {\nclass Registry;\ntemplate <> struct Traits<int> { };\n'
     'class Registry::Impl {};\n}\n',
     None),
    ('classes inside functions, classes and comments or literals',
     'namespace orv {\nclass Outer {\n    struct Node {};\n};\n}\n',
     'namespace orv {\nvoid f() {\n    struct Outer {};\n    struct Node {};\n}\n'
     '// class Outer {};\nconst char* s = "class Outer { }";\nchar c = \'{\';\n'
     'const char* r = R"x(struct Outer { })x";\n'
     '#define DECLARE(X) class X {}\n}\n',
     None),
    ('an enum of a name also used by a class elsewhere',
     'namespace orv {\nenum class Mode { A, B };\n}\n',
     'namespace orv {\nstruct Holder { enum Mode { C }; };\nclass Mode2 {};\n}\n',
     None),
]


def run_case(folder, name, first, second, reported):
    paths = []
    for index, text in enumerate((first, second)):
        path = os.path.join(folder, 'file%d.h' % index)
        with open(path, 'w') as f:
            f.write(text)
        paths.append(path)
    result = subprocess.run([sys.executable, CHECK, folder] + paths, capture_output=True, text=True)
    out = result.stdout + result.stderr
    if reported is None:
        if result.returncode != 0:
            return 'reported a class: %s' % out.strip()
        return None
    if result.returncode != 1 or ('class %s is also defined' % reported) not in out:
        return 'did not report %s (exit %d): %s' % (reported, result.returncode, out.strip())
    return None


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, first, second, reported in CASES:
            problem = run_case(folder, name, first, second, reported)
            if problem:
                print('%s: %s' % (name, problem))
                failures += 1
    print('%d of %d cases answered rightly' % (len(CASES) - failures, len(CASES)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
