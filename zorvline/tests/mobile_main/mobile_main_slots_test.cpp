// The drawer opener of the tab views: it reaches the nearest main page above the button and does
// nothing outside one.
#include "kit/slots/mobile_main_slots.h"

#include <QWidget>

#include <gtest/gtest.h>

using namespace zorv;

namespace {

class MobileSlotsDrawerHost : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    int opened = 0;
    Q_INVOKABLE void openDrawer() { ++opened; }
};

} // namespace

TEST(MobileMainSlotsTest, TheNearestPageAboveTheButtonOpensItsDrawer) {
    MobileSlotsDrawerHost outer;
    auto *inner = new MobileSlotsDrawerHost(&outer);
    auto *tab = new QWidget(inner);
    auto *button = new QWidget(tab);
    openMobileMainDrawer(button);
    EXPECT_EQ(inner->opened, 1);
    EXPECT_EQ(outer.opened, 0);
    // The page's own button is not above the page: a host never opens from itself.
    openMobileMainDrawer(&outer);
    EXPECT_EQ(outer.opened, 0);

    QWidget alone;
    auto *lone = new QWidget(&alone);
    openMobileMainDrawer(lone); // nothing to open, nothing breaks
    openMobileMainDrawer(nullptr);
    EXPECT_EQ(inner->opened, 1);
}

#include "mobile_main_slots_test.moc"
