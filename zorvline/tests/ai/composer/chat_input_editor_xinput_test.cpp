// The composer under real X input on an X server of its own: xdotool's keys reach it through the
// X keyboard, Enter sends and hands the focus back to the emptied editor, the modified Enters
// stay the editor's, and while an input method composes (its preedit on the editor), Enter
// belongs to the input method and sends nothing.
#include "composer_fixture.h"

#include <QInputMethodEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

using namespace zorv;
using namespace zorv::test;

namespace {

void composerXdotool(const QStringList &args) { QProcess::execute(QStringLiteral("xdotool"), args); }

// Counts the Enter presses that reach the editor view, whoever takes them.
class ComposerEnterCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            presses += key == Qt::Key_Return || key == Qt::Key_Enter ? 1 : 0;
        }
        return false;
    }
};

class ComposerOnX : public ComposerTest {
protected:
    void key(const QString &keys) { composerXdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys}); }
    void type(const QString &text) { composerXdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text}); }
    QString markdown() const { return composer->controller()->getMarkdown(); }
};

} // namespace

TEST_F(ComposerOnX, RealKeysSendOnEnterOnlyAndThePreeditKeepsIt) {
    switch (runOnXDisplay()) {
    case XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case XDisplayRun::doneElsewhere: return;
    case XDisplayRun::here: break;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool";
    show(settings());
    window->move(0, 0);
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    composerXdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window->winId())});
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
    focusEditor();

    // Enter on an empty composer: nothing, and no line about it.
    key(QStringLiteral("Return"));
    type(QStringLiteral("hello x"));
    ASSERT_TRUE(waitUntil([&] { return markdown() == QStringLiteral("\n\nhello x"); })) << markdown().toStdString();
    EXPECT_TRUE(sends.isEmpty());

    // Shift+Enter and Alt+Enter do nothing; Control+Enter starts a new block.
    key(QStringLiteral("shift+Return"));
    key(QStringLiteral("alt+Return"));
    key(QStringLiteral("ctrl+Return"));
    ASSERT_TRUE(waitUntil([&] { return composer->controller()->blockManager.blocks.size() == 2; }));
    type(QStringLiteral("two"));
    ASSERT_TRUE(waitUntil([&] { return markdown() == QStringLiteral("\n\nhello x\n\ntwo"); })) << markdown().toStdString();
    EXPECT_TRUE(sends.isEmpty());

    // An input method composing on the editor: its Enter commits, never sends.
    QInputMethodEvent preedit(QStringLiteral("zhong"), {});
    QApplication::sendEvent(composer->editView(), &preedit);
    ASSERT_TRUE(composer->controller()->inputManager.hasComposing());
    ComposerEnterCounter enters;
    composer->editView()->installEventFilter(&enters);
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return enters.presses == 1; }));
    composer->editView()->removeEventFilter(&enters);
    EXPECT_TRUE(composer->controller()->inputManager.hasComposing());
    EXPECT_TRUE(sends.isEmpty());
    QInputMethodEvent commit;
    commit.setCommitString(composerText("中"));
    QApplication::sendEvent(composer->editView(), &commit);
    ASSERT_FALSE(composer->controller()->inputManager.hasComposing());
    ASSERT_TRUE(waitUntil([&] { return markdown().endsWith(composerText("two中")); })) << markdown().toStdString();

    // Enter sends the untrimmed Markdown and the emptied editor has the keyboard again.
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return sendsDone == 1; }));
    EXPECT_EQ(sends, QStringList{composerText("\n\nhello x\n\ntwo中")});
    ASSERT_TRUE(waitUntil([&] { return composer->editView()->hasFocus(); }));
    type(QStringLiteral("next"));
    ASSERT_TRUE(waitUntil([&] { return markdown() == QStringLiteral("\n\nnext"); })) << markdown().toStdString();
}
