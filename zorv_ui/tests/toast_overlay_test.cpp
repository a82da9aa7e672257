#include "testsupport/test_support.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::ui;
using namespace std::chrono_literals;

namespace {
QLabel *toast(const QString &text) {
    auto *label = new QLabel(text);
    label->setFixedSize(120, 32);
    return label;
}
} // namespace

TEST(ToastOverlay, ToastsSitAboveThePagesAndLeaveTheRestClickable) {
    QWidget window;
    window.resize(400, 300);
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *overlay = new ToastOverlay(&window);
    auto *page = new QWidget(&window); // a page added after the host
    box->addWidget(page);
    window.show();
    test::pump(10ms);
    EXPECT_FALSE(overlay->isVisible()); // nothing to show
    EXPECT_EQ(ToastOverlay::of(page), overlay);

    QLabel *first = toast(QStringLiteral("复制成功"));
    overlay->showToast(first, 150ms);
    test::pump(10ms);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), window.rect());
    EXPECT_EQ(first->geometry(), QRect(140, 300 - 48 - 32, 120, 32));
    EXPECT_EQ(window.childAt(first->geometry().center()), first);
    EXPECT_EQ(window.childAt(QPoint(10, 10)), page); // outside the toasts the page takes input

    QLabel *second = toast(QStringLiteral("保存已取消"));
    overlay->showToast(second, 500ms);
    EXPECT_EQ(second->geometry(), QRect(140, 220, 120, 32));
    EXPECT_EQ(first->geometry(), QRect(140, 220 - 8 - 32, 120, 32));

    window.resize(600, 400); // follows the host's parent
    test::pump(10ms);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 600, 400));
    EXPECT_EQ(second->geometry(), QRect(240, 320, 120, 32));

    QPointer<QLabel> firstGuard(first), secondGuard(second);
    ASSERT_TRUE(test::waitUntil([&] { return !firstGuard; }, 2s));
    EXPECT_TRUE(secondGuard);
    EXPECT_EQ(overlay->toasts(), QList<QWidget *>{second});
    EXPECT_EQ(second->geometry(), QRect(240, 320, 120, 32));
    overlay->dismissAll();
    EXPECT_TRUE(overlay->toasts().isEmpty());
    EXPECT_FALSE(overlay->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(secondGuard);
}

TEST(ToastOverlay, ContextWithoutAnEnclosingHostGetsTheLastHost) {
    EXPECT_EQ(ToastOverlay::of(nullptr), nullptr);
    QWidget a, b;
    auto *hostA = new ToastOverlay(&a);
    QWidget loose;
    EXPECT_EQ(ToastOverlay::of(&loose), hostA);
    auto *hostB = new ToastOverlay(&b);
    EXPECT_EQ(ToastOverlay::of(&loose), hostB);
    EXPECT_EQ(ToastOverlay::of(&a), hostA);
    delete hostB;
    EXPECT_EQ(ToastOverlay::of(&loose), hostA);
}

// The program's toasts are made for its page area, inside the window, while dialogs lie in the
// window's own popup layer: a toast shown from a dialog ("已是最新版本" from the settings window)
// was hidden behind it.
TEST(ToastOverlay, ToastsShowAboveTheWindowsDialogs) {
    QWidget window;
    window.resize(500, 400);
    auto *pages = new QWidget(&window);
    pages->setGeometry(10, 10, 480, 380);
    auto *overlay = new ToastOverlay(pages);
    window.show();
    test::pump(10ms);
    auto *dialog = new QWidget;
    dialog->setMinimumSize(460, 360);
    QPointer<PopupWindowWidget> popup = PopupOverlay::of(pages)->showPopup(dialog, true);
    test::pump(10ms);
    QLabel *shown = toast(QStringLiteral("已是最新版本"));
    ToastOverlay::of(dialog)->showToast(shown, 2s);
    test::pump(10ms);
    EXPECT_EQ(ToastOverlay::of(dialog), overlay);
    EXPECT_EQ(QRect(shown->mapTo(&window, QPoint(0, 0)), shown->size()), QRect(10 + 180, 10 + 380 - 48 - 32, 120, 32))
        << "still in the place of the page area";
    const QPoint at = shown->mapTo(&window, QPoint(60, 16));
    EXPECT_EQ(window.childAt(at), shown);
    // Another dialog over the first: the toast stays on top.
    QPointer<PopupWindowWidget> second = PopupOverlay::of(pages)->showPopup(new QLabel(QStringLiteral("第二个")), true);
    test::pump(10ms);
    EXPECT_EQ(window.childAt(at), shown);
    EXPECT_EQ(ToastOverlay::of(pages), overlay);
    second->close();
    popup->close();
    overlay->dismissAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A toast whose text is wider than the window (the damaged database's save failure in a narrow
// window) stays inside the window with room at its sides and shows its whole text on more lines;
// it ran past both edges, its start and end cut off.
TEST(ToastOverlay, ATextWiderThanTheWindowWrapsInsideIt) {
    QWidget window;
    window.resize(400, 300);
    auto *overlay = new ToastOverlay(&window);
    window.show();
    test::pump(10ms);
    auto *label = new QLabel(QStringLiteral("保存失败：空间数据库已损坏。为保护其中的数据，程序不会写入它。你可以打开其他空间，或从同步后端或 ZIP 导出恢复此空间。"));
    label->setStyleSheet(QStringLiteral("background: rgba(50,50,50,230); color: white; border-radius: 8px; padding: 8px 14px;"));
    label->adjustSize();
    ASSERT_GT(label->width(), 400) << "the text is not wider than the window";
    overlay->showToast(label, 2s);
    test::pump(10ms);
    EXPECT_TRUE(window.rect().adjusted(8, 8, -8, -8).contains(label->geometry()))
        << label->geometry().x() << ',' << label->geometry().y() << ' ' << label->width() << 'x' << label->height();
    EXPECT_TRUE(label->wordWrap() ? label->heightForWidth(label->width()) <= label->height() : label->sizeHint().width() <= label->width())
        << "the text is cut";
    overlay->dismissAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
