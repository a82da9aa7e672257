// The mind map's journey on the real program with real X input: a new user creates a mind
// map from the title bar's menu (its empty root says that Space edits it), types a root text
// with Chinese characters into its root (which renames the note), adds a child with Tab and a
// sibling with Enter and types their texts (the sibling's toolbar leaves the child in view),
// links a new collection to the sibling (the side pane opens and the sibling stays in sight),
// in a 320 x 320 window goes to the documents through the title bar's module button, and quits;
// on the next start the note holds the texts, is listed under the root's text and shows its map. The program runs on an X server of its own; each step waits for what the
// window shows.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString kMindRootText = QStringLiteral("周报abc");
const QString kMindChildText = QStringLiteral("子节点xy");
const QString kMindSiblingText = QStringLiteral("子节点zw");

QStringList mindJourneyNotes(const QString &db) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT uuid, noteType FROM zorv_note WHERE deleted = 0 OR deleted IS NULL"));
}

// The root of a new map: a dark box at the middle of the canvas of a 1200 x 800 window.
const QRect kMindRootArea(740, 400, 90, 100);
// Inside its box, clear of the selection ring: the hint of the empty root ("按空格键编辑", light
// on the dark box) shows here, and the editor's light caret when it opens.
const QRect kMindRootInner(760, 420, 190, 60);
// Where the root's two children stand.
const QRect kMindChildren(900, 370, 250, 160);

// The hint's faint strokes: grey on the dark box (neither the box, the white canvas nor a caret).
bool mindHintGrey(const QColor &c) { return c.lightness() > 90 && c.lightness() < 200; }
// The editor's caret: a white upright stroke at least 20 high with the dark box on both sides.
bool mindCaretShows(const QImage &shown) {
    const QRect area = kMindRootInner.intersected(shown.rect().adjusted(4, 0, -4, 0));
    for (int x = area.left(); x <= area.right(); ++x) {
        int run = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const bool stroke = shown.pixelColor(x, y).lightness() > 200 && shown.pixelColor(x - 4, y).lightness() < 60 &&
                                shown.pixelColor(x + 4, y).lightness() < 60;
            run = stroke ? run + 1 : 0;
            if (run >= 20)
                return true;
        }
    }
    return false;
}
bool mindRed(const QColor &c) { return c.red() > 200 && c.green() < 40 && c.blue() < 40; }      // the first child
bool mindOrange(const QColor &c) { return c.red() > 230 && c.green() > 80 && c.green() < 120 && c.blue() < 40; }

} // namespace

using MindMapJourney = zorv::test::XJourneyTest;

