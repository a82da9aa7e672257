#!/usr/bin/env python3
"""Fails when a source file uses a type whose header it does not include (directly or through
the headers it includes).

The test build compiles sources in unity batches, where a file also sees what the files before it
included; the optimised build compiles each file alone and stops at such a file. Compiling every
file alone as well would cost as much again as the build, so this check reads the files instead:
for every type named in a source or header that is declared at namespace scope in exactly the
headers of this project, or is a Qt class with a header of its own, one of the headers that
declare it must be reached from the file's own includes or from the precompiled header, which
every build puts in front of each file. A type a file declares itself, and a type that is only
forward-declared where it is reached, count as declared.

A class in a header that owns a std::unique_ptr of a type the header only declares must declare
its destructor there and define it where that type is whole: the destructor it gets otherwise is
made in every file that destroys it, and stops the optimised build in one that lacks the type.

Usage: python3 scripts/check-includes.py [--root DIR] [file ...]   (default: every source, test, benchmark and
header of the packages). Prints one line per missing include and exits 1 when there is one.
"""
import os
import re
import sys
from functools import lru_cache

# --root DIR checks another tree (the check's own test plants files in one).
if len(sys.argv) > 2 and sys.argv[1] == '--root':
    ROOT = os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
else:
    ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QT_ROOT = '/usr/include/x86_64-linux-gnu/qt6'
SKIP_DIRS = {'.git', '.deps', 'node_modules'}

INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*([<"])([^>"]+)[>"]', re.M)
TOKEN_RE = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*(?:.|\n)*?\*/'
                      r'|[A-Za-z_][A-Za-z0-9_]*|::|->|&&|[{}();<>,=:.*&]')
RAW_STRING_RE = re.compile(r'R"([^(\s]*)\((?:.|\n)*?\)\1"')
DIRECTIVE_RE = re.compile(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', re.M)
DECL_KEYWORDS = {'class', 'struct', 'union', 'enum'}


def is_build_dir(path):
    name = os.path.basename(path)
    return name.startswith('build') or os.path.exists(os.path.join(path, 'CMakeCache.txt'))


def packages():
    out = []
    for name in sorted(os.listdir(ROOT)):
        path = os.path.join(ROOT, name)
        if os.path.isdir(path) and os.path.exists(os.path.join(path, 'CMakeLists.txt')) and not is_build_dir(path):
            out.append(name)
    return out


def project_files():
    for pkg in packages():
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, pkg)):
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not is_build_dir(os.path.join(dirpath, d))]
            for f in filenames:
                if f.endswith(('.cpp', '.h', '.hpp')):
                    yield os.path.join(dirpath, f)


@lru_cache(maxsize=None)
def read(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            return f.read()
    except OSError:
        return ''


@lru_cache(maxsize=None)
def code_of(path):
    """The text with raw strings emptied and preprocessor lines (macros among them) left out."""
    text = RAW_STRING_RE.sub('""', read(path))
    return DIRECTIVE_RE.sub(' ', text)


def include_dirs_for(path):
    """Where a file's includes are looked for: its folder, its package's src/ and tests/ (as the
    test targets add them), every package's public include/ and testsupport's include folders."""
    rel = os.path.relpath(path, ROOT)
    pkg = rel.split(os.sep)[0]
    dirs = [os.path.dirname(path), os.path.join(ROOT, pkg, 'src'), os.path.join(ROOT, pkg, 'tests')]
    dirs += PUBLIC_DIRS
    return dirs


def find_public_dirs():
    out = []
    for pkg in packages():
        for dirpath, dirnames, _ in os.walk(os.path.join(ROOT, pkg)):
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not is_build_dir(os.path.join(dirpath, d))]
            if os.path.basename(dirpath) == 'include':
                out.append(dirpath)
                dirnames[:] = []
    return out


PUBLIC_DIRS = find_public_dirs()
QT_DIRS = [QT_ROOT] + sorted(os.path.join(QT_ROOT, d) for d in os.listdir(QT_ROOT)
                             if os.path.isdir(os.path.join(QT_ROOT, d))) if os.path.isdir(QT_ROOT) else []
# Libraries whose headers bring Qt's (QCoro's awaiters include the classes they await).
OTHER_DIRS = [d for d in ('/usr/include/qcoro6', '/usr/include/qcoro6/qcoro', '/usr/include/qcoro6/QCoro')
              if os.path.isdir(d)]
OUTSIDE = (QT_ROOT, '/usr/include/qcoro6')


