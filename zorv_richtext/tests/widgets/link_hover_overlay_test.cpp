// A link's hover card: placement above or below the link and inside the container, the
// assumed first size and the re-placement once measured, the actions by read-only state and
// open callback; the touch menu's copy on a real clipboard. Pointer enter and exit run under
// real X input in the xinput cases.
#include "zorv_richtext/widgets/link_hover_overlay.h"

#include "widgets/popup/editor_overlay_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorv::richtext;

namespace {

// One pass is not enough, because handling an event can post another: showing the container leads
// to layout, measuring and a second placement. Three passes leave room for such follow-ups.
void pump() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

// Checks the placement function on plain numbers, with no widget. Its arguments are the link's
// rectangle, the container's width, the card's size and the gap of 6 between card and link.
TEST(LinkHoverCard, PlacementAboveBelowAndInsideTheContainer) {
    struct Case {
        const char *name;
        QRectF anchor;
        double container;
        QSizeF card;
        QPointF at;
    };
    // Worked through for "above": the link's centre is x 230, less half the card gives 150, and y
    // is 100 - 6 - 40 = 54. Near the top 20 - 6 - 40 is negative, so the card goes under the link
    // at 20 + 20 + 6 = 46; a result of exactly 0 still counts as fitting. At the right edge 790 -
    // 80 = 710 is pulled back to 800 - 160 = 640. A card of 300 in a container of 120 starts at 0
    // instead of at a negative x.
    const Case cases[] = {
        {"above", QRectF(200, 100, 60, 20), 800, QSizeF(160, 40), QPointF(150, 54)},
        {"below near the top", QRectF(200, 20, 60, 20), 800, QSizeF(160, 40), QPointF(150, 46)},
        {"exactly fits above", QRectF(200, 46, 60, 20), 800, QSizeF(160, 40), QPointF(150, 0)},
        {"left edge", QRectF(0, 100, 20, 20), 800, QSizeF(160, 40), QPointF(0, 54)},
        {"right edge", QRectF(780, 100, 20, 20), 800, QSizeF(160, 40), QPointF(640, 54)},
        {"wider than the container", QRectF(100, 100, 20, 20), 120, QSizeF(300, 40), QPointF(0, 54)},
        {"first frame", QRectF(200, 100, 60, 20), 800, QSizeF(0, 44), QPointF(230, 50)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(linkHoverCardPosition(c.anchor, c.container, c.card, 6), c.at) << c.name;
}

// Follows one card from construction to its measured state. Before the container is shown there is
// no measured size, so the position must come from the assumed one.
TEST(LinkHoverCard, FirstPlacedWithTheAssumedSizeThenMeasured) {
    QWidget container;
    container.resize(800, 600);
    ZorvLinkHoverOverlay::Options options;
    options.anchor = QRectF(300, 200, 80, 20);
    options.containerWidth = 800;
    options.url = QStringLiteral("https://example.org/a");
    options.onOpen = [] {};
    auto *card = new ZorvLinkHoverOverlay(options, EditorTheme::light(), &container);
    EXPECT_FALSE(card->measuredSize());
    // With width 0 the card's left side falls on the link's centre, 300 + 80 / 2 = 340, and its
    // top is at 150.
    EXPECT_EQ(card->pos(), QPoint(340, 200 - 6 - 44)) << "width 0, height 44 before measuring";
    container.show();
    pump();
    ASSERT_TRUE(card->measuredSize());
    const QSizeF measured = *card->measuredSize();
    EXPECT_GT(measured.width(), 0);
    // The expected position is computed from the size the card reports, since the real size
    // depends on the fonts of the machine. toPoint() rounds because widget positions are whole
    // pixels.
    EXPECT_EQ(card->pos(), linkHoverCardPosition(options.anchor, 800, measured, 6).toPoint());
    // The counter shows that measuring an unchanged size stops there; comparing positions could
    // not tell a skipped placement from a repeated one.
    const int placements = card->placements();
    card->measure(); // the same size again: no new placement
    EXPECT_EQ(card->placements(), placements);
}

// Each case builds its own container and card, clicks the buttons and counts the callbacks.
// Editing depends on read-only, opening on whether a callback was given, and the address label on
// a non-empty address.
TEST(LinkHoverCard, ActionsFollowReadOnlyAndTheOpenCallback) {
    struct Case {
        const char *name;
        bool readOnly, withOpen;
        QString url;
        bool editShown, openEnabled, addressShown;
    };
    const Case cases[] = {
        {"editable", false, true, "https://a.example", true, true, true},
        {"read-only", true, true, "https://a.example", false, true, true},
        {"no open callback", false, false, "https://a.example", true, false, true},
        {"empty address", false, true, "", true, true, false},
    };
    for (const Case &c : cases) {
        QWidget container;
        container.resize(600, 400);
        int edits = 0, opens = 0;
        ZorvLinkHoverOverlay::Options options;
        options.anchor = QRectF(200, 200, 50, 20);
        options.containerWidth = 600;
        options.url = c.url;
        options.readOnly = c.readOnly;
        options.onEdit = [&] { ++edits; };
        // Left unset, the callback is an empty std::function, which is what the "no open callback"
        // case tests: the button stays visible but is disabled.
        if (c.withOpen)
            options.onOpen = [&] { ++opens; };
        auto *card = new ZorvLinkHoverOverlay(options, EditorTheme::light(), &container);
        // isVisible() is true only once the ancestors are shown too, so the checks below need the
        // container on screen first.
        container.show();
        pump();
        EXPECT_EQ(card->editButton()->isVisible(), c.editShown) << c.name;
        EXPECT_TRUE(card->openButton()->isVisible()) << c.name;
        EXPECT_EQ(card->openButton()->isEnabled(), c.openEnabled) << c.name;
        EXPECT_EQ(card->addressLabel()->isVisible(), c.addressShown) << c.name;
        EXPECT_EQ(card->editButton()->text(), QStringLiteral("编辑"));
        EXPECT_EQ(card->openButton()->text(), QStringLiteral("打开"));
        // The open button is clicked in the disabled case as well, to show that the click has no
        // effect there. The card has to survive an open, because the edit button is clicked next.
        QTest::mouseClick(card->openButton(), Qt::LeftButton);
        if (c.editShown)
            QTest::mouseClick(card->editButton(), Qt::LeftButton);
        EXPECT_EQ(opens, c.openEnabled ? 1 : 0) << c.name;
        EXPECT_EQ(edits, c.editShown ? 1 : 0) << c.name;
    }
}

// Runs the menu through its three endings. The callback must come exactly once in each, with the
// chosen action or with nullopt for a dismissal, and the route must be gone afterwards.
TEST(LinkTouchMenu, CopyPutsTheAddressOnTheClipboardAndDismissingCopiesNothing) {
    QWidget window;
    window.resize(500, 400);
    window.show();
    pump();
    // The space and the query are there on purpose: the clipboard must hold the address character
    // for character, without percent encoding.
    const QString url = QStringLiteral("https://example.org/path?q=1 2");
    QClipboard *clipboard = QGuiApplication::clipboard();
    enum class Act { copy, open, dismiss };
    struct Case {
        const char *name;
        Act act;
        std::optional<ZorvLinkTouchMenuAction> result;
        QString clipboard;
    };
    const Case cases[] = {
        {"copy", Act::copy, ZorvLinkTouchMenuAction::copy, url},
        {"open", Act::open, ZorvLinkTouchMenuAction::open, "before"},
        {"dismiss", Act::dismiss, std::nullopt, "before"},
    };
    for (const Case &c : cases) {
        // The marker text is set again for each case, so the address left by the copy case cannot
        // affect the later ones, and an unwanted copy shows as a changed text.
        clipboard->setText(QStringLiteral("before"));
        pump();
        std::vector<std::optional<ZorvLinkTouchMenuAction>> results;
        const quint64 route = showZorvLinkTouchContextMenu(
            &window, window.mapToGlobal(QPoint(100, 100)), url,
            [&](std::optional<ZorvLinkTouchMenuAction> action) { results.push_back(action); });
        // 0 is the answer when no menu was opened, so any other value is a route that the host can
        // look up.
        ASSERT_NE(route, 0u) << c.name;
        EditorOverlayHost &host = *EditorOverlayHost::of(&window);
        QWidget *menu = host.routeContent(route);
        ASSERT_NE(menu, nullptr);
        auto *open = menu->findChild<QAbstractButton *>(QStringLiteral("zorv-link-touch-open"));
        auto *copy = menu->findChild<QAbstractButton *>(QStringLiteral("zorv-link-touch-copy"));
        ASSERT_TRUE(open && copy);
        EXPECT_EQ(open->text(), QStringLiteral("打开链接"));
        EXPECT_EQ(copy->text(), QStringLiteral("复制链接"));
        EXPECT_EQ(open->height(), 48);
        EXPECT_EQ(copy->height(), 48);
        // The position was passed in global coordinates and has to come back as the same point
        // inside the window.
        EXPECT_EQ(menu->pos(), QPoint(100, 100));
        switch (c.act) {
        case Act::copy: QTest::mouseClick(copy, Qt::LeftButton); break;
        case Act::open: QTest::mouseClick(open, Qt::LeftButton); break;
        // childAt() picks the frontmost child at that point, which has to receive the click for
        // the menu to be dismissed. The same numbers serve as its local position, which presumes
        // that this child begins at the window's origin.
        case Act::dismiss: QTest::mouseClick(window.childAt(450, 380), Qt::LeftButton, {}, QPoint(450, 380)); break;
        }
        pump();
        ASSERT_EQ(results.size(), 1u) << c.name;
        EXPECT_EQ(results[0], c.result) << c.name;
        EXPECT_EQ(clipboard->text(), c.clipboard) << c.name;
        EXPECT_FALSE(host.contains(route)) << c.name;
    }
}

// A null window still gets its answer: the callback runs with nullopt before the call returns, as
// no events are processed here, and the route is 0.
TEST(LinkTouchMenu, WithoutAWindowCompletesWithNone) {
    std::vector<std::optional<ZorvLinkTouchMenuAction>> results;
    EXPECT_EQ(showZorvLinkTouchContextMenu(nullptr, QPoint(1, 1), QStringLiteral("x"),
                                           [&](std::optional<ZorvLinkTouchMenuAction> a) { results.push_back(a); }),
              0u);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], std::nullopt);
}
