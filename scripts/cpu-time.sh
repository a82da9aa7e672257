#!/usr/bin/env bash
# Compiler and linker launcher of the build (see CMakeLists.txt): runs the command and
# appends its CPU time (user and system seconds, children included) and its output file
# to .cpu_log in the build folder, with its peak resident set in KB, which scripts/build-cost.sh reads.
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
if [ -z "$out" ] || [ ! -x /usr/bin/time ]; then
  exec "$@"
fi
# One line per command, appended in one write, so parallel steps do not mix their lines.
exec /usr/bin/time -a -o .cpu_log -f "%U %S ${out//%/%%} %M" "$@"
