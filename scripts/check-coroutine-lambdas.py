#!/usr/bin/env python3
"""Fails on a coroutine lambda whose closure can end before its coroutine.

A coroutine lambda reads its captures through the closure object, which is not part of the
coroutine's frame. Two shapes leave the coroutine running on a closure that is gone:
- a capturing lambda called where it is written, `[&]() -> QCoro::Task<> {...}()`: the closure
  is a temporary that dies at the end of the statement, while the task may go on;
- a capturing lambda written inside a loop's body whose task is kept past the turn of the loop
  (`tasks.push_back(step())`, `fireAndForget(step())`): the closure dies with the turn.
Optimised builds reuse that memory at once, so such a coroutine reads what came next. Hand the
lambda itself to `fireAndForget`, `test::run` or `test::spawnTask`, which keep it, or write it
where it outlives its tasks and pass what changes as parameters, which live in the frame.

It also fails on any lambda that captures by value written inside a `co_await` expression
(`co_await showDialog(w, [fields] {...})`): g++ 12 destroys such a temporary closure twice, so
each text, list or shared pointer it captured loses one reference more than it took, and its
last owner frees it while another still holds it. Name the lambda (or the std::function made
from it) in a local first and pass that. The same holds for every temporary made by braces as an
aggregate anywhere in a statement that awaits: `co_await open(Options{path})`, `{.danger = true}`,
`f({a, b})`; the check finds those written with a struct of the packages that declares no
constructor, designated fields, or a bare braced list, and asks for a named local too
(scripts/check-await-temporaries.sh asks the compiler's own view, default arguments included).

Usage: python3 scripts/check-coroutine-lambdas.py [--root DIR] [file ...]   (default: every
source, test, benchmark and header of the packages).
"""
import os
import re
import sys

if len(sys.argv) > 2 and sys.argv[1] == '--root':
    ROOT = os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
else:
    ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP_DIRS = {'.git', '.deps', 'node_modules'}
BLANK_RE = re.compile(r'R"([^(\s]*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|//[^\n]*|/\*(?:.|\n)*?\*/')
CORO_RE = re.compile(r'\)\s*(?:mutable\s*)?(?:noexcept\s*)?->\s*(?:QCoro::)?Task\b')
KEEPERS_RE = re.compile(r'(?:push_back|emplace_back|emplace|append|insert|push|fireAndForget|guardTask)\s*\(\s*$|<<\s*$')


def is_build_dir(path):
    return os.path.basename(path).startswith('build') or os.path.exists(os.path.join(path, 'CMakeCache.txt'))


def files():
    for name in sorted(os.listdir(ROOT)):
        top = os.path.join(ROOT, name)
        if not os.path.isdir(top) or not os.path.exists(os.path.join(top, 'CMakeLists.txt')) or is_build_dir(top):
            continue
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = [d for d in dirnames if d not in SKIP_DIRS and not is_build_dir(os.path.join(dirpath, d))]
            for f in filenames:
                if f.endswith(('.cpp', '.h', '.hpp')):
                    yield os.path.join(dirpath, f)


def blanked(text):
    """Strings, characters and comments turned into spaces, keeping every offset and line."""
    return BLANK_RE.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text)


def match_forward(s, i, open_c, close_c):
    depth = 0
    for j in range(i, len(s)):
        if s[j] == open_c:
            depth += 1
        elif s[j] == close_c:
            depth -= 1
            if depth == 0:
                return j
    return -1


def match_back(s, i, open_c, close_c):
    depth = 0
    for j in range(i, -1, -1):
        if s[j] == close_c:
            depth += 1
        elif s[j] == open_c:
            depth -= 1
            if depth == 0:
                return j
    return -1


def loop_body_around(s, at):
    """The (start, end) of the innermost braced loop body holding `at`, if the innermost braces
    around it belong to a for or while loop."""
    depth = 0
    for j in range(at - 1, -1, -1):
        c = s[j]
        if c == '}':
            depth += 1
        elif c == '{':
            if depth:
                depth -= 1
                continue
            k = j - 1
            while k >= 0 and s[k].isspace():
                k -= 1
            if k >= 0 and s[k] == ')':
                open_paren = match_back(s, k, '(', ')')
                head = s[max(0, open_paren - 8):open_paren]
                if re.search(r'\b(?:for|while)\s*$', head):
                    return j, match_forward(s, j, '{', '}')
            return None
    return None