TEST_F(MindMapJourney, TypeARootAndAChildQuitAndFindBoth) {
    using namespace zorv::test;
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("1200"), QStringLiteral("800")});
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return shown.width() == 1200 && journeyDarkPixels(shown, QRect(176, 9, 18, 18), 160) > 8 &&
               journeyDarkPixels(shown, QRect(110, 174, 100, 22), 200) > 20;
    }, 30000)) << journeyShown(app, QStringLiteral("mind-journey")) << app.output().toStdString();

    // The create button's menu opens under the pointer; its second entry makes a mind map.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("185"), QStringLiteral("18")});
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(190, 76, 80, 36), 160) > 20;
    }, 10000)) << journeyShown(app, QStringLiteral("mind-journey-menu"));
    app.clickAt(230, 94);
    QString db;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && mindJourneyNotes(db).size() == 1;
    }, 15000)) << journeyShown(app, QStringLiteral("mind-journey-created")) << app.output().toStdString();
    const QString created = mindJourneyNotes(db).first();
    EXPECT_TRUE(created.endsWith(QStringLiteral(":mindmap"))) << created.toStdString();
    const QString uuid = created.section(u':', 0, 0);

    // The map with its empty root, which says how to fill it; a click selects it (its floating
    // bar shows above it), the pointer moves off, and Space opens the root's editor: the hint
    // gives way to its caret in the dark box.
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, kMindRootArea, 40) > 1500;
    }, 30000)) << journeyShown(app, QStringLiteral("mind-journey-map")) << app.output().toStdString();
    EXPECT_GT(journeyPixels(app.grab(), kMindRootInner, mindHintGrey), 150) << journeyShown(app, QStringLiteral("mind-journey-no-hint"));
    ASSERT_TRUE(journeyClickUntil(app, 785, 450, [](const QImage &shown) {
        return journeyPixels(shown, QRect(740, 365, 200, 45), [](const QColor &c) {
                   return c.blue() > 150 && c.red() < 120;
               }) > 30;
    })) << journeyShown(app, QStringLiteral("mind-journey-selected"));
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("600"), QStringLiteral("650")});
    bool editing = false;
    for (int attempt = 0; attempt < 3 && !editing; ++attempt) {
        app.key(QStringLiteral("space"));
        editing = app.waitForLook(mindCaretShows, 5000);
    }
    ASSERT_TRUE(editing) << journeyShown(app, QStringLiteral("mind-journey-editing"));
    app.type(kMindRootText);

    // Each key reached the root: the editor's copy of the note holds the whole text, and its title is that text.
    auto cached = [&](const char *field) { return journeyStoredField(home->path(), "note.cache." + uuid.toStdString(), field); };
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cached("textContent") == kMindRootText;
    }, 15000)) << "cached: " << cached("textContent").toStdString() << journeyShown(app, QStringLiteral("mind-journey-root"));
    EXPECT_EQ(cached("title"), kMindRootText);

    // Return ends the edit; Tab adds a child and opens its editor; then its text and Return.
    app.key(QStringLiteral("Return"));
    app.key(QStringLiteral("Tab"));
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cached("textContent") == kMindRootText + QStringLiteral("\n    ");
    }, 15000)) << "cached: " << cached("textContent").toStdString() << journeyShown(app, QStringLiteral("mind-journey-child"));
    app.type(kMindChildText);
    app.key(QStringLiteral("Return"));
    const QString both = kMindRootText + QStringLiteral("\n    ") + kMindChildText;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cached("textContent") == both;
    }, 15000)) << "cached: " << cached("textContent").toStdString() << journeyShown(app, QStringLiteral("mind-journey-typed"));
    // Enter adds a sibling below the child and opens its editor; its text and Return.
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cached("textContent") == both + QStringLiteral("\n    ");
    }, 15000)) << "cached: " << cached("textContent").toStdString() << journeyShown(app, QStringLiteral("mind-journey-sibling"));
    app.type(kMindSiblingText);
    app.key(QStringLiteral("Return"));
    const QString all = both + QStringLiteral("\n    ") + kMindSiblingText;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return cached("textContent") == all;
    }, 15000)) << "cached: " << cached("textContent").toStdString() << journeyShown(app, QStringLiteral("mind-journey-sibling-typed"));
    // The selected sibling's toolbar covers nothing of the child above it: both boxes show whole.
    int sibling = 0;
    ASSERT_TRUE(app.waitForLook([&](const QImage &shown) {
        sibling = journeyPixels(shown, kMindChildren, mindOrange);
        return sibling > 2500;
    }, 10000)) << journeyShown(app, QStringLiteral("mind-journey-two-children"));
    EXPECT_GT(journeyPixels(app.grab(), kMindChildren, mindRed), sibling * 85 / 100)
        << journeyShown(app, QStringLiteral("mind-journey-toolbar-covers"));

    // "∞" links a new collection to the sibling: the picker, "+", a title, "创建", its card; the
    // collection's pane opens beside the map, which keeps the sibling in sight.
    app.clickAt(1018, 93);
    ASSERT_TRUE(app.waitForLook(journeyTextAt(QRect(250, 92, 120, 26)), 10000)) << journeyShown(app, QStringLiteral("mind-journey-picker"));
    app.clickAt(972, 153);
    ASSERT_TRUE(app.waitForLook(journeyTextAt(QRect(364, 244, 120, 26)), 10000)) << journeyShown(app, QStringLiteral("mind-journey-new-collection"));
    app.type(QStringLiteral("coll"));
    app.clickAt(799, 529);
    ASSERT_TRUE(app.waitForLook(journeyTextAt(QRect(262, 204, 60, 24)), 10000)) << journeyShown(app, QStringLiteral("mind-journey-collection"));
    app.clickAt(400, 260);
    ASSERT_TRUE(app.waitForLook(journeyTextAt(QRect(836, 82, 60, 26)), 10000)) << journeyShown(app, QStringLiteral("mind-journey-pane"));
    EXPECT_TRUE(app.waitForLook([&](const QImage &shown) {
        return journeyPixels(shown, QRect(320, 120, 466, 630), mindOrange) > sibling * 85 / 100;
    }, 10000)) << journeyShown(app, QStringLiteral("mind-journey-pane-clips"));

    // In the smallest window the module tabs give way to one button whose menu holds them: its
    // "文档" leads to the documents (the page's blue "创建文档仓库").
    app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("320"), QStringLiteral("320")});
    ASSERT_TRUE(app.waitForLook([](const QImage &shown) {
        return shown.width() == 320 && journeyDarkPixels(shown, QRect(200, 9, 18, 18), 160) > 8;
    }, 15000)) << journeyShown(app, QStringLiteral("mind-journey-no-modules"));
    app.clickAt(209, 18);
    ASSERT_TRUE(app.waitForLook(journeyTextAt(QRect(94, 84, 40, 22)), 10000)) << journeyShown(app, QStringLiteral("mind-journey-module-menu"));
    app.clickAt(110, 95);
    EXPECT_TRUE(app.waitForLook([](const QImage &shown) {
        return journeyPixels(shown, QRect(90, 220, 140, 35), [](const QColor &c) { return c.blue() > 180 && c.red() < 90; }) > 300;
    }, 15000)) << journeyShown(app, QStringLiteral("mind-journey-no-documents"));
    app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("1200"), QStringLiteral("800")});
    ASSERT_TRUE(app.quit());

    // Next start: the note is listed under the root's text and opens with its map.
    QTemporaryDir shots;
    ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = runScreenshots(program, {QStringLiteral("/note")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    EXPECT_EQ(mindJourneyNotes(db), QStringList{created});
    // Quitting saved the note: the store holds the title and both texts (or the editor's copy still does).
    const QStringList stored =
        journeyRows(db, QStringLiteral("SELECT title, textContent FROM zorv_note WHERE uuid = '%1'").arg(uuid));
    const QString storedText = stored.join(u'\n');
    EXPECT_TRUE(storedText == kMindRootText + u':' + all || cached("textContent") == all) << storedText.toStdString();
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    // The card's title, and the map: the root's dark box with its light text, and the child beside it.
    EXPECT_GT(journeyDarkPixels(page, QRect(16, 135, 290, 30)), 20) << "the card's title";
    EXPECT_GT(journeyDarkPixels(page, QRect(330, 150, 860, 600), 40), 1500) << "the root's box";
    EXPECT_GT(journeyPixels(page, QRect(330, 150, 860, 600), [](const QColor &c) { return c.red() > 180 && c.green() < 80; }), 300)
        << "the child's box";
}