def resolve(kind, name, including):
    """The file an include names, or None for one outside the project and Qt (or generated)."""
    if including.startswith(OUTSIDE):
        here = os.path.join(os.path.dirname(including), name)
        if os.path.isfile(here):
            return os.path.normpath(here)
        for d in QT_DIRS + OTHER_DIRS:
            p = os.path.join(d, name)
            if os.path.isfile(p):
                return os.path.normpath(p)
        return None
    if kind == '"' or not name.startswith('Q'):
        for d in include_dirs_for(including):
            p = os.path.join(d, name)
            if os.path.isfile(p):
                return os.path.normpath(p)
    for d in QT_DIRS + OTHER_DIRS:
        p = os.path.join(d, name)
        if os.path.isfile(p):
            return os.path.normpath(p)
    return None


@lru_cache(maxsize=None)
def direct_includes(path):
    out = []
    for m in INCLUDE_RE.finditer(read(path)):
        target = resolve(m.group(1), m.group(2), path)
        if target:
            out.append(target)
    return tuple(out)


@lru_cache(maxsize=None)
def closure(path):
    seen = set()
    stack = [path]
    while stack:
        p = stack.pop()
        if p in seen:
            continue
        seen.add(p)
        stack.extend(direct_includes(p))
    return frozenset(seen)


def pch_roots(path):
    """The headers the shared precompiled header puts in front of every file."""
    text = read(os.path.join(ROOT, 'cmake', 'Zorv.cmake'))
    m = re.search(r'set\(ZORV_PCH_HEADERS(.*?)\)', text, re.S)
    names = re.findall(r'<([^>]+)>', m.group(1)) if m else []
    rel = os.path.relpath(path, ROOT).split(os.sep)
    if 'tests' in rel or 'bench' in rel:
        names.append('gtest/gtest.h')
    roots = set()
    for n in names:
        for d in QT_DIRS:
            p = os.path.join(d, n)
            if os.path.isfile(p):
                roots.add(os.path.normpath(p))
                break
    return roots


@lru_cache(maxsize=None)
def tokens(path):
    """Names and punctuation; strings, characters and comments left out."""
    return tuple(t for t in TOKEN_RE.findall(code_of(path)) if t[0] not in '"\'' and not t.startswith(('//', '/*')))


@lru_cache(maxsize=None)
def declarations(path):
    """(defined, forward-declared): the type names this file declares at namespace scope, and
    every type name it declares at all (nested types and forward declarations included)."""
    toks = tokens(path)
    defined, named = set(), set()
    scopes = []  # True for a namespace scope
    pending = None  # what the next '{' opens
    i = 0
    n = len(toks)
    while i < n:
        t = toks[i]
        if t == 'namespace':
            pending = 'namespace'
        elif t in DECL_KEYWORDS and i + 1 < n:
            j = i + 1
            if toks[j] in ('class', 'struct'):  # enum class / enum struct
                j += 1
            while j < n and toks[j] in ('alignas', 'final', '__attribute__') or (j < n and re.match(r'^[A-Z_]+_EXPORT$', toks[j])):
                j += 1
            if j < n and re.match(r'^[A-Za-z_]\w*$', toks[j]):
                name = toks[j]
                k = j + 1
                while k < n and toks[k] == '::' and k + 1 < n:  # class Outer::Inner
                    name = toks[k + 1]
                    k += 2
                named.add(name)
                nxt = toks[k] if k < n else ''
                if nxt in ('{', ':', 'final') and all(scopes) and (i == 0 or toks[i - 1] not in ('(', ',', '<', 'friend')):
                    defined.add(name)
                if t == 'enum':
                    # the enumerators are names of the scope around the enum
                    while k < n and toks[k] not in ('{', ';'):
                        k += 1
                    if k < n and toks[k] == '{':
                        expect = True
                        depth = 0
                        for u in toks[k + 1:]:
                            if u == '}' and depth == 0:
                                break
                            depth += u in '({'
                            depth -= u in ')}'
                            if depth == 0 and u == ',':
                                expect = True
                            elif expect and re.match(r'^[A-Za-z_]\w*$', u):
                                named.add(u)
                                expect = False
                if nxt in ('{', ':', 'final'):
                    pending = 'type'
        elif t == 'typename' and i + 2 < n and re.match(r'^[A-Za-z_]\w*$', toks[i + 1]) and toks[i + 2] in ('>', ',', '='):
            named.add(toks[i + 1])  # a template parameter
        elif t == 'using' and i + 2 < n and toks[i + 2] == '=' and re.match(r'^[A-Za-z_]\w*$', toks[i + 1]):
            named.add(toks[i + 1])
            if all(scopes):
                defined.add(toks[i + 1])
        elif t == 'typedef':
            j = i + 1
            depth = 0
            while j < n and not (toks[j] == ';' and depth == 0):
                depth += toks[j] in '({<'
                depth -= toks[j] in ')}>'
                j += 1
            if j - 1 > i and re.match(r'^[A-Za-z_]\w*$', toks[j - 1]):
                named.add(toks[j - 1])
                if all(scopes):
                    defined.add(toks[j - 1])
        elif t == '{':
            scopes.append(pending == 'namespace')
            pending = None
        elif t == '}':
            if scopes:
                scopes.pop()
        elif t == ';':
            pending = None
        i += 1
    return frozenset(defined), frozenset(named)


