#!/usr/bin/env bash
# The coroutine lambda check on planted files: a capturing coroutine lambda called where it is
# written, one of a loop's body whose task is kept past the turn, and lambdas capturing by value
# written inside a co_await expression, and aggregates made by braces in a statement that awaits
# are found; a lambda handed to a keeper, one without captures, one whose tasks are held in the
# same turn, awaited calls given a named lambda or one capturing only by reference, a lambda of
# such a lambda's body, a class with a constructor, empty braces, a named aggregate, one made in
# a lambda's body or in a statement that does not await, and text in comments and strings pass.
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
QCoro::Task<> h(Fields fields, QString text, QString &out) {
    co_await show(w, [fields] { return card(fields); });
    const QVariant r = co_await ask(w, [text, &out]() -> QWidget * { return build(text, out); }, true);
    co_await exportPng(c, [p = std::move(text)](QByteArray png) mutable -> QCoro::Task<> { co_await write(p, png); });
}
struct Options {
    QString path;
    bool danger = false;
};
QCoro::Task<> k(QString path) {
    co_await open(Options{path});
    co_await confirm(w, {.danger = true});
    const int n = count(Options{path}) + co_await g();
    co_await pair({path, path});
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
QCoro::Task<> h(Fields fields, QString &out, QList<int> x) {
    std::function<QWidget *()> builder = [fields] { return card(fields); };
    co_await show(w, builder);
    co_await show(w, [&out, this] { return card(out); });
    co_await show(w, [&] {
        auto inner = [fields] { return card(fields); };
        return inner();
    });
    co_await g(x[0]);
    // co_await show(w, [fields] { return card(fields); });
}
struct Built {
    explicit Built(QString path);
    QString path;
};
QCoro::Task<> k(QString path) {
    co_await open(Built{path});
    co_await send(path, {}, {});
    const Options options{path};
    co_await open(options);
    co_await show(w, [&] { return Options{path}; });
    open(Options{path});
    co_await g();
}
C
cat > "$tree/pa/tests/options.h" <<'C'
struct Options {
    QString path;
};
C
if out=$(python3 "$check" --root "$tree" 2>&1); then
    echo "the check passed planted faults: $out"
    exit 1
fi
found=$(printf '%s\n' "$out" | grep -o '^[^ ]*:[0-9]*:' | sort -t: -k2,2n | tr '\n' ' ')
expected="pa/tests/found_test.cpp:2: pa/tests/found_test.cpp:5: pa/tests/found_test.cpp:10: pa/tests/found_test.cpp:11: pa/tests/found_test.cpp:12: pa/tests/found_test.cpp:19: pa/tests/found_test.cpp:20: pa/tests/found_test.cpp:21: pa/tests/found_test.cpp:22: "
if [ "$found" != "$expected" ]; then
    printf 'expected found_test.cpp:2, :5, :10, :11, :12 and :19 to :22, found:\n%s\n' "$out"
    exit 1
fi
rm "$tree/pa/tests/found_test.cpp"
python3 "$check" --root "$tree"
echo "1 passed, 0 failed"
