// Popup life: the window's popup layer, outside presses, the modal barrier, hideDropMenu and show results.
#include "popup_test_window.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/pointer_down_watcher.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;
using namespace zorv::ui::popup_test;

namespace {

QLabel *cardLabel(const QString &text) {
    auto *label = new QLabel(text);
    label->setAutoFillBackground(true);
    return label;
}

// Shows a custom popup 200 wide and 100 high below the anchor.
QCoro::Task<> showCard(QWidget *anchor, bool modal, QPointer<QWidget> *made = nullptr) {
    CustomDropMenuOptions options;
    options.modal = modal;
    return showCustomDropMenu(
        [made](QWidget *) {
            QLabel *label = cardLabel(QStringLiteral("卡片"));
            if (made)
                *made = label;
            return label;
        },
        anchor, 100, 200, options);
}

// A popup content: a stack with one card at (300, 200).
PopupStack *stackedCard() {
    auto *stack = new PopupStack;
    PopupPosition position;
    position.topLeft = QPointF(300, 200);
    position.size = QSizeF(120, 60);
    stack->addPopup(cardLabel(QStringLiteral("面板")), position);
    return stack;
}

PopupOverlay *overlayOf(QWidget *w) { return PopupOverlay::find(w); }

} // namespace

TEST(PopupOverlay, OnePerWindowAboveThePagesTakingInputOnlyOnItsLayers) {
    PopupTestWindow w;
    auto *page = new PressTarget(&w.window);
    page->setGeometry(w.window.rect());
    page->show();
    EXPECT_EQ(PopupOverlay::find(page), nullptr);
    PopupOverlay *overlay = PopupOverlay::of(page);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), &w.window);
    EXPECT_EQ(PopupOverlay::of(page), overlay); // one per window
    EXPECT_EQ(overlay->geometry(), w.window.rect());
    EXPECT_TRUE(overlay->isHidden()); // nothing to show

    CompletionCount done;
    QPointer<QWidget> card;
    auto running = countCompletions(showCard(page, false, &card), &done);
    ASSERT_TRUE(card);
    EXPECT_EQ(PopupOverlay::of(card), overlay); // from inside a popup: the same layer
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(w.widgetAt(w.centreOf(card)), card.data());
    EXPECT_EQ(w.widgetAt(QPoint(700, 500)), page); // beside the card the page takes input

    w.window.resize(900, 700); // follows its window
    nextTurn();
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 900, 700));
    // A page added later stays below.
    auto *later = new PressTarget(&w.window);
    later->setGeometry(0, 0, 900, 700);
    later->show();
    nextTurn();
    EXPECT_EQ(w.widgetAt(w.centreOf(card)), card.data());
    hideDropMenu(card);
    nextTurn();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_EQ(PointerDownWatcher::subscriberCount(), 0); // the watcher goes with the popup
}

