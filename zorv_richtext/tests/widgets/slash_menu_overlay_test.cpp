// The slash menu popup over a real slash controller: shown only while a trigger is open,
// the empty state, the width bounds, icons and accessibility labels of the tiles, a click
// that highlights and then runs, and pointer events kept from what lies below.
#include "zorv_richtext/widgets/slash_menu_overlay.h"

#include "zorv_richtext/controller/slash_menu_controller.h"

#include "controller/satellite_fixtures.h"

#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::richtext;
using namespace zorv::richtext::test;

namespace {

// Counts the presses that reach it.
class PressCounter final : public QWidget {
public:
    // Stays at 0 as long as the overlay keeps presses to itself. Qt passes a mouse press that a
    // child ignores on to its parent, which is this widget in the harness.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

// With the two optional pointers the item's action notes which row was highlighted when it ran;
// without them it does nothing.
SlashMenuItem ownItem(const QString &id, const QString &title, const QString &subtitle, const QString &icon,
                      std::vector<int> *runsAt = nullptr, SlashMenuController **menu = nullptr) {
    SlashMenuItem item;
    item.id = id;
    item.title = title;
    item.subtitle = subtitle;
    item.iconName = icon;
    // The controller is reached through a pointer to a pointer because items are made before the
    // harness that owns the controller. It is read only when the action runs, so the test can fill
    // it in afterwards.
    item.action = [runsAt, menu](ZorvRichTextController &, const SlashMenuContext &) {
        if (runsAt && menu && *menu)
            runsAt->push_back((*menu)->highlightedIndex());
    };
    return item;
}

// Member order matters: the menu is built on the probe's controller, so the probe comes first. The
// window comes after the menu and is destroyed before it, taking its child overlay along while the
// controller the overlay points to still exists.
struct SlashHarness {
    ControllerProbe probe;
    SlashMenuController menu;
    PressCounter window;
    ZorvSlashMenuOverlay *overlay;

    explicit SlashHarness(std::shared_ptr<SlashMenuRegistry> registry, double maxWidth = 320)
        : probe({para("p")}), menu(probe.controller, std::move(registry)) {
        window.resize(800, 600);
        // The numbers are the least width, the greatest width and the greatest height, in the
        // order setBounds also takes them. The window owns the overlay.
        overlay = new ZorvSlashMenuOverlay(&menu, 184, maxWidth, 560, EditorTheme::light(), &window);
        window.show();
        QCoreApplication::processEvents();
    }
    void type(const QString &text) {
        const BlockPtr &block = probe.document()->block(0);
        // The caret goes to the end of the first block, so repeated calls append to what is there.
        probe.controller.setSelection(caretAt(block->id(), 0, int(block->plainText().size())));
        // Shortcuts and automatic links are off, so the typed text reaches the slash controller
        // unchanged. The event pass after it lets the overlay lay itself out.
        probe.controller.insertText(text, {.applyMarkdownShortcuts = false, .applyAutoLinkUrls = false});
        QCoreApplication::processEvents();
    }
};

std::shared_ptr<SlashMenuRegistry> defaults() { return std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults()); }

} // namespace

TEST(SlashMenuOverlay, ShowsNothingWithoutAnOpenTrigger) {
    SlashHarness h(defaults());
    EXPECT_FALSE(h.overlay->isShowingMenu());
    // A closed menu has no extent at all, so it covers nothing of the window below it.
    EXPECT_EQ(h.overlay->size(), QSize(0, 0));
    h.type(QStringLiteral("/"));
    ASSERT_TRUE(h.overlay->isShowingMenu());
    EXPECT_EQ(h.overlay->surface()->objectName(), QStringLiteral("zorv-slash-menu-overlay"));
    EXPECT_EQ(h.overlay->tiles().size(), 14);
    // No events are processed after closing: the overlay must react to the controller at once.
    h.menu.close();
    EXPECT_FALSE(h.overlay->isShowingMenu());
    EXPECT_EQ(h.overlay->size(), QSize(0, 0));
}