LAMBDA_TAIL_RE = re.compile(r'\s*(?:(?:mutable|noexcept|constexpr)\b\s*)*(?:->[^;{}()]*)?$')


def top_level_parts(text):
    parts, depth, start = [], 0, 0
    for j, c in enumerate(text):
        if c in '([{<':
            depth += 1
        elif c in ')]}>':
            depth -= 1
        elif c == ',' and depth == 0:
            parts.append(text[start:j].strip())
            start = j + 1
    parts.append(text[start:].strip())
    return [p for p in parts if p]


def lambda_at(s, at, end):
    """(captures, end of body) of a lambda whose capture list opens at `at`, or None."""
    close = match_forward(s, at, '[', ']')
    if close < 0 or close >= end:
        return None
    j = close + 1
    while j < end and s[j].isspace():
        j += 1
    if j < end and s[j] == '(':
        params_close = match_forward(s, j, '(', ')')
        if params_close < 0:
            return None
        body_open = s.find('{', params_close)
        if body_open < 0 or body_open >= end or not LAMBDA_TAIL_RE.match(s[params_close + 1:body_open]):
            return None
    elif j < end and s[j] == '{':
        body_open = j
    else:
        return None
    body_close = match_forward(s, body_open, '{', '}')
    if body_close < 0:
        return None
    return s[at + 1:close], body_close


STRUCT_RE = re.compile(r'\bstruct\s+(?:alignas\([^)]*\)\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^;{]*)?\{')


def aggregate_names(paths):
    """Structs of the packages that declare no constructor, no virtual member and nothing private:
    braces make them as aggregates. A name any struct declares a constructor for is left out."""
    plain, built = set(), set()
    for path in paths:
        s = blanked(open(path, encoding='utf-8', errors='replace').read())
        for m in STRUCT_RE.finditer(s):
            name = m.group(1)
            body_close = match_forward(s, m.end() - 1, '{', '}')
            body = s[m.end():body_close if body_close > 0 else len(s)]
            if (re.search(r'(?<![\w~:])' + name + r'\s*\(', body) or re.search(r'\bvirtual\b', body)
                    or re.search(r'\b(?:private|protected)\s*:', body)):
                built.add(name)
            else:
                plain.add(name)
    return (plain - built) | {'array'}


def statement_start(s, at):
    """Where the statement holding `at` begins: after the ';', '{' or '}' that opens it."""
    depth = 0
    for j in range(at - 1, -1, -1):
        c = s[j]
        if c in ')]':
            depth += 1
        elif c in '([':
            if depth == 0:
                return j + 1
            depth -= 1
        elif depth == 0 and c in ';{}':
            return j + 1
    return 0


def braced_in(s, start, end, aggregates):
    """(offset, text) of each aggregate made by braces between start and end, lambdas' bodies left out."""
    found, j = [], start
    while j < end:
        c = s[j]
        if c == '[' and not s.startswith('[[', j):
            before = s[:j].rstrip()
            if not (before and (before[-1].isalnum() or before[-1] in '_])')):
                lam = lambda_at(s, j, end)
                if lam:
                    j = lam[1] + 1
                    continue
        if c != '{':
            j += 1
            continue
        close = match_forward(s, j, '{', '}')
        if close < 0:
            break
        inner = s[j + 1:close].strip()
        before = s[start:j].rstrip()
        name = re.search(r'([A-Za-z_][\w:]*)\s*(?:<[^;{}()]*>)?$', before)
        if inner.startswith('.'):
            found.append((j, 'designated fields {' + inner.split('=')[0].strip() + ' = ...}'))
        elif name and name.group(1).split('::')[-1] in aggregates:
            found.append((j, name.group(1) + '{...}'))
        elif before.endswith(('(', ',')) and inner:
            found.append((j, 'the braced list {' + inner[:30] + '}'))
        j += 1
    return found