def package_order():
    text = read(os.path.join(ROOT, 'CMakeLists.txt'))
    m = re.search(r'set\(ZORV_PACKAGES(.*?)\)', text, re.S)
    return m.group(1).split() if m else packages()


ORDER = package_order()


def package_of(path):
    return os.path.relpath(path, ROOT).split(os.sep)[0]


def may_include(path, header):
    """Whether the file could include the header: its own package's, or a public one of a
    package before it (the test helpers' for tests and benchmarks)."""
    own, other = package_of(path), package_of(header)
    if own == other:
        return True
    if os.sep + 'include' + os.sep not in header:
        return False
    rel = os.path.relpath(path, ROOT).split(os.sep)
    if other == 'testsupport':
        return 'tests' in rel or 'bench' in rel or own == 'testsupport'
    if own not in ORDER or other not in ORDER:
        return True
    return ORDER.index(other) < ORDER.index(own)


def build_index(files):
    """Type name -> the project headers that declare it at namespace scope."""
    index = {}
    for p in files:
        if p.endswith(('.h', '.hpp')):
            for name in declarations(p)[0]:
                index.setdefault(name, set()).add(p)
    return index


def qt_index():
    """Qt class -> its header, from Qt's headers named after their classes (QtCore/QTimer)."""
    index = {}
    for d in QT_DIRS[1:]:
        for name in os.listdir(d):
            if not re.match(r'^Q[A-Z]\w*$', name):
                continue
            m = re.search(r'#include\s+"([^"]+)"', read(os.path.join(d, name)))
            if m:
                target = os.path.normpath(os.path.join(d, m.group(1)))
                if os.path.isfile(target):
                    index[name] = target
    return index


CLASS_HEAD_RE = re.compile(r'\b(?:class|struct)\s+(?:alignas\s*\([^)]*\)\s*)?(?:[A-Z_]+_EXPORT\s+)?'
                           r'([A-Za-z_][\w:]*)\s*(?:final\s*)?(?::(?!:)[^;{]*)?\{')
# A member (not a function's result): std::unique_ptr<T> name; / = ...; / {...}; / [n];
OWNED_RE = re.compile(r'\bunique_ptr\s*<\s*(?:const\s+)?([A-Za-z_][\w:]*)\s*>\s*[A-Za-z_]\w*\s*(?:;|\{|=|\[)')
TEMPLATE_HEAD_RE = re.compile(r'template\s*<([^<>]*(?:<[^<>]*>[^<>]*)*)>\s*$')


