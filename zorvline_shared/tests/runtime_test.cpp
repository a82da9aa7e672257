/*
 * Checks the runtime helpers for coroutines, threads, listeners and registries. Most work here is
 * asynchronous: a test starts it, then lets events run through test::run, test::waitUntil or
 * test::pump, and looks at the outcome afterwards. Tests record what happened in local variables
 * captured by reference, so those must outlive the work that writes to them. The helpers are tried
 * for the order in which things happen, for what becomes of errors, and for when and on which
 * thread captured objects are let go.
 */
#include "testsupport/test_support.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/broadcast.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/instance_map.h"
#include "zorvline_shared/on_worker.h"
#include "zorvline_shared/platform_registry.h"
#include "zorvline_shared/secret_store.h"

#include <QCoro/QCoroTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

using namespace zorv;
using namespace std::chrono_literals;

namespace {
QCoro::Task<> sleepFor(std::chrono::milliseconds ms) {
    // The timer lives in the coroutine's frame and so survives the suspension; it fires only while
    // events are being processed on this thread.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

struct HandlerScope {
    // Setting a handler returns the one before it, which the destructor puts back, also when an
    // ASSERT leaves the test early.
    explicit HandlerScope(UncaughtErrorHandler h) : previous(setUncaughtErrorHandler(std::move(h))) {}
    ~HandlerScope() { setUncaughtErrorHandler(previous); }
    UncaughtErrorHandler previous;
};
} // namespace

TEST(FireAndForget, EscapedErrorsReachTheUncaughtHandler) {
    // Declared before the scope, so the handler that writes to it is removed before the list is
    // destroyed.
    QStringList seen;
    HandlerScope scope([&](std::exception_ptr e, const QString &) {
        seen.append(describeException(e).text);
        return true;
    });
    fireAndForget([]() -> QCoro::Task<> {
        co_await sleepFor(5ms);
        throw std::runtime_error("after a wait");
    });
    // The co_return is never reached, but it makes the lambda a coroutine. Without it the error
    // would leave the call itself and not be held in the task passed to fireAndForget.
    fireAndForget([]() -> QCoro::Task<int> { throw std::runtime_error("at once"); co_return 1; }());
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; }));
    // The second task fails without waiting, so its error arrives ahead of the first task's, which
    // waits 5 ms.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("at once"), QStringLiteral("after a wait")}));
}

TEST(FireAndForget, CapturesOutliveTheCall) {
    int result = 0;
    {
        // After this block the lambda's copy is the last owner of the 41. The coroutine reads it
        // later, so the lambda has to be kept alive until then.
        auto shared = std::make_shared<int>(41);
        fireAndForget([shared, &result]() -> QCoro::Task<> {
            co_await sleepFor(5ms);
            result = *shared + 1;
        });
    }
    ASSERT_TRUE(test::waitUntil([&] { return result == 42; }));
}

namespace {
// Counts its copies; a large result copied is a copy the awaiting thread ends up freeing.
struct CountedCopies {
    // Atomic because a copy could be made on a pool thread. The count is shared by all objects of
    // the type, so a test sets it to zero first.
    static inline std::atomic<int> copies{0};
    QList<int> values;
    CountedCopies() = default;
    CountedCopies(const CountedCopies &other) : values(other.values) { ++copies; }
    // Moves are left uncounted, since they hand over the list's data without duplicating it.
    CountedCopies(CountedCopies &&) = default;
    CountedCopies &operator=(const CountedCopies &other) {
        values = other.values;
        ++copies;
        return *this;
    }
    CountedCopies &operator=(CountedCopies &&) = default;
};
// Tells the thread it was let go of on.
struct FreedOn {
    // The cell is shared with the test and so can be read after this object is gone. It must be
    // set before then, as the destructor writes through it.
    std::shared_ptr<std::atomic<QThread *>> thread;
    ~FreedOn() { *thread = QThread::currentThread(); }
};
} // namespace

