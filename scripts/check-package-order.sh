#!/usr/bin/env bash
# Fails when a package's CMake link dependencies name a target of a package to its right in
# the package order (ZORV_PACKAGES in the top CMakeLists.txt, lowest first), or when a library
# links the test helpers. testsupport/ stands beside the order: its fakes may use any package,
# and only test and benchmark executables (and testsupport itself) may link its targets.
# Read are the link lists of zorv_add_package, zorv_add_tests, zorv_add_bench and
# target_link_libraries in each package's CMakeLists.txt and *.cmake files, with the lists
# set() and list(APPEND) there expanded. See the README, "Layout".
# usage: bash scripts/check-package-order.sh [source root]
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)

order=$(awk '/^set\(ZORV_PACKAGES/ { on = 1; sub(/^set\(ZORV_PACKAGES/, "") }
  on { line = $0; done = sub(/\).*/, "", line); printf "%s ", line; if (done) exit }' "$root/CMakeLists.txt")
[ -n "${order// /}" ] || { echo "check-package-order: no ZORV_PACKAGES list in $root/CMakeLists.txt" >&2; exit 2; }

files=()
for pkg in $order; do
  [ -d "$root/$pkg" ] || continue
  while IFS= read -r f; do files+=("$pkg" "$f"); done < <(
    find "$root/$pkg" \( -name 'build*' -o -name node_modules -o -name .git \) -prune -o \
      \( -name CMakeLists.txt -o -name '*.cmake' \) -type f -print | sort)
done

printf '%s\n' "${files[@]}" | awk -v order="$order" -v root="$root/" '
function flush_words(text,    n, i, w, parts) {
  n = split(text, parts, /[ \t\n]+/)
  for (i = 1; i <= n; ++i) {
    w = parts[i]
    gsub(/^"|"$/, "", w)
    if (w != "") args[++nargs] = w
  }
}
# Splits the commands of one file into name and argument words; comments and quoted "#" aside.
function read_file(pkg, path,    text, line, pos, depth, ch, name, start, rest, m) {
  text = ""
  while ((getline line < path) > 0) {
    sub(/(^|[ \t])#.*$/, "", line)
    text = text line "\n"
  }
  close(path)
  while (match(text, /[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/)) {
    name = substr(text, RSTART, RLENGTH)
    sub(/[ \t]*\($/, "", name)
    rest = substr(text, RSTART + RLENGTH)
    depth = 1
    for (pos = 1; pos <= length(rest) && depth > 0; ++pos) {
      ch = substr(rest, pos, 1)
      if (ch == "(") ++depth
      else if (ch == ")") --depth
    }
    ++ncmd
    cmd_pkg[ncmd] = pkg; cmd_file[ncmd] = path; cmd_name[ncmd] = tolower(name)
    cmd_text[ncmd] = substr(rest, 1, pos - 2)
    text = substr(rest, pos)
  }
}
function words(i) { nargs = 0; flush_words(cmd_text[i]) }
function expand(pkg, w,    v) {
  while (match(w, /\$\{[A-Za-z0-9_]+\}/)) {
    v = substr(w, RSTART + 2, RLENGTH - 3)
    w = substr(w, 1, RSTART - 1) ((pkg SUBSEP v) in vars ? vars[pkg, v] : "") substr(w, RSTART + RLENGTH)
  }
  return w
}
function leaf(t) { return t ~ /(_tests|_bench|_fuzz|fuzzer|_child)$/ || t ~ /^\$\{/ }
function check(i, owner, dep,    q, p, where) {
  if (!(dep in owner_of)) return
  p = cmd_pkg[i]; q = owner_of[dep]
  if (p == "testsupport" || q == p) return
  where = cmd_file[i]; sub("^" root, "", where)
  if (q == "testsupport") {
    if (!(owner in leaf_target) && !leaf(owner))
      problems = problems sprintf("%s: %s (package %s) links %s of the test helpers\n", where, owner, p, dep)
    return
  }
  if (rank[q] > rank[p])
    problems = problems sprintf("%s: %s (package %s) links %s of %s, which comes after it in the order\n", where, owner, p, dep, q)
}
# Checks the words of a dependency list: from a DEPS-like keyword to the next keyword.
function check_lists(i, owner, keywords, lists,    k, on, w, n, parts, j) {
  on = 0
  for (k = 1; k <= nargs; ++k) {
    w = args[k]
    if (w in keywords) { on = (w in lists); continue }
    if (!on) continue
    n = split(expand(cmd_pkg[i], w), parts, /;| /)
    for (j = 1; j <= n; ++j) check(i, owner, parts[j])
  }
}
{ if (NR % 2) pkg = $0; else read_file(pkg, $0) }
END {
  n = split(order, o, " ")
  for (i = 1; i <= n; ++i) rank[o[i]] = i
  split("SOURCES DEPS PRIVATE_DEPS TARGET EMULATOR TZ_TESTS ENVIRONMENT SERIAL", kw, " ")
  for (i in kw) keywords[kw[i]] = 1
  deplists["DEPS"] = 1; deplists["PRIVATE_DEPS"] = 1
  # First the targets each package defines and the lists it sets.
  for (i = 1; i <= ncmd; ++i) {
    words(i); c = cmd_name[i]; p = cmd_pkg[i]
    if (c == "set" && nargs >= 1) {
      v = ""; for (k = 2; k <= nargs; ++k) if (args[k] != "CACHE") v = v (v == "" ? "" : ";") args[k]; else break
      vars[p, args[1]] = v
    } else if (c == "list" && nargs >= 2 && args[1] == "APPEND") {
      v = vars[p, args[2]]; for (k = 3; k <= nargs; ++k) v = v (v == "" ? "" : ";") args[k]
      vars[p, args[2]] = v
    }
    t = ""
    if (c ~ /^(zorv_add_package|add_library|add_executable|zorv_lucide_resource)$/ && nargs >= 1) t = args[1]
    else if (c == "zorv_add_bench" && nargs >= 1) { t = args[1]; leaf_target[t] = 1 }
    else if (c == "zorv_add_tests" && nargs >= 1) {
      t = args[1] "_tests"
      for (k = 2; k < nargs; ++k) if (args[k] == "TARGET") t = args[k + 1]
      leaf_target[t] = 1
    }
    if (t != "" && t !~ /\$/ && !(t in owner_of)) owner_of[t] = p
  }
  # Then what each of them links.
  for (i = 1; i <= ncmd; ++i) {
    words(i); c = cmd_name[i]
    if (c == "zorv_add_package" || c == "zorv_add_bench") check_lists(i, args[1], keywords, deplists)
    else if (c == "zorv_add_tests") {
      t = args[1] "_tests"
      for (k = 2; k < nargs; ++k) if (args[k] == "TARGET") t = args[k + 1]
      check(i, t, args[1])
      check_lists(i, t, keywords, deplists)
    } else if (c == "target_link_libraries" && nargs >= 2) {
      t = expand(cmd_pkg[i], args[1])
      if (t == "") t = args[1]
      for (k = 2; k <= nargs; ++k) {
        if (args[k] ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) continue
        m = split(expand(cmd_pkg[i], args[k]), parts, /;| /)
        for (j = 1; j <= m; ++j) check(i, t, parts[j])
      }
    }
  }
  if (problems != "") {
    printf "Packages link only packages to their left in the order (CMakeLists.txt, ZORV_PACKAGES):\n%s", problems > "/dev/stderr"
    exit 1
  }
}'
