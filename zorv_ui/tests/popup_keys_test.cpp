// The keys of a popup that holds the keyboard itself: each goes to its content once, whatever
// the content does with it; what the content leaves stops at the popup, Tab stays inside and
// Escape closes the popup.
#include "popup_test_window.h"
#include "zorv_ui/popup_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;
using namespace zorv::ui::popup_test;

namespace {

// A content that takes no key at all (not even Tab for its focus chain) and counts the presses
// of each key it is given.
class KeyIgnoringContent : public QWidget {
public:
    QMap<int, int> presses;
    int pressesOf(int key) const { return presses.value(key); }

protected:
    bool event(QEvent *event) override {
        if (event->type() != QEvent::KeyPress)
            return QWidget::event(event);
        ++presses[static_cast<QKeyEvent *>(event)->key()];
        event->ignore();
        return true;
    }
};

class WindowKeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};

struct PopupKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const PopupKey kPopupKeys[] = {
    {"Enter", Qt::Key_Return, {}},        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Space", Qt::Key_Space, {}},         {"Tab", Qt::Key_Tab, {}},
    {"Backtab", Qt::Key_Backtab, Qt::ShiftModifier},
    {"Up", Qt::Key_Up, {}},               {"Down", Qt::Key_Down, {}},
    {"Left", Qt::Key_Left, {}},           {"Right", Qt::Key_Right, {}},
    {"Home", Qt::Key_Home, {}},           {"End", Qt::Key_End, {}},
    {"PageUp", Qt::Key_PageUp, {}},       {"PageDown", Qt::Key_PageDown, {}},
    {"a letter", Qt::Key_A, {}},          {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier},
};

} // namespace

// A popup whose content ignores every key once re-sent the key it forwarded to that content for
// ever (Qt hands an ignored key to the parent, the popup, which sent it on again) until the stack
// overflowed: Enter in such a menu ended the program.
TEST(PopupKeys, AKeyTheContentLeavesReachesItOnceAndGoesNowhereElse) {
    for (const bool modal : {true, false}) {
        for (const PopupKey &k : kPopupKeys) {
            SCOPED_TRACE(std::string(modal ? "modal, " : "non-modal, ") + k.name);
            PopupTestWindow w;
            auto *page = new QPushButton(QStringLiteral("页面"), &w.window);
            page->setGeometry(20, 20, 100, 30);
            page->show();
            WindowKeyCounter windowKeys;
            w.window.installEventFilter(&windowKeys);
            page->setFocus();
            auto *content = new KeyIgnoringContent;
            QPointer<PopupWindowWidget> popup = PopupOverlay::of(page)->showPopup(content, modal);
            nextTurn();
            ASSERT_EQ(QApplication::focusWidget(), popup.data()) << "the popup holds the keyboard itself";

            QTest::keyClick(w.handle(), k.key, k.modifiers);
            nextTurn();

            EXPECT_EQ(content->pressesOf(k.key), 1) << "given to the content exactly once";
            EXPECT_EQ(windowKeys.presses, 0) << "the page behind got the key";
            ASSERT_TRUE(popup && popup->isOpen());
            EXPECT_EQ(QApplication::focusWidget(), popup.data()) << "the keyboard stays with the popup";
            popup->close();
            nextTurn();
        }
    }
}

// With the keyboard on a widget inside, an ignored key climbs to the popup, which neither sends it
// back down nor lets it out; Escape closes the popup either way.
TEST(PopupKeys, AnIgnoredKeyFromInsideStopsAtThePopupAndEscapeClosesIt) {
    for (const bool modal : {true, false}) {
        for (const bool focusInside : {true, false}) {
            SCOPED_TRACE(std::string(modal ? "modal" : "non-modal") + (focusInside ? ", focus inside" : ", popup focused"));
            PopupTestWindow w;
            auto *page = new QPushButton(QStringLiteral("页面"), &w.window);
            page->setGeometry(20, 20, 100, 30);
            page->show();
            WindowKeyCounter windowKeys;
            w.window.installEventFilter(&windowKeys);
            page->setFocus();
            auto *content = new KeyIgnoringContent;
            auto *inner = new KeyIgnoringContent;
            inner->setParent(content);
            inner->setFocusPolicy(Qt::StrongFocus);
            inner->setGeometry(0, 0, 50, 20);
            QPointer<PopupWindowWidget> popup = PopupOverlay::of(page)->showPopup(content, modal);
            nextTurn();
            if (focusInside) {
                inner->setFocus();
                nextTurn();
            }
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Down, Qt::Key_PageDown}) {
                QTest::keyClick(w.handle(), key);
                nextTurn();
            }
            for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Down, Qt::Key_PageDown}) {
                EXPECT_EQ(content->pressesOf(key), 1);
                EXPECT_EQ(inner->pressesOf(key), focusInside ? 1 : 0);
            }
            EXPECT_EQ(windowKeys.presses, 0);
            ASSERT_TRUE(popup && popup->isOpen());
            QTest::keyClick(w.handle(), Qt::Key_Escape);
            nextTurn();
            EXPECT_TRUE(!popup || popup->isClosed()) << "Escape closes the popup";
            EXPECT_EQ(windowKeys.presses, 0);
        }
    }
}
