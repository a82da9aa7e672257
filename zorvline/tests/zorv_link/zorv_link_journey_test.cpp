// The collections' journey on the real program with real X input: a new user creates a
// mind-map note, opens the collections from its toolbar ("插入墨枢链"), creates one with
// the "+" button, its title typed and Enter, chooses it for the map's root, opens it in
// the side pane by a click on the node, writes a note there with "创建笔记" and saves it,
// and quits; on the next start the map's node opens the collection again with the note's
// card, and its "关闭" closes the pane. Every step waits for what the window shows.
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

const QString kLinkJourneySet = QStringLiteral("Reading 读书合集");
const QString kLinkJourneyNote = QStringLiteral("Journey 笔记 你好");

int linkJourneyCount(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test) {
    int n = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

// Dark text and icons on the light theme's ground.
int linkJourneyDark(const QImage &image, const QRect &area, int lightness = 120) {
    return linkJourneyCount(image, area, [lightness](const QColor &c) { return c.lightness() < lightness; });
}

// The map's root node: the black box on the canvas, left of `right`; its centre.
std::optional<QPoint> linkJourneyNode(const QImage &image, int right) {
    QRect box;
    for (int y = 130; y < 740; y += 2)
        for (int x = 330; x < right; x += 2)
            if (image.pixelColor(x, y).lightness() < 12)
                box = box.united(QRect(x, y, 1, 1));
    if (box.width() < 30 || box.height() < 30)
        return std::nullopt;
    return box.center();
}

// The orange collection mark drawn in the node, at the left of its box (an empty node is as
// wide as its hint).
bool linkJourneyMarked(const QImage &image, QPoint node) {
    return linkJourneyCount(image, QRect(node - QPoint(120, 20), QSize(240, 40)), [](const QColor &c) {
               return c.hue() >= 15 && c.hue() <= 45 && c.saturation() > 150 && c.value() > 150;
           }) > 10;
}

QString linkJourneyDb(const QString &home) { return zorv::test::journeyFile(home, QStringLiteral("zorvline_local.db")); }

QStringList linkJourneyRows(const QString &home, const QString &sql) {
    const QString db = linkJourneyDb(home);
    return db.isEmpty() ? QStringList() : zorv::test::journeyRows(db, sql);
}

} // namespace

using ZorvLinkJourney = zorv::test::XJourneyTest;