TEST(SlashMenuOverlay, EmptyStateWhenNothingMatches) {
    SlashHarness h(defaults());
    // A query that matches no item leaves the trigger open, so the menu stays up with a message in
    // place of the tiles.
    h.type(QStringLiteral("/zzzqqq"));
    ASSERT_TRUE(h.overlay->isShowingMenu());
    ASSERT_NE(h.overlay->emptyState(), nullptr);
    EXPECT_TRUE(h.overlay->tiles().isEmpty());
    EXPECT_GE(h.overlay->height(), 132);
    EXPECT_EQ(h.overlay->emptyState()->accessibleName(), QStringLiteral("未找到斜杆命令"));
    QStringList texts;
    // Labels without text are passed over, so only the title and the hint below it are compared.
    for (QLabel *label : h.overlay->emptyState()->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts << label->text();
    EXPECT_EQ(texts, QStringList({"未找到命令", "试试输入「表格」「图片」或「代码」。"}));
}

TEST(SlashMenuOverlay, WidthBoundsGiveWayInNarrowContainers) {
    struct Case {
        double maxWidth;
        int atLeast, atMost;
    };
    // When the greatest width is below the least, the greatest wins: with 150 the menu may not be
    // 184 wide. A negative width counts as 0.
    const Case cases[] = {{320, 184, 320}, {150, 0, 150}, {-20, 0, 0}};
    for (const Case &c : cases) {
        SlashHarness h(defaults(), c.maxWidth);
        h.type(QStringLiteral("/"));
        EXPECT_GE(h.overlay->width(), c.atLeast) << c.maxWidth;
        EXPECT_LE(h.overlay->width(), c.atMost) << c.maxWidth;
    }
}

TEST(SlashMenuOverlay, ScrollThumbShowsOnlyWhileTheListScrolls) {
    SlashHarness h(defaults());
    // A height of 200 is too little for the 14 default tiles, so the list has something to scroll.
    h.overlay->setBounds(184, 320, 200);
    h.type(QStringLiteral("/"));
    ASSERT_TRUE(h.overlay->isShowingMenu());
    QWidget *thumb = h.overlay->scrollThumb();
    ASSERT_NE(thumb, nullptr);
    EXPECT_FALSE(thumb->isVisible()) << "no thumb before scrolling";
    // The tiles take the list's whole width: no scroll bar keeps a strip beside them.
    const QList<QWidget *> tiles = h.overlay->tiles();
    ASSERT_FALSE(tiles.isEmpty());
    EXPECT_EQ(tiles.first()->width(), h.overlay->width() - 2 - 12);

    // A wheel turn over the list scrolls it and shows the thumb, which goes once scrolling stops.
    // (Sent wheel events do not travel up to parents, so it goes to the list's viewport.)
    auto *list = h.overlay->surface()->findChild<QScrollArea *>();
    ASSERT_NE(list, nullptr);
    const QPoint at = list->viewport()->rect().center();
    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the end of the
    // list.
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    QCoreApplication::processEvents();
    EXPECT_TRUE(thumb->isVisible());
    // The thumb is itself a scroll bar, so its value tells how far the list has moved, even while
    // it is hidden.
    EXPECT_GT(static_cast<QScrollBar *>(thumb)->value(), 0);
    // Waits in real time for the thumb to hide itself.
    QTest::qWait(1200);
    EXPECT_FALSE(thumb->isVisible());
    EXPECT_GT(static_cast<QScrollBar *>(thumb)->value(), 0) << "the list stays where it was scrolled";

    // A list that fits never shows the thumb.
    h.overlay->setBounds(184, 320, 2000);
    // The thumb is asked for again after the bounds change instead of using the earlier pointer,
    // which may belong to a list that was replaced.
    ASSERT_NE(h.overlay->scrollThumb(), nullptr);
    EXPECT_FALSE(h.overlay->scrollThumb()->isVisible());
}

TEST(SlashMenuOverlay, LongListsMakeTilesAsTheyComeIntoViewAndKeepTheHighlightShown) {
    std::vector<SlashMenuItem> many;
    // Every second item has a subtitle and so a taller tile. The list therefore has to place rows
    // of mixed height correctly, even those whose tiles do not exist yet.
    for (int i = 0; i < 200; ++i)
        many.push_back(ownItem(QStringLiteral("n%1").arg(i), QStringLiteral("Item %1").arg(i),
                               i % 2 ? QStringLiteral("sub") : QString(), QStringLiteral("title")));
    SlashHarness h(std::make_shared<SlashMenuRegistry>(many));
    h.overlay->setBounds(184, 320, 300);
    h.type(QStringLiteral("/"));
    // Counts the tiles that exist now by their object names. Calling tiles() here would create all
    // 200 and defeat the check.
    const auto made = [&h] {
        return h.overlay->surface()->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^zorv-slash-item-")))
            .size();
    };
    EXPECT_GT(made(), 5);
    EXPECT_LT(made(), 30) << "only the rows in view and a little more";
    auto *list = h.overlay->surface()->findChild<QScrollArea *>();
    ASSERT_NE(list, nullptr);
    // True only if the tile has been made and lies wholly inside the viewport; a tile cut off at
    // an edge does not count. The list is captured by reference, so the lambda follows when the
    // pointer is fetched again below.
    const auto shownInView = [&list](const QString &id) {
        auto *tile = list->widget()->findChild<QWidget *>(QStringLiteral("zorv-slash-item-") + id);
        if (!tile)
            return false;
        const QRect r(tile->mapTo(list->viewport(), QPoint()), tile->size());
        return list->viewport()->rect().contains(r);
    };
    // Scrolled to the end, the last rows get their tiles.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    EXPECT_TRUE(shownInView(QStringLiteral("n199")));

    // Keys move the highlight far down: the menu shows it; back to the first: the top shows.
    for (const int index : {150, 199, 0}) {
        // The index is set directly, in place of key presses. The steps 150, 199 and 0 cover a
        // long jump, the last row and the way back to the top.
        h.menu.selectIndex(index);
        QCoreApplication::processEvents();
        list = h.overlay->surface()->findChild<QScrollArea *>();
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(shownInView(QStringLiteral("n%1").arg(index))) << index;
    }
    // Asked for, every tile is made, in order.
    const QList<QWidget *> tiles = h.overlay->tiles();
    ASSERT_EQ(tiles.size(), 200);
    EXPECT_EQ(tiles[123]->objectName(), QStringLiteral("zorv-slash-item-n123"));
    EXPECT_LT(tiles[122]->y(), tiles[123]->y());
}

TEST(SlashMenuOverlay, IconsByName) {
    const std::pair<const char *, const char *> rows[] = {
        {"title", "title"},           {"list", "format_list_bulleted"},   {"check_box", "check_box_outlined"},
        {"format_quote", "format_quote"}, {"code", "code"},                 {"table_chart", "table_chart"},
        {"image", "image_outlined"},  {"video", "smart_display_outlined"}, {"rocket", "auto_awesome"},
        {"", "auto_awesome"}};
    // "rocket" and the empty name are not known and must both fall back to auto_awesome.
    for (const auto &[name, icon] : rows)
        EXPECT_EQ(slashMenuIconFor(QString::fromLatin1(name)), QString::fromLatin1(icon)) << name;
}

TEST(SlashMenuOverlay, TilesCarryKeysAndAccessibleLabels) {
    auto registry = std::make_shared<SlashMenuRegistry>(std::vector<SlashMenuItem>{
        ownItem("plain", "Plain", "", "video"), ownItem("sub", "With", "a subtitle", "nope")});
    SlashHarness h(registry);
    h.type(QStringLiteral("/"));
    const QList<QWidget *> tiles = h.overlay->tiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_EQ(tiles[0]->objectName(), QStringLiteral("zorv-slash-item-plain"));
    // With an empty subtitle the label is the title alone, with no trailing comma; otherwise the
    // two are joined by a comma and a space.
    EXPECT_EQ(tiles[0]->accessibleName(), QStringLiteral("Plain"));
    EXPECT_EQ(tiles[1]->objectName(), QStringLiteral("zorv-slash-item-sub"));
    EXPECT_EQ(tiles[1]->accessibleName(), QStringLiteral("With, a subtitle"));
    EXPECT_GT(tiles[1]->height(), tiles[0]->height()) << "the subtitle takes a line";
}

TEST(SlashMenuOverlay, ClickHighlightsThenRunsAndKeepsPointerEventsFromBelow) {
    std::vector<int> runsAt;
    SlashMenuController *menuRef = nullptr;
    auto registry = std::make_shared<SlashMenuRegistry>(std::vector<SlashMenuItem>{
        ownItem("a", "Alpha", "", "title", &runsAt, &menuRef), ownItem("b", "Beta", "", "code", &runsAt, &menuRef),
        ownItem("c", "Gamma", "", "list", &runsAt, &menuRef)});
    SlashHarness h(registry);
    // Must be set before an item runs, since the actions skip recording while it is null.
    menuRef = &h.menu;
    h.type(QStringLiteral("/"));
    ASSERT_EQ(h.menu.highlightedIndex(), 0);
    // A press on the surface's edge (no tile there) stays with the overlay.
    QTest::mouseClick(h.overlay, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(h.window.presses, 0);
    // The third tile is clicked while the first is highlighted. A recorded index of 0 would mean
    // that the action ran before the highlight moved.
    QWidget *tile = h.overlay->tiles().at(2);
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    QCoreApplication::processEvents();
    EXPECT_EQ(runsAt, std::vector<int>{2}) << "highlighted before it ran";
    EXPECT_FALSE(h.menu.isOpen()) << "running closes the menu";
    EXPECT_FALSE(h.overlay->isShowingMenu());
    EXPECT_EQ(h.window.presses, 0);
}
