#pragma once
// The composer in a window of a configured current space, with the AI log lines recorded and the
// sends the host received.
#include "../ai_fixture.h"
#include "core/space/space_config_service.h"
#include "features/ai/ui/chat_input_editor.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QCoro/QCoroSignal>
#include <QTimer>
#include <QTest>
#include <QVBoxLayout>

namespace zorv::test {

inline QString composerText(const char *s) { return QString::fromUtf8(s); }

class ComposerTest : public AiTest {
protected:
    void SetUp() override {
        AiTest::SetUp();
        previousSink = LogUtil::setSink([this](const QString &line) { lines.append(line); });
    }
    void TearDown() override {
        delete window;
        LogUtil::setSink(previousSink);
        AiTest::TearDown();
    }
    ChatInputEditorSettings settings() {
        ChatInputEditorSettings s;
        s.onSend = [this](QString text) -> QCoro::Task<> {
            sends.append(text);
            if (holdSend) {
                // The host's send waits until the test opens the gate.
                QTimer *gate = holdSend.get();
                auto opened = qCoro(gate, &QTimer::timeout);
                co_await opened;
            }
            ++sendsDone;
        };
        return s;
    }
    ChatInputEditor *show(ChatInputEditorSettings s, QSize size = QSize(720, 220)) {
        window = new QWidget;
        window->resize(size);
        auto *column = new QVBoxLayout(window);
        column->addStretch(1);
        composer = new ChatInputEditor(std::move(s), window);
        column->addWidget(composer);
        window->show();
        QApplication::setActiveWindow(window);
        focusEditor();
        return composer;
    }
    // The keyboard in the editor, with its caret placed (as a click into it does).
    void focusEditor() {
        waitUntil([&] { return composer->editView()->isVisible(); });
        composer->editView()->setFocus(Qt::MouseFocusReason);
        waitUntil([&] { return composer->controller()->cursorState.cursorPosition().has_value(); });
    }
    // Types into the editor the way the keyboard does.
    void typeText(const QString &text) {
        for (const QChar ch : text) {
            const int key = ch.unicode() < 0x80 ? QKeySequence(QString(ch).toUpper())[0].key() : int(Qt::Key_unknown);
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(composer->editView(), &down);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(composer->editView(), &up);
        }
    }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(composer->editView(), key, mods); }
    // Holds the next sends until openGate().
    void holdSends() {
        holdSend = std::make_shared<QTimer>();
        holdSend->setSingleShot(true);
        holdSend->setInterval(0);
    }
    void openGate() { holdSend->start(); }
    int linesWith(const QString &part) const {
        int n = 0;
        for (const QString &l : lines)
            n += l.contains(part) ? 1 : 0;
        return n;
    }
    QWidget *window = nullptr;
    ChatInputEditor *composer = nullptr;
    QStringList sends;
    QStringList lines;
    LogUtil::Sink previousSink;
    int sendsDone = 0;
    std::shared_ptr<QTimer> holdSend;
};

} // namespace zorv::test
