#include "terminal_fixture.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/terminal/desktop/task_node_terminal_controller.h"
#include "features/terminal/desktop/task_node_terminal_view.h"
#include "features/terminal/desktop/terminal_emulator_view.h"
#include "features/terminal/desktop/terminal_view.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_text.h"

#include <QClipboard>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QTest>

namespace zorv::test {
namespace {

class TerminalViewTest : public TerminalFixture {
protected:
    void SetUp() override {
        TerminalFixture::SetUp();
        window.resize(1000, 700);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override {
        qDeleteAll(window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        TerminalView::setDirectoryPicker(nullptr);
        // A press without its release stays held for the rest of the process: every later
        // test's left click would then carry the right button too, and its buttons ignore it.
        EXPECT_EQ(QGuiApplication::mouseButtons(), Qt::NoButton) << "a mouse button is left held";
        TerminalFixture::TearDown();
    }
    TerminalView *place(TerminalView *view, QRect where = QRect(0, 0, 1000, 700)) {
        view->setParent(&window);
        view->setGeometry(where);
        view->show();
        pump(std::chrono::milliseconds(20));
        return view;
    }
    static bool showsTerminal(TerminalView *v) { return v->emulatorView() && v->emulatorView()->isVisible(); }
    // A view of the id's terminal, which nothing else of the case holds.
    static TerminalView *unheldView(const QString &id) { return new TerminalView(TerminalController::of(id).get()); }
    // Waits until the controller is deleted (also when it was let go of outside an event loop).
    static bool isDeleted(const QPointer<TerminalController> &c) {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return c.isNull();
        });
    }
    QWidget window;
};

// The fixture's login shell is bash: that is what starts, and what the card names.
TEST_F(TerminalViewTest, TheStartCardOfAFreshInstallationShowsNoDirectoryAndTheShellThatStarts) {
    TerminalController &c = newTerminal();
    auto *view = place(new TerminalView(&c));
    ASSERT_NE(view->startCard(), nullptr);
    EXPECT_EQ(view->directoryText()->text(), u"未选择");
    EXPECT_EQ(view->typeButton()->settings().label, u"Bash");
    EXPECT_EQ(view->directoryButton()->settings().tooltip, u"更改目录");
    EXPECT_EQ(view->startButton()->settings().label, u"启动");

    // The directory picker: a choice is kept, a cancel changes nothing.
    QTemporaryDir dir;
    std::optional<QString> answer = dir.path();
    TerminalView::setDirectoryPicker([&](QWidget *, const QString &) { return answer; });
    view->_selectDirectory();
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(c.workPath, dir.path());
    EXPECT_EQ(view->directoryText()->text(), dir.path());
    answer.reset();
    view->_selectDirectory();
    EXPECT_EQ(c.workPath, dir.path());

    // The type menu offers zsh, bash and claude; a choice shows on the button.
    view->_openTypeMenu();
    pump(std::chrono::milliseconds(50));
    auto cards = window.findChildren<DesktopPopupMenuCard *>();
    ASSERT_EQ(cards.size(), 1);
    QStringList labels;
    for (const auto &e : cards[0]->entries())
        labels << e.label;
    EXPECT_EQ(labels, QStringList({"Zsh", "Bash", "Claude"}));
    QTest::mouseClick(cards[0]->rows()[1], Qt::LeftButton);
    pump(std::chrono::milliseconds(50));
    EXPECT_EQ(c.selectedTerminalType(), TerminalType::bash);
    EXPECT_EQ(view->typeButton()->settings().label, u"Bash");
}

// With no type chosen the start card names the shell that will start: the login shell, or, with
// none, the default where the machine has it and else a shell it has. It said "Zsh" whatever ran.
TEST_F(TerminalViewTest, TheStartCardNamesTheShellThatWillStart) {
    const bool zsh = QFileInfo(QStringLiteral("/bin/zsh")).isExecutable();
    struct Case {
        const char *login;
        QString label;
        QString shell;
    };
    const Case cases[] = {
        {"/bin/bash", QStringLiteral("Bash"), QStringLiteral("/bin/bash")},
        {"/bin/sh", QStringLiteral("Sh"), QStringLiteral("/bin/sh")},
        {"/usr/bin/fish", QStringLiteral("Fish"), QStringLiteral("/usr/bin/fish")},
        {"", zsh ? QStringLiteral("Zsh") : QStringLiteral("Bash"), zsh ? QStringLiteral("/bin/zsh") : QStringLiteral("/bin/bash")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.login);
        qputenv("SHELL", k.login);
        TerminalController &c = newTerminal();
        auto *view = place(new TerminalView(&c));
        EXPECT_EQ(view->typeButton()->settings().label, k.label);
        EXPECT_EQ(c.getCurrentShell(), k.shell);
        delete view;
    }
}

TEST_F(TerminalViewTest, TwoViewsOfOneControllerFollowItsStartAndClose) {
    TerminalController &c = newTerminal();
    QTemporaryDir dir;
    c.setWorkingDirectory(dir.path());
    c.setTerminalType(TerminalType::sh);
    int closes = 0;
    auto *a = place(new TerminalView(&c), QRect(0, 0, 500, 700));
    auto *b = place(new TerminalView(&c, {.onClose = [&] { ++closes; }, .autofocus = false}), QRect(500, 0, 500, 700));
    QTest::mouseClick(a->startButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return c.pty() != nullptr; }));
    rememberSession(c.pty()->pid());
    ASSERT_TRUE(waitUntil([&] { return showsTerminal(a) && showsTerminal(b); }));
    EXPECT_EQ(a->emulatorView()->terminal(), c.terminal);
    EXPECT_EQ(b->emulatorView()->terminal(), c.terminal);
    // The floating buttons, in order.
    QStringList tips;
    for (auto *button : b->floatingActions()->findChildren<DesktopButton *>())
        tips << button->settings().tooltip;
    EXPECT_EQ(tips, QStringList({"全屏", "重启", "关闭", "更多选项"}));
    // The emulator was sized to its view: the pseudo-terminal follows.
    EXPECT_EQ(c.pty()->columns(), c.terminal->columns());
    EXPECT_GT(c.terminal->columns(), 20);

