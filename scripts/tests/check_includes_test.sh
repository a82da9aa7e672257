#!/usr/bin/env bash
# The include check on planted files: a type or a Qt class used without its header is found,
# wherever it hides from a reader (not in strings, comments or test names); a use through the
# file's own includes, the precompiled header, a declaration of its own or a pointer to a
# declared class passes.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/cmake" "$tree/pa/include/pa" "$tree/pa/src" "$tree/pb/include/pb" "$tree/pb/src" "$tree/pb/tests"
printf 'set(ZORV_PACKAGES\n  pa\n  pb)\n' > "$tree/CMakeLists.txt"
printf 'set(ZORV_PCH_HEADERS\n  <QString> <memory>)\n' > "$tree/cmake/Zorv.cmake"
touch "$tree/pa/CMakeLists.txt" "$tree/pb/CMakeLists.txt"
cat > "$tree/pa/include/pa/thing.h" <<'H'
#pragma once
namespace pa {
struct Thing {
    struct Nested {};
    enum class Kind { Plain, Fancy };
};
class Other;
} // namespace pa
H
cat > "$tree/pa/include/pa/via.h" <<'H'
#pragma once
#include "pa/thing.h"
H
# Found: a type, a Qt class made, a Qt class through its pointer's members only declared.
printf '#include <QObject>\nint f() { pa::Thing t; (void)t; return 0; }\n' > "$tree/pb/src/uses_type.cpp"
printf '#include <QObject>\nvoid g() { QTimer timer; }\n' > "$tree/pb/src/uses_qt.cpp"
# Passes.
printf '#include "pa/via.h"\nint f() { pa::Thing t; (void)t; return 0; }\n' > "$tree/pb/src/through_header.cpp"
printf 'namespace pa { struct Thing; }\nvoid h(pa::Thing *thing);\n' > "$tree/pb/src/declared.cpp"
printf '#include <QTimer>\nvoid g() { QTimer timer; QString s; }\n' > "$tree/pb/src/includes_qt.cpp"
printf '#include <QObject>\nvoid k(QWidget *w);\n' > "$tree/pb/src/qt_pointer.cpp"
printf 'struct Thing { int x; };\nint f() { Thing t{1}; return t.x; }\n' > "$tree/pb/src/own_type.cpp"
cat > "$tree/pb/tests/names_test.cpp" <<'C'
#include <QObject>
// Thing and QTimer in a comment, "Thing" and "QTimer" in a string: no use.
const char *text = "QTimer Thing // not a comment";
TEST(Thing, QTimerLess) {}
C
if out=$(python3 "$check" --root "$tree" 2>&1); then
    echo "the check passed planted faults: $out"
    exit 1
fi
expected="pb/src/uses_qt.cpp: uses QTimer without including <QtCore/QTimer>
pb/src/uses_type.cpp: uses Thing without including pa/include/pa/thing.h"
found=$(printf '%s\n' "$out" | grep ': uses ' | sort)
if [ "$found" != "$expected" ]; then
    printf 'expected:\n%s\nfound:\n%s\n' "$expected" "$out"
    exit 1
fi
# Mended, the tree passes.
printf '#include "pa/thing.h"\nint f() { pa::Thing t; (void)t; return 0; }\n' > "$tree/pb/src/uses_type.cpp"
printf '#include <QTimer>\nvoid g() { QTimer timer; }\n' > "$tree/pb/src/uses_qt.cpp"
python3 "$check" --root "$tree"
echo "1 passed, 0 failed"
