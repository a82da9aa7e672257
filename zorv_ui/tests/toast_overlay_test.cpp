#include "testsupport/test_support.h"
#include "zorv_ui/toast_overlay.h"

#include <QLabel>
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
