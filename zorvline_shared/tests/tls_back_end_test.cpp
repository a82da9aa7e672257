// The TLS back end's load aside: one for the process, awaited by every caller, and a caller
// that is no coroutine answered on its context's thread, never once its context has gone.
#include "testsupport/test_support.h"
#include "testsupport/tls_back_end_probe.h"
#include "zorvline_shared/tls_back_end.h"

#include <QObject>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace zorv {
namespace {

// "plain <n> coroutines <n> live <n> gone <n>" and the loads, where each count is the callers
// that went on: a plain address's caller at once, two awaiting coroutines, a caller with a live
// context and one whose context was destroyed before the load ended.
constexpr char kCallersChild[] = "tls-back-end-callers";
const test::ChildMode callersChild(kCallersChild, [] {
    int plain = 0;
    int coroutines = 0;
    int live = 0;
    int gone = 0;
    QObject context;
    auto goneContext = std::make_unique<QObject>();
    auto waiter = [](int &done) -> QCoro::Task<> {
        co_await loadTlsBackEndAside();
        ++done;
    };
    const QUrl https(QStringLiteral("https://127.0.0.1:1/"));
    return test::printTlsBackEndLoadsOf([&] {
        auto first = waiter(coroutines);
        afterTlsBackEndLoadedFor(&context, QUrl(QStringLiteral("http://127.0.0.1:1/")), [&] { ++plain; });
        const int plainAtOnce = plain;
        afterTlsBackEndLoadedFor(&context, https, [&] { ++live; });
        afterTlsBackEndLoadedFor(goneContext.get(), https, [&] { ++gone; });
        auto second = waiter(coroutines);
        goneContext.reset();
        test::waitUntil([&] { return coroutines == 2 && live == 1; });
        test::pump(std::chrono::milliseconds(50));
        // Once loaded, a caller goes on at once.
        afterTlsBackEndLoadedFor(&context, https, [&] { ++live; });
        QTextStream(stdout) << "plain " << plainAtOnce << " coroutines " << coroutines << " live " << live << " gone "
                            << gone << ' ';
    });
});

} // namespace

TEST(TlsBackEnd, EveryCallerGoesOnAfterOneLoadAsideAndNoneWhoseContextWent) {
    const test::ChildOutcome child = test::runChildMode(kCallersChild);
    ASSERT_TRUE(child.ended);
    EXPECT_EQ(child.exitCode, 0) << child.err.toStdString();
    EXPECT_TRUE(child.out.contains(QLatin1String("plain 1 coroutines 2 live 2 gone 0 main 0 aside 1")))
        << child.out.toStdString();
}

} // namespace zorv
