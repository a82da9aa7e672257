#!/usr/bin/env bash
# Prints what the last build of a build folder cost: CPU seconds per target and the 20
# costliest translation units.  Usage: bash scripts/build-cost.sh [build-dir] (default build-test)
#
# Each compile and link runs under scripts/cpu-time.sh, which logs its user+system seconds
# to <build-dir>/.cpu_log; steps without such a line (moc, resources, external projects)
# count with their wall time from .ninja_log.  Each output counts as it was last built, so
# a ccache hit shows as cheap: for the full cost build with CCACHE_DISABLE=1 in a clean folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build-test}
[ -d "$dir" ] || dir="$root/$dir"
if [ ! -f "$dir/.ninja_log" ] || [ ! -f "$dir/build.ninja" ]; then
  echo "No Ninja build in $dir (expected .ninja_log and build.ninja)." >&2
  exit 1
fi
cpu_log="$dir/.cpu_log"
[ -f "$cpu_log" ] || cpu_log=/dev/null

# Sources of every unity batch, so a batch is shown by the files it holds.
units=$(cd "$dir" && find . -path '*/Unity/unity_*.cxx' -printf '%P\n' 2>/dev/null || true)

awk -v dir="$dir" -v units="$units" '
function basename(p) { sub(/.*\//, "", p); return p }
FILENAME ~ /build\.ninja$/ {
  if ($1 != "build") next
  line = $0; sub(/^build /, "", line)
  split(line, halves, ": "); outs = halves[1]; rest = halves[2]
  split(rest, words, " "); rule = words[1]
  if (rule !~ /__/) next
  kind = rule; sub(/__.*/, "", kind)
  t = rule; sub(/^[A-Z_]+__/, "", t); sub(/_(RelWithDebInfo|Debug|Release|MinSizeRel)$/, "", t); sub(/_$/, "", t); sub(/_unscanned$/, "", t)
  n = split(outs, o, " ")
  for (i = 1; i <= n; ++i) { target[o[i]] = t; step[o[i]] = (kind ~ /LINKER/ ? "link" : "compile") }
  next
}
FILENAME ~ /\.ninja_log$/ {
  if ($0 ~ /^#/) next
  split($0, f, "\t")
  # One step with several outputs logs one line per output: count it once.
  edge = f[1] " " f[2] " " f[5]
  if (edge in seen && seen[edge] != f[4]) { delete wall[f[4]]; next }
  seen[edge] = f[4]
  wall[f[4]] = (f[2] - f[1]) / 1000
  next
}
{ # .cpu_log: user system output [peak resident KB]
  out = $3; sub("^" dir "/", "", out); sub(/^\.\//, "", out)
  cpu[out] = $1 + $2
  if (NF >= 4) { rss[out] = $4 / 1048576; if (rss[out] > peak) { peak = rss[out]; peakout = out } }
}
END {
  nu = split(units, u, "\n")
  for (i = 1; i <= nu; ++i) {
    if (u[i] == "") continue
    files = ""; count = 0
    while ((getline l < (dir "/" u[i])) > 0)
      if (l ~ /^#include "/) { sub(/^#include "/, "", l); sub(/"$/, "", l); files = files (count++ ? ", " : "") basename(l) }
    close(dir "/" u[i])
    batch[u[i] ".o"] = count " files: " files
  }
  total = 0
  for (out in wall) {
    c = (out in cpu) ? cpu[out] : wall[out]
    t = (out in target) ? target[out] : ""
    if (t == "") { # moc, resources and other custom steps belong to the folder name of their target
      t = out
      if (match(t, /[A-Za-z0-9_]+_autogen/)) { t = substr(t, RSTART, RLENGTH - 8); s = "moc" }
      else { t = "(other steps)"; s = "other" }
    } else s = step[out]
    by[t] += c; bystep[t, s] += c; total += c; sums[s] += c
    if (s == "compile") { tu[out] = c; tut[out] = t }
    targets[t] = 1
  }
  printf "CPU seconds per target (last build of %s)\n", dir
  printf "%-36s %9s %9s %9s %9s\n", "target", "total", "compile", "link", "moc/other"
  cmd = "sort -k2,2nr"
  for (t in targets)
    printf "%-36s %9.1f %9.1f %9.1f %9.1f\n", t, by[t], bystep[t, "compile"], bystep[t, "link"], bystep[t, "moc"] + bystep[t, "other"] | cmd
  close(cmd)
  printf "%-36s %9.1f %9.1f %9.1f %9.1f\n\n", "all", total, sums["compile"], sums["link"], sums["moc"] + sums["other"]
  printf "20 costliest translation units\n"
  cmd = "sort -k1,1nr | head -20"
  for (out in tu) {
    name = out; sub(/^.*CMakeFiles\/[^\/]+\.dir\//, "", name)
    extra = (out in batch) ? "  (" batch[out] ")" : ""
    mem = (out in rss) ? sprintf("%5.2f GB", rss[out]) : "       "
    printf "%8.1f  %s  %-28s %s%s\n", tu[out], mem, tut[out], name, extra | cmd
  }
  close(cmd)
  if (peak > 0) {
    name = peakout; sub(/^.*CMakeFiles\/[^\/]+\.dir\//, "", name)
    printf "\nLargest compile: %.2f GB (%s); scripts/jobs.sh sizes the build by it.\n", peak, name
  }
}' "$dir/build.ninja" "$dir/.ninja_log" "$cpu_log"