TEST(OnWorker, TheResultComesBackWholeAndTheWorkIsLetGoOfOnThePool) {
    CountedCopies::copies = 0;
    auto freedOn = std::make_shared<std::atomic<QThread *>>(nullptr);
    std::atomic<QThread *> ranOn{nullptr};
    {
        auto captured = std::make_shared<FreedOn>();
        captured->thread = freedOn;
        std::function<CountedCopies()> work = [captured, &ranOn] {
            ranOn = QThread::currentThread();
            CountedCopies out;
            out.values = {1, 2, 3};
            return out;
        };
        // From here the work holds the last reference. If this one stayed, the object would be
        // freed on the test's own thread at the end of the block and the check below would fail.
        captured.reset();
        const CountedCopies result = test::run(onWorker(std::move(work)));
        EXPECT_EQ(result.values, (QList<int>{1, 2, 3}));
    }
    EXPECT_EQ(CountedCopies::copies, 0);
    ASSERT_NE(ranOn.load(), nullptr);
    EXPECT_NE(ranOn.load(), QThread::currentThread());
    // What the work held goes where it ran, not in the awaiting thread's turn.
    ASSERT_NE(freedOn->load(), nullptr);
    EXPECT_NE(freedOn->load(), QThread::currentThread());

    // An error thrown on the pool must reach the awaiting side with its type and text intact.
    std::function<int()> failing = []() -> int { throw std::runtime_error("盘满了"); };
    try {
        test::run(onWorker(std::move(failing)));
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "盘满了");
    }
}

TEST(AsyncMutex, WaitersRunOneAtATimeInArrivalOrder) {
    AsyncMutex mutex;
    QStringList trace;
    int inside = 0, maxInside = 0;
    auto worker = [&](QString name, std::chrono::milliseconds hold) -> QCoro::Task<> {
        // The guard is held until the coroutine ends, so the lock is still taken when the closing
        // mark is added and inside goes down.
        auto guard = co_await mutex.lock();
        ++inside;
        maxInside = std::max(maxInside, inside);
        trace.append(name + QStringLiteral("+"));
        co_await sleepFor(hold);
        trace.append(name + QStringLiteral("-"));
        --inside;
    };
    int done = 0;
    // The name and hold time are copied into the lambda, because the loop moves on while later
    // workers wait for the lock. The first holds longest (20 ms) and the last not at all, so
    // without the lock the closing marks would come in another order.
    for (auto [n, h] : {std::pair{"a", 20ms}, {"b", 1ms}, {"c", 5ms}, {"d", 0ms}})
        fireAndForget([&, n = QString::fromLatin1(n), h = h]() -> QCoro::Task<> {
            co_await worker(n, h);
            ++done;
        });
    ASSERT_TRUE(test::waitUntil([&] { return done == 4; }));
    EXPECT_EQ(maxInside, 1);
    EXPECT_EQ(trace.join(u' '), QStringLiteral("a+ a- b+ b- c+ c- d+ d-"));
    EXPECT_FALSE(mutex.isLocked());
}

TEST(AsyncMutex, ReleasedWhenTheHolderThrows) {
    AsyncMutex mutex;
    auto failing = [&]() -> QCoro::Task<> {
        auto guard = co_await mutex.lock();
        throw std::runtime_error("inside");
    };
    EXPECT_THROW(test::run(failing()), std::runtime_error);
    // Leaving by an exception destroys the guard and frees the lock; protect then has to take it
    // again and pass on the result.
    EXPECT_FALSE(mutex.isLocked());
    const int value = test::run(mutex.protect([]() -> QCoro::Task<int> { co_return 7; }));
    EXPECT_EQ(value, 7);
}

TEST(Broadcast, QueuedDeliveryKeepsOrderAndSkipsCancelledListeners) {
    Broadcast<int> channel;
    std::vector<int> a, b;
    auto subA = channel.subscribe([&](const int &v) { a.push_back(v); });
    auto subB = channel.subscribe([&](const int &v) { b.push_back(v); });
    channel.send(1);
    channel.send(2);
    EXPECT_TRUE(a.empty()); // not delivered inside send
    subB.cancel();          // cancelled before delivery: receives nothing
    // Both values were queued before b was cancelled, so cancelling must also hold back what is
    // already on its way.
    test::pump();
    EXPECT_EQ(a, (std::vector<int>{1, 2}));
    EXPECT_TRUE(b.empty());
}

