#!/usr/bin/env bash
# The README's first command (scripts/run.sh) against stand-in tools: it installs nothing that is
# there, builds the program's target with arguments `cmake --build` takes, and starts the program
# with the arguments it was given, on the display or, without one, on a virtual one.
set -euo pipefail
scripts=${1:?path of the scripts folder}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

root="$tmp/checkout"
mkdir -p "$root/scripts" "$tmp/bin"
cp "$scripts/run.sh" "$scripts/setup.sh" "$scripts/build.sh" "$scripts/jobs.sh" "$root/scripts/"
echo "somepackage" > "$root/scripts/apt-packages.txt"

# Every package is installed; apt-get must not be called.
cat > "$tmp/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
printf 'install ok installed'
STUB
cat > "$tmp/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "apt-get $*" >> "$LOG"; exit 1
STUB
# cmake as the real one reads its arguments: configuring makes the build folder; building
# takes only its options and fails on a bare word, as `cmake --build` does.
cat > "$tmp/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "cmake $*" >> "$LOG"
if [ "$1" = "--build" ]; then
  dir=$2; shift 2
  targets=()
  while [ $# -gt 0 ]; do
    case $1 in
      -j|--parallel) shift 2 ;;
      -j*) shift ;;
      -t|--target) targets+=("$2"); shift 2 ;;
      --) shift; break ;;
      -*) shift ;;
      *) echo "Unknown argument $1" >&2; exit 1 ;;
    esac
  done
  mkdir -p "$dir/bin"
  for t in "${targets[@]}"; do
    if [ "$t" = zorvline_runner ]; then
      printf '#!/usr/bin/env bash\necho "program started with: $*"\n' > "$dir/bin/zorvline"
      chmod +x "$dir/bin/zorvline"
    fi
  done
  exit 0
fi
while [ $# -gt 0 ]; do
  if [ "$1" = -B ]; then mkdir -p "$2"; : > "$2/build.ninja"; fi
  shift
done
STUB
cat > "$tmp/bin/xvfb-run" <<'STUB'
#!/usr/bin/env bash
while [ $# -gt 0 ] && [ "${1#-}" != "$1" ]; do
  case $1 in -s|-n|-f|-e|-p|-w) shift 2 ;; *) shift ;; esac
done
echo "on a virtual display:"; exec "$@"
STUB
chmod +x "$tmp/bin/"*

run() { # case name, DISPLAY, expected text
  local out
  if out=$(cd "$tmp" && LOG="$tmp/log" PATH="$tmp/bin:$PATH" DISPLAY="$2" WAYLAND_DISPLAY= \
           bash "$root/scripts/run.sh" --first "two words" 2>&1); then :; else
    echo "FAIL $1: run.sh failed: $out"; fail=1; return
  fi
  if ! grep -qF -- "$3" <<<"$out"; then echo "FAIL $1: got: $out"; fail=1; else echo "ok   $1"; fi
}
run "on the display" ":0" "program started with: --first two words"
run "no display: a virtual one" "" "on a virtual display:"
run "no display: the program is started there" "" "program started with: --first two words"
if grep -q "^apt-get" "$tmp/log"; then echo "FAIL: apt-get was called with everything installed"; fail=1; fi
if [ "$(grep -c -- "-S . -B build" "$tmp/log")" != 1 ]; then echo "FAIL: configured $(grep -c -- "-S . -B build" "$tmp/log") times, once expected"; fail=1; fi
exit $fail
