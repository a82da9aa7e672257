/*
 * Shows real shells with sample output in the terminal pages, one scene per route variant. The
 * page constructor starts build, a coroutine that picks the scene, has runDemo start a bash and
 * type the demo command where the scene needs one, and then puts the finished page into the
 * layout. Shells are found by id, so the page built for an id shows the controller that runDemo
 * filled. A capture hold spans the whole coroutine, and a guarded pointer covers the waits during
 * which the widget may be deleted.
 */
#include "debug/terminal/terminal_debug_pages.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/terminal/desktop/terminal_controller.h"
#include "features/terminal/desktop/terminal_emulator.h"
#include "features/terminal/desktop/terminal_link_state_manager.h"
#include "features/terminal/desktop/terminal_pages.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace zorv {
namespace {

// Coloured output of a build, the sixteen colours and a listing, drawn by the shell itself.
const QString kDemoCommand = QStringLiteral(
    "clear; printf '\\033[1;32m✔ build\\033[0m finished in \\033[33m1.24s\\033[0m (\\033[36m42\\033[0m files)\\n';"
    " printf '\\033[1;31merror\\033[0m: \\033[1mmissing file\\033[0m src/main.cpp\\n';"
    " printf '\\033[35mwarning\\033[0m: unused variable \\033[4mcount\\033[0m\\n';"
    " for i in 0 1 2 3 4 5 6 7; do printf '\\033[4%dm    \\033[0m' $i; done; printf '\\n';"
    " for i in 0 1 2 3 4 5 6 7; do printf '\\033[10%dm    \\033[0m' $i; done; printf '\\n';"
    " printf '\\033[36m你好，终端\\033[0m — UTF-8 ✓\\n'; ls --color=always -F /usr");

class TerminalDebugPage : public QWidget {
public:
    // The variant splits at the dash: "list-dark" gives scene "list" and brightness "dark", while
    // "list" alone gives an empty brightness.
    explicit TerminalDebugPage(const QString &variant) : _brightness(variant.section(u'-', 1, 1)) {
        setObjectName(QStringLiteral("TerminalDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        fireAndForget(build(variant.section(u'-', 0, 0)));
    }

private:
    // Starts a bash in the home folder showing the demo output; true once it is on screen.
    static QCoro::Task<bool> runDemo(const QString &id) {
        const std::shared_ptr<TerminalController> c = TerminalController::of(id);
        // "debug-running" serves two scenes, so its controller may already be started; then the
        // command is typed into the existing shell.
        if (!c->isStarted) {
            c->setTerminalType(TerminalType::bash);
            c->connect(QDir::homePath());
        }
        // One clock bounds both polling loops, so starting the shell and waiting for its text
        // share the 20 seconds.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && !c->pty())
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        if (!c->pty() || !c->terminal)
            co_return false;
        co_await QCoro::sleepFor(std::chrono::milliseconds(400));
        if (c->terminal)
            c->terminal->typeText(kDemoCommand + u'\r');
        while (clock.elapsed() < 20000 && c->terminal && !c->terminal->screenText().contains(QStringLiteral("你好，终端")))
            co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await QCoro::sleepFor(std::chrono::milliseconds(500));
        co_return true;
    }

    QCoro::Task<> build(QString scene) {
        // The hold lives in the coroutine frame, so each way out, early or late, releases it.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        QPointer<TerminalDebugPage> self(this);
        QWidget *page = nullptr;
        if (scene == u"start") {
            page = buildDesktopTerminalPage(QStringLiteral("debug-start"));
        } else if (scene == u"running") {
            // Here the page goes into the layout before the shell starts. That happens ahead of
            // the first wait, and nothing touches the widget afterwards, so this branch needs no
            // check of self.
            page = buildDesktopTerminalPage(QStringLiteral("debug-running"));
            layout()->addWidget(page);
            co_await runDemo(QStringLiteral("debug-running"));
            co_return;
        } else if (scene == u"list") {
            co_await runDemo(QStringLiteral("debug-list-1"));
            co_await runDemo(QStringLiteral("debug-list-2"));
            // The widget may have been deleted while the shells were starting.
            if (!self)
                co_return;
            page = buildTerminalListPage(nullptr);
        } else if (scene == u"fullscreen") {
            co_await runDemo(QStringLiteral("debug-running"));
            if (!self)
                co_return;
            page = buildTerminalFullScreenPage(QStringLiteral("debug-running"));
        }
        // An unknown scene leaves page null and the widget empty.
        if (!self || !page)
            co_return;
        layout()->addWidget(page);
        co_await QCoro::sleepFor(std::chrono::milliseconds(800));
    }

    DebugBrightness _brightness;
};

} // namespace

void TerminalDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new TerminalDebugPage(state.pathParameters.value(QStringLiteral("variant")));
    });
}

} // namespace zorv