TEST(Broadcast, FirstValueAndLastCancel) {
    Broadcast<QString> channel(Delivery::Synchronous);
    channel.setFirstValue(QStringLiteral("current"));
    bool lastCancelled = false;
    channel.setOnLastCancel([&] { lastCancelled = true; });
    QStringList first, second;
    auto s1 = channel.subscribe([&](const QString &v) { first.append(v); });
    auto s2 = channel.subscribe([&](const QString &v) { second.append(v); });
    channel.send(QStringLiteral("next"));
    // The first value goes to the earliest listener alone; the second one sees just what is sent
    // after it subscribed.
    EXPECT_EQ(first, (QStringList{QStringLiteral("current"), QStringLiteral("next")}));
    EXPECT_EQ(second, (QStringList{QStringLiteral("next")}));
    s1.cancel();
    EXPECT_FALSE(lastCancelled);
    // Assigning an empty subscription cancels the old one as cancel() does. This was the last
    // listener, so the callback runs now and not when s1 left.
    s2 = Subscription();
    EXPECT_TRUE(lastCancelled);
}

TEST(PlatformRegistry, UnknownChannelOrMethodFails) {
    PlatformRegistry registry;
    EXPECT_THROW(test::run(registry.invoke(QStringLiteral("zorvline/system_fonts"),
                                           QStringLiteral("getCommonFontFamilies"))),
                 MissingPluginError);
    registry.registerChannel(QStringLiteral("echo"),
                             MethodTable()
                                 .on(QStringLiteral("echo"), [](const Json &args) -> QCoro::Task<Json> { co_return args; })
                                 .handler(QStringLiteral("echo")));
    EXPECT_EQ(test::run(registry.invoke(QStringLiteral("echo"), QStringLiteral("echo"), Json{{"a", 1}})),
              (Json{{"a", 1}}));
    // A known channel without the method fails with the same error as an unknown channel.
    EXPECT_THROW(test::run(registry.invoke(QStringLiteral("echo"), QStringLiteral("other"))), MissingPluginError);
    registry.registrarFor(QStringLiteral("B"));
    registry.registrarFor(QStringLiteral("A"));
    // Keys are listed in the order they were registered, B before A, and not sorted.
    EXPECT_EQ(registry.registeredPluginKeys(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
}

TEST(SecretStore, MemoryStoreRoundTrip) {
    MemorySecretStore store;
    // A missing key reads as an empty optional, not as an error.
    EXPECT_FALSE(test::run(store.read(QStringLiteral("k"))).has_value());
    test::run(store.write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(test::run(store.read(QStringLiteral("k"))), QStringLiteral("v"));
    test::run(store.remove(QStringLiteral("k")));
    EXPECT_FALSE(test::run(store.read(QStringLiteral("k"))).has_value());
}

TEST(InstanceMap, OnePerKeyAndNothingStoredWhenMakingFails) {
    InstanceMap<QString> instances;
    int made = 0;
    auto make = [&](const char *text) {
        // Each factory counts its call before it may throw, so a failed attempt is counted too.
        return [&made, text] {
            ++made;
            if (!*text)
                throw std::invalid_argument("empty");
            return new QString(QString::fromUtf8(text));
        };
    };
    QString &a = instances.get(QStringLiteral("a"), make("first"));
    // The key is already held, so the second factory is not run and the same object comes back.
    EXPECT_EQ(&instances.get(QStringLiteral("a"), make("second")), &a);
    EXPECT_EQ(a, QStringLiteral("first"));
    EXPECT_NE(&instances.get(QStringLiteral("b"), make("other")), &a);
    EXPECT_THROW(instances.get(QStringLiteral("c"), make("")), std::invalid_argument);
    EXPECT_EQ(instances.get(QStringLiteral("c"), make("later")), QStringLiteral("later"));
    // The four are first, other, the one that threw and later. The failed attempt left c free, so
    // later could fill it.
    EXPECT_EQ(made, 4);
}
