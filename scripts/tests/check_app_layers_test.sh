#!/usr/bin/env bash
# The App's layer check on planted files: an include up the layer order, between a feature's
# desktop/ and mobile/, from a service/ to UI, into another feature's screens, and a file in no
# layer folder are found; a listed pair passes, and a listed pair that is no longer an include
# against the layers is named so that the list is trimmed.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
src=$tree/zorvline/src
mkdir -p "$tree/scripts" "$src/core/utils" "$src/kit/desktop" "$src/parts/editor" "$src/shell" "$src/debug" \
  "$src/features/note/service" "$src/features/note/ui" "$src/features/note/desktop" "$src/features/note/mobile" \
  "$src/features/task/service" "$src/features/task/desktop"
plant() { # file, then the headers it includes
    local f=$1; shift
    : > "$src/$f"
    for h in "$@"; do printf '#include "%s"\n' "$h" >> "$src/$f"; done
}
plant core/utils/small.h
plant kit/desktop/button.h core/utils/small.h
plant parts/editor/host.h kit/desktop/button.h features/note/service/note_service.h
plant features/note/service/note_service.h core/utils/small.h features/task/service/task_service.h
plant features/task/service/task_service.h
plant features/note/ui/note_card.h kit/desktop/button.h parts/editor/host.h features/note/service/note_service.h
plant features/note/desktop/note_page.h features/note/ui/note_card.h features/task/service/task_service.h
plant features/note/mobile/note_page.h features/note/ui/note_card.h
plant features/task/desktop/task_page.h features/task/service/task_service.h
plant shell/main_window.h features/note/desktop/note_page.h features/task/desktop/task_page.h
plant debug/gallery.h shell/main_window.h kit/desktop/button.h
# A relative include reaches a file of the same folder.
printf '#include "button.h"\n' > "$src/kit/desktop/menu.h"
: > "$tree/scripts/app-layers-allowlist.txt"
if ! out=$(python3 "$check" --root "$tree" 2>&1); then
    printf 'the check failed a tree that keeps the layers:\n%s\n' "$out"
    exit 1
fi
# Planted faults, one per rule.
printf '#include "shell/main_window.h"\n' >> "$src/core/utils/small.h"               # against the order
printf '#include "kit/desktop/button.h"\n' >> "$src/features/note/service/note_service.h"  # a service with UI
printf '#include "../desktop/note_page.h"\n' >> "$src/features/note/mobile/note_page.h"     # mobile on desktop
printf '#include "features/note/desktop/note_page.h"\n' >> "$src/features/note/ui/note_card.h" # ui on a screen
printf '#include "features/note/ui/note_card.h"\n' >> "$src/features/task/desktop/task_page.h" # another feature's UI
printf '#include "debug/gallery.h"\n' >> "$src/parts/editor/host.h"                        # up to debug
plant features/task/task_stray.h                                                               # no side folder
mkdir -p "$src/widgets"; plant widgets/old_place.h                                                                      # no layer
if out=$(python3 "$check" --root "$tree" 2>&1); then
    printf 'the check passed planted faults:\n%s\n' "$out"
    exit 1
fi
expected="zorvline/src/core/utils/small.h includes shell/main_window.h: core/ includes shell/ against the order core < kit < parts < features < shell < debug
zorvline/src/features/note/mobile/note_page.h includes features/note/desktop/note_page.h: desktop/ and mobile/ include each other
zorvline/src/features/note/service/note_service.h includes kit/desktop/button.h: a service includes UI
zorvline/src/features/note/ui/note_card.h includes features/note/desktop/note_page.h: the shared ui/ includes desktop/ screens
zorvline/src/features/task/desktop/task_page.h includes features/note/ui/note_card.h: reaches the feature note other than through its service/
zorvline/src/features/task/task_stray.h: in no layer folder (core/, kit/, parts/, features/, shell/, debug/; features/<feature>/service|ui|desktop|mobile/)
zorvline/src/parts/editor/host.h includes debug/gallery.h: parts/ includes debug/ against the order core < kit < parts < features < shell < debug
zorvline/src/widgets/old_place.h: in no layer folder (core/, kit/, parts/, features/, shell/, debug/; features/<feature>/service|ui|desktop|mobile/)"
found=$(printf '%s\n' "$out" | grep '^zorvline/src/' | sort)
if [ "$found" != "$expected" ]; then
    printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$out"
    exit 1
fi
# Listed pairs pass; the stray files go.
rm "$src/features/task/task_stray.h" "$src/widgets/old_place.h"
python3 "$check" --root "$tree" --list > "$tree/scripts/app-layers-allowlist.txt"
[ "$(wc -l < "$tree/scripts/app-layers-allowlist.txt")" -eq 6 ] || { echo "--list gave:"; cat "$tree/scripts/app-layers-allowlist.txt"; exit 1; }
python3 "$check" --root "$tree"
# A pair mended is named, so that its line is taken out; a new pair beside listed ones is found.
sed -i '/shell\/main_window.h/d' "$src/core/utils/small.h"
printf '#include "features/note/mobile/note_page.h"\n' >> "$src/features/task/desktop/task_page.h"
if out=$(python3 "$check" --root "$tree" 2>&1); then
    printf 'the check passed a mended pair still listed and a new pair:\n%s\n' "$out"
    exit 1
fi
printf '%s\n' "$out" | grep -q '^scripts/app-layers-allowlist.txt:[0-9]*: "core/utils/small.h -> shell/main_window.h" is no longer' \
    || { printf 'the mended pair was not named:\n%s\n' "$out"; exit 1; }
printf '%s\n' "$out" | grep -q '^zorvline/src/features/task/desktop/task_page.h includes features/note/mobile/note_page.h: reaches the feature note' \
    || { printf 'the new pair was not found:\n%s\n' "$out"; exit 1; }
[ "$(printf '%s\n' "$out" | grep -c '^zorvline/src/\|^scripts/')" -eq 2 ] || { printf 'more than the two were named:\n%s\n' "$out"; exit 1; }
echo "1 passed, 0 failed"