def plain_code(path):
    """The code without comments and strings, its length and places kept."""
    def blank(m):
        return re.sub(r'[^\n]', ' ', m.group(0))
    return re.sub(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*(?:.|\n)*?\*/', blank, code_of(path))


def owners_of_declared_types(path, defined_here):
    """(class, type) for each class of the header that owns a unique_ptr of a type it reaches only
    as a declaration yet declares no destructor (or defines it in the header)."""
    text = plain_code(path)
    out = []
    for m in CLASS_HEAD_RE.finditer(text):
        name = m.group(1).split('::')[-1]
        start = m.end() - 1
        depth, end = 0, len(text)
        for j in range(start, len(text)):
            if text[j] == '{':
                depth += 1
            elif text[j] == '}':
                depth -= 1
                if depth == 0:
                    end = j
                    break
        body = text[start:end]
        head = TEMPLATE_HEAD_RE.search(text[max(0, m.start() - 300):m.start()])
        params = set(re.findall(r'\b(?:class|typename)\s+([A-Za-z_]\w*)', head.group(1))) if head else set()
        owned = []
        for u in OWNED_RE.finditer(body):
            if body.count('{', 0, u.start()) - body.count('}', 0, u.start()) != 1:
                continue  # inside a function or a nested class
            t = u.group(1).split('::')[-1]
            if t in defined_here or t in params or t in owned:
                continue
            if re.search(r'\b(?:class|struct)\s+' + t + r'\s*(?:final\s*)?(?::(?!:)[^;{]*)?\{', body):
                continue  # a nested type defined here
            owned.append(t)
        if not owned:
            continue
        d = re.search(r'~\s*' + name + r'\s*\(\s*\)[\s\w]*(;|=|\{)', body)
        if d and d.group(1) == ';':
            continue
        out.extend((name, t) for t in owned)
    return out


def main(argv):
    every = sorted(set(project_files()))
    targets = [os.path.abspath(a) for a in argv] if argv else every
    index = build_index(every)
    namespaces = set()  # the project's own: a name qualified by Qt's or std's is theirs
    for p in every:
        toks = tokens(p)
        namespaces |= {toks[i + 1] for i, t in enumerate(toks[:-1]) if t == 'namespace'}
    namespaces -= set(index) | {'std', 'Qt'}
    qt = qt_index()
    problems = []
    owner_problems = []
    for path in targets:
        reach = set(closure(path))
        for root in pch_roots(path):
            reach |= closure(root)
        own_defined, own_named = declarations(path)
        named_here = set(own_named)  # declared in some way where the file reaches
        defined_here = set()  # declared whole (a type or an alias) where the file reaches
        for p in reach:
            if p == path:
                continue
            defined, named = declarations(p)
            defined_here |= defined
            named_here |= named
        toks = tokens(path)
        used = set()
        qualified, unqualified = set(), set()
        as_value = set()  # used otherwise than as a pointer or a reference
        for i, t in enumerate(toks):
            # a name after '.' or '->', or after '::' of a class, belongs to what is before it
            if i and toks[i - 1] in ('.', '->'):
                continue
            if i and toks[i - 1] == '::' and (i < 2 or toks[i - 2] not in namespaces):
                continue
            # TEST(Suite, Name) and the name of TEST_F(Fixture, Name) are no types
            if i >= 2 and toks[i - 1] == '(' and toks[i - 2] == 'TEST':
                continue
            if i >= 4 and toks[i - 1] == ',' and toks[i - 3] == '(' and toks[i - 4] in ('TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST'):
                continue
            used.add(t)
            if i and toks[i - 1] == '::':
                qualified.add(t)
            else:
                unqualified.add(t)
            after = toks[i + 1] if i + 1 < len(toks) else ''
            if after not in ('*', '&', '&&') and not (i and toks[i - 1] in DECL_KEYWORDS and after == ';'):
                as_value.add(t)
        qualified_only = qualified - unqualified
        for name in sorted(used):
            if name in own_defined or name in own_named:
                continue
            headers = {h for h in index.get(name, ()) if may_include(path, h)}
            if headers:
                if path in headers or reach & headers or name in named_here:
                    continue
                problems.append((path, name, min(headers)))
                continue
            header = qt.get(name) if name not in qualified_only else None
            if not header or header in reach or name in defined_here:
                continue
            # a class used only through pointers and references needs no more than a declaration
            if name not in as_value and name in named_here:
                continue
            problems.append((path, name, header))
        if path.endswith(('.h', '.hpp')):
            whole = set(own_defined) | defined_here
            for owner, owned in owners_of_declared_types(path, whole):
                owner_problems.append((path, owner, owned))
    for path, name, header in problems:
        rel = os.path.relpath(path, ROOT)
        shown = os.path.relpath(header, ROOT) if header.startswith(ROOT) else '<' + os.path.basename(os.path.dirname(header)) + '/' + name + '>'
        print(f'{rel}: uses {name} without including {shown}')
    for path, owner, owned in owner_problems:
        rel = os.path.relpath(path, ROOT)
        print(f'{rel}: {owner} owns a std::unique_ptr<{owned}> of a type it only declares and declares no destructor '
              'to define where that type is whole')
    if problems:
        print(f'{len(problems)} missing includes: every file must include what it uses '
              '(the optimised build compiles each file alone).', file=sys.stderr)
    if owner_problems:
        print(f'{len(owner_problems)} destructors made where a type is incomplete '
              '(the optimised build compiles each file alone).', file=sys.stderr)
    return 1 if problems or owner_problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
