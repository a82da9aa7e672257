#!/usr/bin/env bash
# Lists every temporary that g++ 12 destroys twice: an aggregate made by braces (a closure with
# captures, `Options{path}`, `{.danger = true}`, a default argument `= {}` of such a type) anywhere
# in a full expression that holds a co_await. Each text, list or shared pointer it holds loses one
# reference more than it took, and its last owner frees it while another still holds it. Name the
# temporary in a local before the statement. scripts/check-coroutine-lambdas.py finds the shapes it
# can read from the text; this asks clang's syntax tree, which also sees default arguments and
# types declared elsewhere. A developer's check (it parses each source once, minutes on a few
# cores), run beside scripts/test-sanitized.sh; not part of the suite.
#
# Usage: [JOBS=N] scripts/check-await-temporaries.sh [BUILD_DIR] [file ...]
#   BUILD_DIR holds compile_commands.json (default: build); files default to every source of it
#   that awaits. Needs clang-query (Debian package clang-tools-14). Exits 1 when it lists any.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
command -v clang-query >/dev/null || { echo "clang-query is missing: apt-get install clang-tools-14" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "$build/compile_commands.json is missing: configure $build first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# clang 14 lacks the builtin libstdc++ 12 builds std::source_location on: a stand-in of the same shape.
cat > "$work/source_location.h" <<'H'
#pragma once
#include <version>
#if !__has_builtin(__builtin_source_location)
namespace std {
struct source_location {
    static constexpr source_location current() noexcept { return {}; }
    constexpr unsigned line() const noexcept { return 0; }
    constexpr unsigned column() const noexcept { return 0; }
    constexpr const char *file_name() const noexcept { return ""; }
    constexpr const char *function_name() const noexcept { return ""; }
};
}
#endif
H

# The build's own commands, for clang: the precompiled header's text instead of g++'s image of it,
# and g++'s own flags left out.
python3 - "$build/compile_commands.json" "$work/compile_commands.json" "$work/files" "$work" "$@" <<'PY'
import json, os, shlex, shutil, sys
src, dst, listing, work, wanted = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], set(sys.argv[5:])
out, files, headers = [], [], {}
for e in json.load(open(src)):
    args = shlex.split(e['command']) if 'command' in e else list(e['arguments'])
    kept, i = ['clang++', '-include', os.path.join(work, 'source_location.h')], 1
    while i < len(args):
        a = args[i]
        if a == '-include' and i + 1 < len(args) and 'cmake_pch' in args[i + 1]:
            pch = args[i + 1]
            if pch not in headers:
                headers[pch] = os.path.join(work, 'pch%d.h' % len(headers))
                shutil.copyfile(pch, headers[pch])
            kept += ['-include', headers[pch]]
            i += 2
            continue
        if not (a.startswith('-W') or a.startswith('-fno-reorder-blocks') or a.startswith('-fsanitize')):
            kept.append(a)
        i += 1
    kept.append('-Wno-everything')
    e = {'directory': e['directory'], 'file': e['file'], 'command': ' '.join(shlex.quote(a) for a in kept)}
    out.append(e)
    if wanted:
        if any(e['file'].endswith(w) for w in wanted):
            files.append(e['file'])
    elif 'co_await' in open(e['file'], encoding='utf-8', errors='replace').read():
        files.append(e['file'])
json.dump(out, open(dst, 'w'))
open(listing, 'w').write(''.join(f + '\n' for f in sorted(set(files))))
PY

# A temporary bound for destruction whose value braces made, or a call whose default argument
# makes one, in a full expression of the same function as a co_await in it (a coroutine lambda's
# own awaits belong to the lambda).
cat > "$work/query" <<'Q'
set output diag
set bind-root false
set print-matcher false
match exprWithCleanups(forFunction(functionDecl().bind("fn")), hasDescendant(coawaitExpr(forFunction(equalsBoundNode("fn")))), forEachDescendant(cxxBindTemporaryExpr(anyOf(has(initListExpr()), has(lambdaExpr())), forFunction(equalsBoundNode("fn"))).bind("temporary")))
match exprWithCleanups(forFunction(functionDecl().bind("fn")), hasDescendant(coawaitExpr(forFunction(equalsBoundNode("fn")))), forEachDescendant(callExpr(hasAnyArgument(cxxDefaultArgExpr(hasDescendant(cxxBindTemporaryExpr(has(initListExpr()))))), forFunction(equalsBoundNode("fn"))).bind("defaulted")))
Q
mkdir -p "$work/out"
count=$(wc -l < "$work/files")
echo "reading $count sources" >&2
xargs -a "$work/files" -P "${JOBS:-$(nproc)}" -I{} sh -c \
    'clang-query -p "$1" -f "$1/query" "$2" > "$1/out/$(printf %s "$2" | md5sum | cut -c1-16)" 2>&1 || true' \
    _ "$work" {}
# "temporary"/"defaulted" notes give the place; the line after is the source text.
found=$(cat "$work/out"/* | grep -E '"(temporary|defaulted)" binds here' | sed -E 's|^([^:]*:[0-9]+):[0-9]+: note: "(.*)" binds here|\1 \2|' \
    | sed "s|^$PWD/||" | sort -u || true)
failed=$( (grep -l -E '^Error while processing|fatal error' "$work/out"/* 2>/dev/null || true) | wc -l)
if [ "$failed" -gt 0 ]; then
    echo "clang could not read $failed of the sources; their output:" >&2
    grep -h -E '^Error while processing|fatal error' "$work/out"/* | head -20 >&2
fi
if [ -n "$found" ]; then
    printf '%s\n' "$found"
    echo "$(printf '%s\n' "$found" | wc -l) temporaries of awaiting statements are destroyed twice by g++ 12: name each in a local first." >&2
    exit 1
fi
[ "$failed" -eq 0 ] || exit 2
echo "no aggregate temporary in an awaiting statement" >&2
