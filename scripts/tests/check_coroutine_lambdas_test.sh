#!/usr/bin/env bash
# The coroutine lambda check on planted files: a capturing coroutine lambda called where it is
# written, and one of a loop's body whose task is kept past the turn, are found; a lambda handed
# to a keeper, one without captures, one whose tasks are held in the same turn and text in
# comments and strings pass.
set -euo pipefail
check=$1
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/pa/tests"
touch "$tree/pa/CMakeLists.txt"
cat > "$tree/pa/tests/found_test.cpp" <<'C'
void f() {
    auto t = [&]() -> QCoro::Task<> { co_await g(); }();
    std::vector<QCoro::Task<>> work;
    for (int i = 0; i < 3; ++i) {
        auto step = [&, i]() -> QCoro::Task<> { co_await g(i); };
        work.push_back(step());
    }
}
C
cat > "$tree/pa/tests/passes_test.cpp" <<'C'
void f() {
    // auto t = [&]() -> QCoro::Task<> { co_await g(); }();
    const char *text = "[&]() -> QCoro::Task<> { co_await g(); }()";
    auto t = test::spawnTask([&]() -> QCoro::Task<> { co_await g(); });
    test::run([&]() -> QCoro::Task<> { co_await g(); });
    auto u = [](int i) -> QCoro::Task<> { co_await g(i); }(1);
    auto step = [&](int i) -> QCoro::Task<> { co_await g(i); };
    std::vector<QCoro::Task<>> work;
    for (int i = 0; i < 3; ++i)
        work.push_back(step(i));
    for (int i = 0; i < 3; ++i) {
        auto waiter = [&]() -> QCoro::Task<> { co_await g(i); };
        std::optional<QCoro::Task<>> running;
        running.emplace(waiter());
        wait(running);
    }
}
C
if out=$(python3 "$check" --root "$tree" 2>&1); then
    echo "the check passed planted faults: $out"
    exit 1
fi
found=$(printf '%s\n' "$out" | grep -o '^[^ ]*:[0-9]*:' | sort | tr '\n' ' ')
if [ "$found" != "pa/tests/found_test.cpp:2: pa/tests/found_test.cpp:5: " ]; then
    printf 'expected found_test.cpp:2 and :5, found:\n%s\n' "$out"
    exit 1
fi
rm "$tree/pa/tests/found_test.cpp"
python3 "$check" --root "$tree"
echo "1 passed, 0 failed"