TEST(PopupOverlay, NonModalClosesOnAPressOutsideItsCardAndThePressStillReachesItsTarget) {
    PopupTestWindow w;
    auto *anchor = new PressTarget(&w.window);
    anchor->setGeometry(20, 20, 100, 30);
    anchor->show();
    auto *page = new PressTarget(&w.window);
    page->setGeometry(0, 300, 800, 300);
    page->show();

    struct Case {
        const char *name;
        std::function<QPoint()> where;
        PressTarget *target; // who gets the press
    };
    const std::vector<Case> cases = {
        {"on the anchor that opened it", [&] { return w.centreOf(anchor); }, anchor},
        {"on the page", [] { return QPoint(400, 450); }, page},
        {"on empty window space beside the card", [] { return QPoint(600, 100); }, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CompletionCount done;
        QPointer<QWidget> card;
        auto running = countCompletions(showCard(anchor, false, &card), &done);
        ASSERT_TRUE(card);
        QPointer<PopupWindowWidget> popup = PopupWindowWidget::enclosing(card);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(card->mapTo(&w.window, QPoint(0, 0)), QPoint(20, 50)); // below the anchor
        // A press on the card itself keeps it.
        w.clickAt(w.centreOf(card));
        nextTurn();
        EXPECT_TRUE(popup->isOpen());
        const int before = c.target ? c.target->presses : 0;
        w.pressAt(c.where());
        w.releaseAt(c.where());
        EXPECT_TRUE(!popup || popup->isClosed()); // or gone: its deletion may run in the release
        if (c.target) {
            EXPECT_EQ(c.target->presses, before + 1);
        }
        nextTurn();
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(card);
    }
}

TEST(PopupOverlay, ModalClosesOnABarrierTapOrHideDropMenuOrEscapeAndKeepsClicksFromThePage) {
    PopupTestWindow w;
    auto *anchor = new PressTarget(&w.window);
    anchor->setGeometry(20, 20, 100, 30);
    anchor->show();

    // A barrier tap: the anchor under it gets nothing.
    {
        CompletionCount done;
        QPointer<QWidget> card;
        auto running = countCompletions(showCard(anchor, true, &card), &done);
        QPointer<PopupWindowWidget> popup = PopupWindowWidget::enclosing(card);
        ASSERT_TRUE(popup && popup->isModal());
        w.click(card); // on the content: stays
        nextTurn();
        EXPECT_TRUE(popup->isOpen());
        w.click(anchor);
        EXPECT_EQ(anchor->presses, 0);
        EXPECT_TRUE(!popup || popup->isClosed()); // or gone: its deletion may run in the release
        nextTurn();
        EXPECT_EQ(done, 1);
    }
    // hideDropMenu from its content.
    {
        CompletionCount done;
        QPointer<QWidget> card;
        auto running = countCompletions(showCard(anchor, true, &card), &done);
        hideDropMenu(card);
        nextTurn();
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(card);
    }
    // Escape, as the dialog route's dismiss.
    {
        CompletionCount done;
        QPointer<QWidget> card;
        auto running = countCompletions(showCard(anchor, true, &card), &done);
        PopupWindowWidget *popup = PopupWindowWidget::enclosing(card);
        QTest::keyClick(popup, Qt::Key_Escape);
        nextTurn();
        EXPECT_EQ(done, 1);
    }
    // Outside presses do not close a modal popup through the pointer watcher: only its barrier does.
    EXPECT_EQ(PointerDownWatcher::subscriberCount(), 0);
}

namespace {
// Counts the key presses that reach a widget, its own or passed up from its children.
class PopupKeyCounter : public QObject {
public:
    int presses = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return false;
    }
};
} // namespace

// Keys went through the window like a user's: after the dialog's last button Tab once moved to
// the page behind, Space then pressed the page's button and Alt+Left went back behind the dialog.
TEST(PopupOverlay, ModalKeepsTheKeyboardInsideAndNoKeyOrWindowShortcutReachesThePage) {
    PopupTestWindow w;
    auto *pageButton = new QPushButton(QStringLiteral("页面按钮"), &w.window);
    pageButton->setGeometry(20, 20, 120, 30);
    pageButton->show();
    int pageClicks = 0, backs = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++pageClicks; });
    auto *back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), &w.window);
    back->setContext(Qt::WindowShortcut);
    QObject::connect(back, &QShortcut::activated, [&] { ++backs; });
    PopupKeyCounter windowKeys;
    w.window.installEventFilter(&windowKeys);
    auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(w.handle(), k, m);
        nextTurn();
    };
    pageButton->setFocus();
    key(Qt::Key_Left, Qt::AltModifier);
    ASSERT_EQ(backs, 1) << "the shortcut works without a popup";

    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    auto *ok = new QPushButton(QStringLiteral("确定"));
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    row->addWidget(ok);
    row->addWidget(cancel);
    int cancels = 0;
    QObject::connect(cancel, &QPushButton::clicked, [&] { ++cancels; });
    PopupWindowWidget *popup = PopupOverlay::of(pageButton)->showPopup(content, true);
    nextTurn();
    ok->setFocus();
    nextTurn();

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *focusAfter;
    };
    const Step steps[] = {{Qt::Key_Tab, {}, cancel},      {Qt::Key_Tab, {}, ok},
                          {Qt::Key_Tab, {}, cancel},      {Qt::Key_Backtab, Qt::ShiftModifier, ok},
                          {Qt::Key_Backtab, Qt::ShiftModifier, cancel}, {Qt::Key_Tab, Qt::ShiftModifier, ok},
                          {Qt::Key_Tab, {}, cancel}};
    for (const Step &step : steps) {
        key(step.key, step.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), step.focusAfter)
            << "after " << QKeySequence(step.key | step.modifiers).toString().toStdString() << " focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << " "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "");
    }
    key(Qt::Key_Space);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(pageClicks, 0);

    // Neither a window shortcut nor a key the dialog leaves reaches the page.
    const int keysBefore = windowKeys.presses;
    key(Qt::Key_Left, Qt::AltModifier);
    key(Qt::Key_A);
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(backs, 1);
    EXPECT_EQ(windowKeys.presses, keysBefore);

    // Focus moved behind the dialog comes back into it.
    pageButton->setFocus();
    nextTurn();
    EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget()));
    key(Qt::Key_Space);
    EXPECT_EQ(pageClicks, 0);

    // A shortcut of the dialog's own still works.
    int own = 0;
    auto *ownShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), content);
    QObject::connect(ownShortcut, &QShortcut::activated, [&] { ++own; });
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(own, 1);

    // Closed: the page has its keyboard back.
    popup->close();
    nextTurn();
    pageButton->setFocus();
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(backs, 2);
    key(Qt::Key_Space);
    EXPECT_EQ(pageClicks, 1);
}