    QTest::mouseClick(b->floatingButton(QStringLiteral("关闭")), Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    ASSERT_TRUE(waitUntil([&] { return a->startCard() && b->startCard(); }));
    EXPECT_EQ(a->directoryText()->text(), dir.path());
    EXPECT_EQ(b->typeButton()->settings().label, u"Sh");
}

TEST_F(TerminalViewTest, TheMenuAndTheRightButtonCopyOrPaste) {
    TerminalController &c = newTerminal();
    auto *view = place(new TerminalView(&c));
    startShell(c, TerminalType::bash);
    ASSERT_TRUE(waitUntil([&] { return showsTerminal(view); }));
    view->_openMenu();
    pump(std::chrono::milliseconds(50));
    auto cards = window.findChildren<DesktopPopupMenuCard *>();
    ASSERT_EQ(cards.size(), 1);
    QStringList values;
    for (const auto &e : cards[0]->entries())
        values << (e.isDivider() ? QStringLiteral("-") : e.value.toString());
    EXPECT_EQ(values, QStringList({"fullscreen", "-", "restart", "close", "-", "copy", "paste"}));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    pump(std::chrono::milliseconds(50));

    // Without a selection the right button pastes (on its press; each click is released, so
    // that no button stays held for the tests after this one).
    QGuiApplication::clipboard()->setText(QStringLiteral("echo right-paste"));
    TerminalEmulatorView *emulator = view->emulatorView();
    QTest::mouseClick(emulator->viewport(), Qt::RightButton, {}, QPoint(40, 40));
    c.terminal->typeText(QStringLiteral("\r"));
    ASSERT_TRUE(waitForLine(c, QStringLiteral("right-paste"))) << terminalText(c.terminal).toStdString();
    // A selection dragged with the left button is copied by the right one, and cleared.
    qint64 line = -1;
    for (qint64 l = c.terminal->firstLine(); l < c.terminal->endLine(); ++l)
        if (c.terminal->lineText(l) == u"right-paste")
            line = l;
    ASSERT_GE(line, emulator->topLine());
    const int row = int(line - emulator->topLine());
    const QSizeF cell = emulator->cellSize();
    const int y = int(emulator->padding() + (row + 0.5) * cell.height());
    QTest::mousePress(emulator->viewport(), Qt::LeftButton, {}, QPoint(emulator->padding() + 1, y));
    QTest::mouseMove(emulator->viewport(), QPoint(int(emulator->padding() + 5 * cell.width() + 1), y));
    QTest::mouseRelease(emulator->viewport(), Qt::LeftButton, {}, QPoint(int(emulator->padding() + 5 * cell.width() + 1), y));
    ASSERT_TRUE(c.viewController->hasSelection());
    QTest::mouseClick(emulator->viewport(), Qt::RightButton, {}, QPoint(40, 40));
    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == u"right"; }))
        << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_FALSE(c.viewController->hasSelection());
}

