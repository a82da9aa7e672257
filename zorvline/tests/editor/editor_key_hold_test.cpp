// The keys typed right after a command that opens an editor: held until a text field of the
// window takes the focus and handed to it in order, or, when the hold ends early, handed to
// whatever has the focus then.
#include "testsupport/test_support.h"
#include "parts/editor/base/editor_key_hold.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace zorv;
using namespace std::chrono_literals;

namespace {

// A window with a button holding the focus, as after a click on a create command.
struct KeyHoldWindow {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QPushButton *button = new QPushButton(QStringLiteral("新建"), window.get());
    QLineEdit *earlier = new QLineEdit(window.get()); // a field of the window that is not the new editor

    KeyHoldWindow() {
        auto *box = new QVBoxLayout(window.get());
        box->addWidget(button);
        box->addWidget(earlier);
        window->resize(400, 300);
        window->show();
        QApplication::setActiveWindow(window.get());
        button->setFocus();
        test::pump();
    }
    // Keys as X delivers them: to the widget with the focus, else the window.
    void type(const QString &text) {
        for (const char32_t point : text.toUcs4()) {
            QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            const QString ch = QString::fromUcs4(&point, 1);
            if (point < 0x80)
                QTest::keyClicks(to, ch);
            else
                QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, ch, Qt::NoModifier);
        }
    }
    QLineEdit *openEditor() {
        auto *field = new QLineEdit(window.get());
        window->layout()->addWidget(field);
        field->show();
        field->setFocus();
        return field;
    }
};

bool keyHoldEnded() {
    return test::waitUntil([] {
        test::pump();
        return !keysHeldForNextEditor();
    });
}

} // namespace

TEST(EditorKeyHold, KeysTypedBeforeTheEditorOpensReachItInOrder) {
    KeyHoldWindow w;
    holdKeysForNextEditor(w.button);
    w.type(QStringLiteral("周报ab"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    w.type(QStringLiteral("c🙂"));
    test::pump(50ms);
    EXPECT_TRUE(keysHeldForNextEditor());
    EXPECT_TRUE(w.button->text() == QStringLiteral("新建") && w.earlier->text().isEmpty());
    QPointer<QLineEdit> field = w.openEditor();
    ASSERT_TRUE(keyHoldEnded());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("周报ac🙂"));
    // Later keys go straight to it.
    w.type(QStringLiteral("d"));
    EXPECT_EQ(field->text(), QStringLiteral("周报ac🙂d"));
}

// Ending early hands the keys held so far to the widget with the focus, as without the hold: a
// shortcut and Esc act at once, a click and the time limit end it too.
TEST(EditorKeyHold, EndingEarlyHandsTheKeysToTheFocusedWidget) {
    const std::vector<std::pair<const char *, std::function<void(KeyHoldWindow &)>>> endings = {
        {"Ctrl+A", [](KeyHoldWindow &w) { QTest::keyClick(w.earlier, Qt::Key_A, Qt::ControlModifier); }},
        {"Esc", [](KeyHoldWindow &w) { QTest::keyClick(w.earlier, Qt::Key_Escape); }},
        {"click", [](KeyHoldWindow &w) { QTest::mouseClick(w.earlier, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4)); }},
        {"limit", [](KeyHoldWindow &) {}},
    };
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        KeyHoldWindow w;
        w.earlier->setFocus();
        holdKeysForNextEditor(w.button, 300ms);
        w.type(QStringLiteral("xy"));
        EXPECT_TRUE(w.earlier->text().isEmpty());
        end(w);
        ASSERT_TRUE(keyHoldEnded());
        EXPECT_EQ(w.earlier->text(), QStringLiteral("xy"));
        // The hold is over: a field opened now takes no keys of its own accord.
        QPointer<QLineEdit> field = w.openEditor();
        test::pump();
        EXPECT_TRUE(field && field->text().isEmpty());
    }
}
