#!/usr/bin/env python3
"""Fails when an include of the App library (zorvline/src) goes against its layers.

The App's folders, lowest first:
  core/      configuration, routes, navigation, utilities, spaces, events, files, version, logs, caches
  kit/       the App's own widgets and theme, shared by screens
  parts/     editor hosts, media and the file picker, used by several features
  features/<feature>/service|ui|desktop|mobile   one tree per feature
  shell/     start-up, lifecycle, the main window and the phone's main page
  debug/     screenshot scenes, galleries and debug pages (reached in screenshot mode only)
A file may include files of its own layer and of the layers below it, with these rules inside
features/:
  - a feature's service/ holds no UI: it includes core/ and services (its own and other features')
  - a feature's ui/ (the widgets its desktop and phone screens share) includes neither screens
  - a feature's desktop/ and mobile/ do not include each other
  - a feature reaches another feature only through that feature's service/
  - parts/ may include features' service/ (an editor host loads and stores what it shows)
Every file of zorvline/src lies in one of these folders.

Today's exceptions are pairs of files in an allowlist (scripts/app-layers-allowlist.txt, one
"INCLUDING -> INCLUDED" pair of zorvline/src paths a line). The list may only shrink: the check
fails on an include against the layers that is not listed, and on a listed pair that no longer
is one (mended or gone), so that the line is taken out.

Usage: python3 scripts/check-app-layers.py [--root DIR] [--list]
  --root DIR  checks another tree (the check's own test plants files in one)
  --list      prints every pair against the layers in the allowlist's form, and exits 0
"""
import os
import re
import sys

LAYERS = ['core', 'kit', 'parts', 'features', 'shell', 'debug']
RANK = {name: i for i, name in enumerate(LAYERS)}
SIDES = ['service', 'ui', 'desktop', 'mobile']
INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
ALLOWLIST = os.path.join('scripts', 'app-layers-allowlist.txt')


def place(rel):
    """(layer, feature, side) of a path under zorvline/src, or None when it is in no layer."""
    parts = rel.split('/')
    if parts[0] not in RANK or len(parts) < 2:
        return None
    if parts[0] != 'features':
        return parts[0], None, None
    if len(parts) < 4 or parts[2] not in SIDES:
        return None
    return 'features', parts[1], parts[2]


def rule_broken(a, b):
    """Why file a may not include file b (both placed), or None."""
    la, fa, sa = a
    lb, fb, sb = b
    if la == 'features' and lb == 'features':
        if fa != fb:
            if sb != 'service':
                return f'reaches the feature {fb} other than through its service/'
            return None
        if sa == 'service' and sb != 'service':
            return 'a service includes UI'
        if sa == 'ui' and sb in ('desktop', 'mobile'):
            return f'the shared ui/ includes {sb}/ screens'
        if {sa, sb} == {'desktop', 'mobile'}:
            return 'desktop/ and mobile/ include each other'
        return None
    if la == 'features' and sa == 'service' and lb in ('kit', 'parts'):
        return 'a service includes UI'
    if la == 'parts' and lb == 'features' and sb == 'service':
        return None
    if RANK[lb] > RANK[la]:
        order = ' < '.join(LAYERS)
        return f'{la}/ includes {lb}/ against the order {order}'
    return None


def app_files(src):
    out = []
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for f in sorted(filenames):
            out.append(os.path.relpath(os.path.join(dirpath, f), src).replace(os.sep, '/'))
    return out


def resolve(src, rel, name, files):
    """The App file that `#include "name"` in App file rel reaches, or None (another package's)."""
    here = os.path.normpath(os.path.join(os.path.dirname(rel), name)).replace(os.sep, '/')
    if here in files:
        return here
    if os.path.isfile(os.path.join(src, os.path.dirname(rel), name)):
        return None
    root_rel = os.path.normpath(name).replace(os.sep, '/')
    return root_rel if root_rel in files else None


def read_allowlist(path):
    pairs = {}
    if not os.path.exists(path):
        return pairs
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            text = line.split('#', 1)[0].strip()
            if not text:
                continue
            m = re.match(r'^(\S+)\s+->\s+(\S+)$', text)
            if not m:
                raise SystemExit(f'{path}:{n}: expected "INCLUDING -> INCLUDED", got {text!r}')
            pairs[(m.group(1), m.group(2))] = n
    return pairs


def main(argv):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    listing = False
    while argv:
        if argv[0] == '--root' and len(argv) > 1:
            root = os.path.abspath(argv[1])
            argv = argv[2:]
        elif argv[0] == '--list':
            listing = True
            argv = argv[1:]
        else:
            print(__doc__, file=sys.stderr)
            return 2
    src = os.path.join(root, 'zorvline', 'src')
    files = app_files(src)
    known = set(files)
    misplaced = [f for f in files if place(f) is None]
    broken = {}  # (a, b) -> reason
    for rel in files:
        a = place(rel)
        if a is None:
            continue
        with open(os.path.join(src, rel), encoding='utf-8', errors='replace') as f:
            text = f.read()
        for m in INCLUDE_RE.finditer(text):
            target = resolve(src, rel, m.group(1), known)
            if target is None or target == rel:
                continue
            b = place(target)
            if b is None:
                continue
            why = rule_broken(a, b)
            if why:
                broken[(rel, target)] = why
    if listing:
        for (a, b) in sorted(broken):
            print(f'{a} -> {b}')
        return 0
    allow_path = os.path.join(root, ALLOWLIST)
    allowed = read_allowlist(allow_path)
    new = sorted(p for p in broken if p not in allowed)
    stale = sorted(p for p in allowed if p not in broken)
    for f in misplaced:
        print(f'zorvline/src/{f}: in no layer folder ({", ".join(l + "/" for l in LAYERS)}; '
              f'features/<feature>/{"|".join(SIDES)}/)')
    for a, b in new:
        print(f'zorvline/src/{a} includes {b}: {broken[(a, b)]}')
    for a, b in stale:
        print(f'{ALLOWLIST}:{allowed[(a, b)]}: "{a} -> {b}" is no longer an include against the '
              'layers: take the line out (the list only shrinks)')
    if misplaced or new or stale:
        if new:
            print(f'{len(new)} includes against the App\'s layers (README, "Layout"): include '
                  'through a lower layer or a feature\'s service/ instead; the allowlist holds '
                  'only the exceptions that were there when the layers were drawn, and takes no new ones.',
                  file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