TEST_F(TerminalViewTest, KeysTypedIntoTheViewReachTheShell) {
    TerminalController &c = newTerminal();
    LogCapture log;
    auto *view = place(new TerminalView(&c));
    startShell(c, TerminalType::bash);
    ASSERT_TRUE(waitUntil([&] { return showsTerminal(view) && view->emulatorView()->hasFocus(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("focus changed: true")));
    QTest::keyClicks(view->emulatorView(), QStringLiteral("echo $((6*7))"));
    QTest::keyClick(view->emulatorView(), Qt::Key_Return);
    EXPECT_TRUE(waitForLine(c, QStringLiteral("42"))) << terminalText(c.terminal).toStdString();
    // Tab belongs to the shell, not to focus traversal.
    QTest::keyClick(view->emulatorView(), Qt::Key_Tab);
    EXPECT_TRUE(view->emulatorView()->hasFocus());
}

TEST_F(TerminalViewTest, TheTaskItemPageShowsTheOpenedItemsTerminal) {
    TaskNodeTerminalController controller;
    auto *page = new TaskNodeTerminalView(&controller);
    page->setParent(&window);
    page->setGeometry(0, 0, 800, 600);
    page->show();
    pump(std::chrono::milliseconds(20));
    ASSERT_NE(page->placeholder(), nullptr);
    EXPECT_EQ(static_cast<DesktopText *>(page->placeholder())->text(), u"请选择节点");
    const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
    TerminalController &a = newTerminal(first);
    newTerminal(second);
    controller.setTaskNodeId(first);
    pump(std::chrono::milliseconds(20));
    ASSERT_NE(page->terminalView(), nullptr);
    EXPECT_EQ(page->terminalView()->terminalController(), &a);
    startShell(a, TerminalType::sh);
    controller.setTaskNodeId(second);
    pump(std::chrono::milliseconds(20));
    EXPECT_EQ(page->terminalView()->terminalController()->terminalId, second);
    EXPECT_TRUE(a.isStarted); // the first item's shell keeps running
    EXPECT_TRUE(a.pty()->isRunning());
}

// Closing a terminal frees it with its last view: its emulator, its scroll-back and its shell's
// session go, and the next request for the id makes a new one. A started terminal outlives its
// views (and a restart without any view) until it is closed.
TEST_F(TerminalViewTest, AClosedTerminalGoesWithItsLastViewAndItsShellWithIt) {
    enum class Then { nothing, closeInTheView, closeWithoutViews, restartWithoutViewsThenClose };
    const struct {
        const char *name;
        bool start;
        Then then;
    } cases[] = {
        {"never started", false, Then::nothing},
        {"closed in its view", true, Then::closeInTheView},
        {"closed after its view went", true, Then::closeWithoutViews},
        {"restarted after its view went, then closed", true, Then::restartWithoutViewsThenClose},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        TerminalView *view = place(unheldView(id));
        const QPointer<TerminalController> c = view->terminalController();
        QPointer<TerminalEmulator> emulator;
        QList<pid_t> sessions;
        auto startedSession = [&] {
            EXPECT_TRUE(waitUntil([&] { return c && c->pty() != nullptr; }));
            if (!c || !c->pty())
                return false;
            sessions.append(c->pty()->pid());
            rememberSession(sessions.last());
            emulator = c->terminal;
            return true;
        };
        if (k.start) {
            c->setTerminalType(TerminalType::sh);
            c->connect(std::nullopt);
            ASSERT_TRUE(startedSession());
        }
        if (k.then == Then::closeInTheView)
            c->close();
        delete view;
        if (k.then == Then::closeWithoutViews || k.then == Then::restartWithoutViewsThenClose) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(c) << "a started terminal went with its view";
            EXPECT_EQ(TerminalController::find(id), c.data());
            EXPECT_TRUE(c->pty()->isRunning());
            if (k.then == Then::restartWithoutViewsThenClose) {
                c->restart();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                ASSERT_TRUE(c) << "a restarted terminal went";
                ASSERT_TRUE(startedSession());
                EXPECT_NE(sessions.first(), sessions.last());
            }
            c->close();
        }
        EXPECT_TRUE(isDeleted(c)) << "the terminal stays after it was closed and its view went";
        EXPECT_TRUE(emulator.isNull());
        EXPECT_EQ(TerminalController::find(id), nullptr);
        for (const auto &[listed, controller] : TerminalController::getAllInstances())
            EXPECT_FALSE(listed == id) << "still listed";
        for (pid_t sid : sessions)
            EXPECT_TRUE(waitUntil([sid] { return PseudoTerminal::sessionProcesses(sid).isEmpty(); }))
                << "processes of session " << sid << " left behind";
    }
}

} // namespace
// The terminal's cells are a grid on any machine: its font is the program's fixed-pitch family,
// whatever the machine's "monospace" resolves to (a proportional fallback on some).
TEST(TerminalFont, IsTheProgramsFixedPitchFamilyWithoutLigatures) {
    const QFont font = TerminalEmulatorView::terminalFont();
    const QFontInfo info(font);
    EXPECT_TRUE(info.fixedPitch()) << info.family().toStdString();
    EXPECT_EQ(info.family(), QStringLiteral("JetBrains Mono"));
    EXPECT_EQ(info.pixelSize(), 13);
    EXPECT_TRUE(font.styleStrategy() & QFont::PreferNoShaping);
}

} // namespace zorv::test