// A dialog that swaps a focused field for its text (a name saved) deletes the field: the
// keyboard stays in the dialog, and Escape still closes it.
TEST(PopupOverlay, AModalWhoseFocusedFieldIsDeletedKeepsTheKeyboardAndClosesOnEscape) {
    PopupTestWindow w;
    auto *pageButton = new QPushButton(QStringLiteral("页面按钮"), &w.window);
    pageButton->setGeometry(20, 20, 120, 30);
    pageButton->show();
    PopupKeyCounter windowKeys;
    w.window.installEventFilter(&windowKeys);
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    auto *field = new QLineEdit;
    auto *save = new QPushButton(QStringLiteral("保存"));
    row->addWidget(field);
    row->addWidget(save);
    QPointer<PopupWindowWidget> popup = PopupOverlay::of(pageButton)->showPopup(content, true);
    nextTurn();
    field->setFocus();
    nextTurn();
    ASSERT_EQ(QApplication::focusWidget(), field);
    delete field;
    nextTurn();
    EXPECT_TRUE(popup->holdsFocusOf(QApplication::focusWidget()))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
    QTest::keyClick(w.handle(), Qt::Key_Escape);
    nextTurn();
    EXPECT_TRUE(!popup || popup->isClosed());
    EXPECT_EQ(windowKeys.presses, 0) << "the page behind got no key";
}

TEST(PopupOverlay, HideDropMenuClosesExactlyItsOwnPopup) {
    PopupTestWindow w;
    auto *anchor = new PressTarget(&w.window);
    anchor->setGeometry(20, 20, 100, 30);
    anchor->show();
    CompletionCount doneA, doneB;
    QPointer<QWidget> cardA, cardB;
    auto a = countCompletions(showCard(anchor, true, &cardA), &doneA);
    // Another modal popup above the first, as a page pushed over it.
    auto b = countCompletions(showCard(anchor, true, &cardB), &doneB);
    PopupWindowWidget *popupB = PopupWindowWidget::enclosing(cardB);
    hideDropMenu(cardA);
    nextTurn();
    EXPECT_EQ(doneA, 1);
    EXPECT_EQ(doneB, 0);
    EXPECT_TRUE(popupB->isOpen());
    EXPECT_EQ(PopupOverlay::find(anchor)->popups(), QList<PopupWindowWidget *>{popupB});
    // A context in no popup: nothing happens.
    hideDropMenu(anchor);
    hideDropMenu(nullptr);
    nextTurn();
    EXPECT_TRUE(popupB->isOpen());
    hideDropMenu(cardB);
    hideDropMenu(cardB); // a second close of the same popup changes nothing
    nextTurn();
    EXPECT_EQ(doneB, 1);
}