def lambdas_in_awaits(s, aggregates=frozenset()):
    problems = []
    seen = set()
    for m in re.finditer(r'\bco_await\b', s):
        start = statement_start(s, m.start())
        for at, what in braced_in(s, start, m.start(), aggregates):
            if at not in seen:
                seen.add(at)
                problems.append((s.count('\n', 0, at) + 1, what + ' made in a statement that awaits: this compiler '
                                 'destroys such an aggregate temporary twice, and what it holds loses a reference more '
                                 'than it took; name it in a local first'))
        # the rest of the statement: up to its ';' or the bracket that closes around it
        depth, end = 0, m.end()
        while end < len(s):
            c = s[end]
            if c in '([{':
                depth += 1
            elif c in ')]}':
                depth -= 1
                if depth < 0:
                    break
            elif c == ';' and depth == 0:
                break
            end += 1
        for at, what in braced_in(s, m.end(), end, aggregates):
            if at not in seen:
                seen.add(at)
                problems.append((s.count('\n', 0, at) + 1, what + ' made in a statement that awaits: this compiler '
                                 'destroys such an aggregate temporary twice, and what it holds loses a reference more '
                                 'than it took; name it in a local first'))
        j = m.end()
        while j < end:
            if s[j] != '[' or s.startswith('[[', j):
                j += 1
                continue
            before = s[:j].rstrip()
            if before and (before[-1].isalnum() or before[-1] in '_])'):
                j += 1
                continue
            found = lambda_at(s, j, end)
            if not found:
                j += 1
                continue
            captures, body_close = found
            by_value = [c for c in top_level_parts(captures) if c != 'this' and not c.startswith('&')]
            if by_value:
                problems.append((s.count('\n', 0, j) + 1,
                                 'a lambda capturing by value (' + ', '.join(by_value) + ') written inside a co_await '
                                 'expression: this compiler destroys that closure twice, and what it captured loses a '
                                 'reference more than it took; name the lambda in a local first'))
            j = body_close + 1  # lambdas in its body belong to their own statements
    return problems


def check(path, aggregates=frozenset()):
    s = blanked(open(path, encoding='utf-8', errors='replace').read())
    problems = lambdas_in_awaits(s, aggregates)
    for m in CORO_RE.finditer(s):
        params_open = match_back(s, m.start(), '(', ')')
        if params_open < 0:
            continue
        k = params_open - 1
        while k >= 0 and s[k].isspace():
            k -= 1
        if k < 0 or s[k] != ']':
            continue
        capture_open = match_back(s, k, '[', ']')
        if capture_open < 0:
            continue
        captures = s[capture_open + 1:k].strip()
        # `x[i](...)` or an attribute is no lambda
        before = s[:capture_open].rstrip()
        if before and (before[-1].isalnum() or before[-1] in '_])'):
            continue
        body_open = s.find('{', m.end())
        body_close = match_forward(s, body_open, '{', '}') if body_open >= 0 else -1
        if body_close < 0:
            continue
        line = s.count('\n', 0, capture_open) + 1
        after = s[body_close + 1:].lstrip()
        if captures and after.startswith('('):
            problems.append((line, 'a capturing coroutine lambda called where it is written: its closure dies at the '
                                   'end of the statement while its coroutine may still read it'))
            continue
        if not captures:
            continue
        named = re.search(r'\b(?:auto|const\s+auto)\s*&{0,2}\s*(\w+)\s*=\s*$', before)
        if not named:
            continue
        loop = loop_body_around(s, capture_open)
        if not loop:
            continue
        name = named.group(1)
        for call in re.finditer(r'\b' + name + r'\s*\(', s[body_close:loop[1]]):
            at = body_close + call.start()
            keeper = KEEPERS_RE.search(s[max(0, at - 40):at])
            if keeper:
                # a holder declared in the same turn (`std::vector<QCoro::Task<>> tasks;`) ends
                # with the lambda, so only one from outside the loop keeps the task too long
                holder = re.search(r'(\w+)\s*(?:\.|->)\s*\w+\s*\(\s*$', s[max(0, at - 80):at])
                if holder and re.search(r'[\w>&*]\s+' + holder.group(1) + r'\s*[;={(]', s[loop[0]:at]):
                    continue
                problems.append((line, f'the coroutine lambda {name} lives for one turn of its loop, but its task is '
                                       f'kept past it (line {s.count(chr(10), 0, at) + 1})'))
                break
    return problems


def main(argv):
    everything = sorted(set(files()))
    targets = [os.path.abspath(a) for a in argv] if argv else everything
    aggregates = aggregate_names(everything)
    count = 0
    for path in targets:
        for line, why in sorted(check(path, aggregates)):
            print(f'{os.path.relpath(path, ROOT)}:{line}: {why}')
            count += 1
    if count:
        print(f'{count} coroutine lambdas may outlive their closures (or be destroyed twice): hand the lambda '
              'to fireAndForget, test::run or test::spawnTask, or keep it in a named local until its task ends.',
              file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
