// The account popup: from the press on the title bar's account button to the popup's painted
// frame, signed in with the avatar already in the cache (target: 16 ms on the UI thread).
#include "bench_space.h"
#include "testsupport/bench_main.h"
#include "features/account/service/user_service.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/desktop/user_pages.h"
#include "features/account/desktop/user_popup_view.h"
#include "kit/slots/shell_view_slots.h"
#include "parts/nav/user_avatar_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <ctime>

using namespace zorv;

namespace {

struct UserPopupBenchQuiet {
    LogUtil::Sink previous = LogUtil::setSink([](const QString &) {});
    ~UserPopupBenchQuiet() { LogUtil::setSink(previous); }
};

// Signed in with an account whose picture is in the avatar cache; no client is held, so the
// popup asks no server (the profile fetch is a network round trip, not the UI thread's work).
void userPopupBenchSignIn() {
    auto storage = std::make_shared<InMemoryKeyStorage>();
    auto keys = std::make_shared<StoredKeyManager>(storage);
    auto client = std::make_shared<Client>(QStringLiteral("http://127.0.0.1:9/"), keys);
    std::shared_ptr<SessionManager> manager(new SessionManager(client->modules.auth, keys, storage),
                                            [client](SessionManager *m) { delete m; });
    AccountRecord account;
    account.id = 7;
    account.userName = QStringLiteral("安妮");
    account.email = QStringLiteral("ann@example.org");
    account.imageUrl = QStringLiteral("https://assets.invalid/ann.png");
    test::run(manager->registerSignedInUser(QStringLiteral("bench-key"), account));
    userCacheService().holdRpcSession(UserServiceImpl::RpcSession{nullptr, manager});
    QImage picture(256, 256, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0x4F8DF7));
    AccountAvatarCache::instance().put(*account.imageUrl, picture);
}

double userPopupBenchThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void BM_UserPopupFromPressToPaintedFrame(benchmark::State &state) {
    UserPopupBenchQuiet quiet;
    bench::BenchSpace space;
    installUserPages();
    userPopupBenchSignIn();
    QWidget window;
    window.resize(1200, 800);
    auto *bar = new ZorvAppBar({}, &window);
    bar->setGeometry(0, 0, 1200, ZorvAppBar::kHeight);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    QWidget *anchor = bar->avatarButton();
    // One opening first: fonts, icons and styles made once for the program's life.
    auto openAndPaint = [&]() -> UserPopupView * {
        ShellViewSlots::open(ShellViewSlots::userPopupShow, "UserPopupView", anchor);
        UserPopupView *popup = nullptr;
        for (;;) {
            QCoreApplication::processEvents();
            popup = window.findChild<UserPopupView *>();
            if (popup && popup->popupController() && !popup->popupController()->isLoading() && popup->buildCount() > 0 &&
                popup->avatar()->showsImage())
                break;
        }
        QPainter painter(&frame);
        window.render(&painter);
        return popup;
    };
    auto close = [&](UserPopupView *popup) {
        ui::hideDropMenu(popup);
        while (window.findChild<UserPopupView *>()) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    close(openAndPaint());
    double uiMs = 0;
    for (auto _ : state) {
        const double before = userPopupBenchThreadMs();
        UserPopupView *popup = openAndPaint();
        uiMs += userPopupBenchThreadMs() - before;
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        close(popup);
        state.ResumeTiming();
    }
    state.counters["ui_thread_ms"] = uiMs / double(state.iterations());
    userCacheService().resetForTests();
}
BENCHMARK(BM_UserPopupFromPressToPaintedFrame)->Unit(benchmark::kMillisecond)->Iterations(50)->Repetitions(5);

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