TEST_F(ZorvLinkJourney, CreateACollectionLinkANoteQuitAndFindItAgain) {
    using namespace zorv::test;
    const int shortWait = 30000;
    // Waits for a step's look; a step that does not come leaves the window's picture in the
    // temporary folder for the failure message.
    auto look = [&](JourneyProgram &p, const char *step,
                    const std::function<bool(const QImage &)> &shows) -> ::testing::AssertionResult {
        if (p.waitForLook(shows, shortWait))
            return ::testing::AssertionSuccess();
        const QString file = QDir::temp().filePath(QStringLiteral("zorv_link_journey_%1.png").arg(QString::fromLatin1(step)));
        p.grab().save(file);
        return ::testing::AssertionFailure() << step << " did not show (" << file.toStdString() << ")\n"
                                             << p.output().toStdString();
    };

    // The marked node once it stands still: choosing a collection opens the side pane, and the
    // canvas narrows and moves the map after that, so a node seen mid-move is not clicked.
    std::optional<QPoint> node;
    auto settledMarkedNode = [&node](int right) {
        return [&node, right, last = std::optional<QPoint>(), same = 0](const QImage &shown) mutable {
            const std::optional<QPoint> now = linkJourneyNode(shown, right);
            if (!now || !linkJourneyMarked(shown, *now)) {
                last.reset();
                same = 0;
                return false;
            }
            same = last == now ? same + 1 : 0;
            last = now;
            node = now;
            return same >= 2;
        };
    };

    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    // The note page: the sidebar's blue create button and the empty list.
    ASSERT_TRUE(look(app, "note-page", [](const QImage &shown) {
        const QColor c = shown.pixelColor(285, 52);
        return c.saturation() > 120 && c.blue() > 150 && linkJourneyDark(shown, QRect(110, 174, 100, 22), 200) > 20;
    }));

    // "+" then "创建思维导图": a mind map opens with its root node.
    app.clickAt(294, 61);
    ASSERT_TRUE(look(app, "create-menu", [](const QImage &shown) { return linkJourneyDark(shown, QRect(318, 129, 90, 20)) > 30; }));
    app.clickAt(360, 138);
    ASSERT_TRUE(look(app, "mind-map", [&](const QImage &shown) { return (node = linkJourneyNode(shown, 1180)).has_value(); }));
    QStringList maps;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        maps = linkJourneyRows(h, QStringLiteral("SELECT uuid FROM zorv_note WHERE noteType = 'mindmap'"));
        return maps.size() == 1;
    }, shortWait));
    const QString mapUuid = maps.first();

    // The node selected (its floating bar above it), then "插入墨枢链" in the toolbar: the chooser,
    // empty ("暂无墨枢链").
    app.clickAt(node->x(), node->y());
    ASSERT_TRUE(look(app, "node-bar", [&](const QImage &shown) {
        return linkJourneyCount(shown, QRect(node->x() - 40, node->y() - 75, 160, 40),
                                [](const QColor &c) { return c.saturation() > 120 && c.blue() > 150; }) > 20;
    }));
    app.clickAt(1017, 94);
    ASSERT_TRUE(look(app, "chooser", [](const QImage &shown) {
        return linkJourneyDark(shown, QRect(255, 95, 95, 20)) > 40 && linkJourneyDark(shown, QRect(560, 466, 80, 20), 160) > 20;
    }));

    // "+" opens "创建新墨枢链" with the title focused; the title typed, Enter stores it and the
    // chooser lists its card.
    app.clickAt(972, 153);
    ASSERT_TRUE(look(app, "create-dialog", [](const QImage &shown) { return linkJourneyDark(shown, QRect(366, 246, 100, 20)) > 40; }));
    app.type(kLinkJourneySet);
    app.key(QStringLiteral("Return"));
    QStringList sets;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        sets = linkJourneyRows(h, QStringLiteral("SELECT uuid, title FROM zorv_link_set WHERE deleted = 0"));
        return sets.size() == 1;
    }, shortWait))
        << app.output().toStdString();
    ASSERT_EQ(sets.first().section(u':', 1), kLinkJourneySet);
    const QString setUuid = sets.first().section(u':', 0, 0);
    ASSERT_TRUE(look(app, "new-card", [](const QImage &shown) {
        return linkJourneyDark(shown, QRect(366, 246, 100, 20)) < 10 && linkJourneyDark(shown, QRect(265, 206, 200, 22)) > 60;
    }));

    // Choosing the card closes the chooser and marks the node; a click on the node opens the
    // collection in the side pane.
    app.clickAt(400, 260);
    ASSERT_TRUE(look(app, "marked-node", settledMarkedNode(790)));
    app.clickAt(node->x(), node->y());
    ASSERT_TRUE(look(app, "collection-page", [](const QImage &shown) {
        return linkJourneyDark(shown, QRect(842, 86, 90, 20)) > 40 && linkJourneyDark(shown, QRect(860, 728, 90, 22)) > 40;
    }));

    // "创建笔记": a line written into the quick note and saved.
    app.clickAt(903, 739);
    ASSERT_TRUE(look(app, "quick-note", [](const QImage &shown) { return linkJourneyDark(shown, QRect(364, 165, 100, 22)) > 40; }));
    app.clickAt(600, 300);
    app.type(kLinkJourneyNote);
    ASSERT_TRUE(look(app, "save-button", [](const QImage &shown) {
        const QColor c = shown.pixelColor(776, 606);
        return c.saturation() > 120 && c.blue() > 150;
    }));
    app.clickAt(801, 618);
    QStringList links;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        links = linkJourneyRows(h,
                                QStringLiteral("SELECT l.type, n.title FROM zorv_link l JOIN zorv_note n ON n.uuid = l.targetUuid "
                                               "WHERE l.deleted = 0 AND l.linkSetId = '%1'")
                                    .arg(setUuid));
        return !links.isEmpty();
    }, shortWait))
        << app.output().toStdString();
    EXPECT_EQ(links, QStringList{QStringLiteral("note:") + kLinkJourneyNote});
    // The card in the pane, and the map keeps the collection on its node.
    ASSERT_TRUE(look(app, "note-card", [](const QImage &shown) {
        return linkJourneyDark(shown, QRect(364, 165, 100, 22)) < 10 && linkJourneyDark(shown, QRect(850, 220, 200, 22)) > 60;
    }));
    auto mapKeepsSet = [&] {
        const QString cached = journeyStoredField(h, "note.cache." + mapUuid.toStdString(), "noteContent");
        const QString stored =
            linkJourneyRows(h, QStringLiteral("SELECT noteContent FROM zorv_note WHERE uuid = '%1'").arg(mapUuid)).join(u'\n');
        return cached.contains(setUuid) || stored.contains(setUuid);
    };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return mapKeepsSet();
    }, shortWait))
        << app.output().toStdString();
    ASSERT_TRUE(app.quit());

    // Next start: the map opens again with its marked node, whose click shows the collection
    // with the note's card.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    ASSERT_TRUE(look(again, "map-again", settledMarkedNode(1180)));
    again.clickAt(node->x(), node->y());
    ASSERT_TRUE(look(again, "collection-again", [](const QImage &shown) {
        return linkJourneyDark(shown, QRect(842, 86, 90, 20)) > 40 && linkJourneyDark(shown, QRect(850, 220, 200, 22)) > 60;
    }));
    const QImage page = again.grab();
    ASSERT_FALSE(page.isNull());
    // The "笔记 1" tab counts the note.
    EXPECT_GT(linkJourneyDark(page, QRect(940, 168, 50, 18), 160), 20);
    EXPECT_EQ(linkJourneyRows(h, QStringLiteral("SELECT uuid, title FROM zorv_link_set WHERE deleted = 0")), sets);
    EXPECT_EQ(linkJourneyRows(h, QStringLiteral("SELECT linkCount, noteCount FROM zorv_link_set WHERE uuid = '%1'").arg(setUuid)),
              QStringList{QStringLiteral("1:1")});
    // The map's toolbar keeps to the map, so the collection's "关闭" is there to close the pane.
    again.clickAt(1177, 95);
    ASSERT_TRUE(look(again, "pane-closed", [&](const QImage &shown) {
        node = linkJourneyNode(shown, 1180);
        return node && node->x() > 700 && linkJourneyDark(shown, QRect(850, 220, 200, 22)) < 10;
    }));
    ASSERT_TRUE(again.quit());
}
