#!/usr/bin/env bash
# The include check on planted files: a type or a Qt class used without its header is found,
# wherever it hides from a reader (not in strings, comments or test names); a use through the
# file's own includes, the precompiled header, a declaration of its own or a pointer to a
# declared class passes. A header's class owning a unique_ptr of a type it only declares, with no
# destructor declared to define elsewhere, is found too.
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
# Owners: found without a destructor and with one defined in the class; passes with one declared,
# for a whole type, a template's parameter, a nested type and a function's result.
cat > "$tree/pa/include/pa/owners.h" <<'H'
#pragma once
#include <memory>
#include "pa/thing.h"
namespace pa {
class NoDestructor {
    std::unique_ptr<Other> _other;
};
struct InlineDestructor {
    ~InlineDestructor() = default;
    std::unique_ptr<Other> other{};
};
class Declared {
public:
    ~Declared();
    std::unique_ptr<Other> make() const;
private:
    std::unique_ptr<Other> _other;
};
struct Whole {
    std::unique_ptr<Thing> thing;
    struct Part {};
    std::unique_ptr<Part> part;
    std::unique_ptr<Other> make();
    void use() { std::unique_ptr<Other> local; }
};
template <class T>
struct Holder {
    std::unique_ptr<T> held;
};
} // namespace pa
H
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
expected_owners="pa/include/pa/owners.h: InlineDestructor owns a std::unique_ptr<Other> of a type it only declares and declares no destructor to define where that type is whole
pa/include/pa/owners.h: NoDestructor owns a std::unique_ptr<Other> of a type it only declares and declares no destructor to define where that type is whole"
found=$(printf '%s\n' "$out" | grep ' owns ' | sort)
if [ "$found" != "$expected_owners" ]; then
    printf 'expected:\n%s\nfound:\n%s\n' "$expected_owners" "$out"
    exit 1
fi
# Mended, the tree passes.
printf '#include "pa/thing.h"\nint f() { pa::Thing t; (void)t; return 0; }\n' > "$tree/pb/src/uses_type.cpp"
printf '#include <QTimer>\nvoid g() { QTimer timer; }\n' > "$tree/pb/src/uses_qt.cpp"
sed -i -e 's/^class NoDestructor {/class NoDestructor {\n    ~NoDestructor();/' \
    -e 's/~InlineDestructor() = default;/~InlineDestructor();/' "$tree/pa/include/pa/owners.h"
python3 "$check" --root "$tree"
echo "1 passed, 0 failed"