TEST(PopupOverlay, EveryShowResultCompletesExactlyOnceHoweverThePopupClosed) {
    PopupTestWindow w;
    auto *anchor = new PressTarget(&w.window);
    anchor->setGeometry(20, 20, 100, 30);
    anchor->show();
    using Show = std::function<QCoro::Task<>()>;
    const QList<DropMenu> items = {DropMenu::text(QStringLiteral("复制")), DropMenu::text(QStringLiteral("删除"))};
    const std::vector<std::pair<const char *, Show>> shows = {
        {"showPopupWindow", [&] { return showPopupWindow(anchor, stackedCard()); }},
        {"showDropMenu", [&] { return showDropMenu(anchor, items, std::nullopt, 40, 180); }},
        {"showDropMenu modal", [&] { return showDropMenu(anchor, items, std::nullopt, 40, 180, {.modal = true}); }},
        {"showMouseDropMenu", [&] { return showMouseDropMenu(anchor, QRectF(300, 200, 0, 0), items); }},
        {"showCustomDropMenu", [&] { return showCard(anchor, false); }},
        {"showCustomDropMenu modal", [&] { return showCard(anchor, true); }},
    };
    using Close = std::function<void(PopupWindowWidget *)>;
    const std::vector<std::pair<const char *, Close>> closes = {
        {"pointer-down outside (barrier tap when modal)",
         [&](PopupWindowWidget *) { w.clickAt(QPoint(780, 580)); }},
        {"hideDropMenu twice",
         [](PopupWindowWidget *p) {
             QWidget *inside = p->child();
             hideDropMenu(inside);
             hideDropMenu(inside);
         }},
        {"close and an outside press after it",
         [&](PopupWindowWidget *p) {
             p->close();
             w.clickAt(QPoint(780, 580));
         }},
        {"the popup deleted outright", [](PopupWindowWidget *p) { delete p; }},
    };
    for (const auto &[showName, show] : shows) {
        for (const auto &[closeName, close] : closes) {
            SCOPED_TRACE(std::string(showName) + " / " + closeName);
            CompletionCount done;
            auto running = countCompletions(show(), &done);
            PopupOverlay *overlay = overlayOf(anchor);
            ASSERT_TRUE(overlay);
            ASSERT_EQ(overlay->popups().size(), 1);
            nextTurn();
            EXPECT_EQ(done, 0); // open: not yet
            close(overlay->popups().first());
            nextTurn();
            nextTurn();
            EXPECT_EQ(done, 1);
            EXPECT_TRUE(overlay->popups().isEmpty());
        }
    }
}

TEST(PopupOverlay, ResultOfAPopupWhoseWindowGoesCompletes) {
    CompletionCount done;
    QCoro::Task<> running;
    {
        PopupTestWindow w;
        auto *anchor = new PressTarget(&w.window);
        anchor->setGeometry(20, 20, 100, 30);
        anchor->show();
        running = countCompletions(showCard(anchor, false), &done);
    }
    nextTurn();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(PointerDownWatcher::subscriberCount(), 0);
}

TEST(PopupOverlay, AwaitingAClosedPopupAnswersItsValueAtOnce) {
    PopupTestWindow w;
    PopupWindowWidget *popup = PopupOverlay::of(&w.window)->showPopup(cardLabel(QStringLiteral("对话框")), true);
    PopupClosed first = popup->whenClosed();
    EXPECT_FALSE(first.isDone());
    popup->close(QStringLiteral("确定"));
    popup->close(QStringLiteral("取消")); // only the first close counts
    EXPECT_TRUE(first.isDone());
    auto waitValue = [](PopupClosed closed) -> QCoro::Task<QVariant> {
        QVariant v = co_await closed;
        co_return v;
    };
    EXPECT_EQ(test::run(waitValue(first)).toString(), QStringLiteral("确定"));
}
