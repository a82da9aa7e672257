// A new user in the smallest window (320 x 320), by keys alone, with real X input: Tab to the
// gear, switch dark mode on in "外观" and close the settings; Tab back to the title bar's "+" and
// make a note (the note list fills the window, the editor lies past its edge); Tab to the sidebar
// button to fold the list, then Tab on past the gear to the note's title and from there into the
// text, typing both. Quit, start again: the program is dark and the note is there with its title and text.
// Tab never goes into a pane out of sight: with the list showing, it comes round to the title bar
// again instead of sinking into the editor past the window's edge (whose text keeps Tab), and with
// the list folded it goes from the gear straight to the title (the folded list's search field
// took the title's keys once).
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/outside_json.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRect>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using zorv::test::JourneyProgram;

const QString kSmallDarkJourneyTitle = QStringLiteral("Dusk");
const QString kSmallDarkJourneyText = QStringLiteral("night owl");

// A value of the program's configuration store, as its box file holds it; null when missing.
zorv::Json smallDarkJourneyStored(const QString &home, const std::string &key) {
    QFile f(zorv::test::journeyFile(home, QStringLiteral("config.box")));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    try {
        const zorv::Json box = zorv::parseOutsideJson(f.readAll().toStdString());
        return box.contains(key) ? box[key] : zorv::Json();
    } catch (...) {
        return nullptr;
    }
}

void smallDarkJourneyKeys(JourneyProgram &app, const QString &key, int times) {
    for (int i = 0; i < times; ++i)
        app.key(key);
}

// The window, once it has looked the same for half a second (the page has settled after a key or
// a change); null when it does not settle.
QImage smallDarkJourneySettled(JourneyProgram &app) {
    QImage last = app.grab();
    int same = 0;
    const bool settled = zorv::test::journeyWait([&] {
        const QImage now = app.grab();
        same = !now.isNull() && now == last ? same + 1 : 0;
        last = now;
        return same >= 5;
    }, 20000);
    return settled ? last : QImage();
}

// Tab until the control in `area` shows that it has the keyboard (its look changes from the
// settled one); false when it has not after `most` presses.
bool smallDarkJourneyTabTo(JourneyProgram &app, const QRect &area, int most) {
    const QImage before = smallDarkJourneySettled(app);
    if (before.isNull())
        return false;
    for (int i = 0; i < most; ++i) {
        app.key(QStringLiteral("Tab"));
        const QImage now = smallDarkJourneySettled(app);
        int changed = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                changed += std::abs(QColor(now.pixel(x, y)).lightness() - QColor(before.pixel(x, y)).lightness()) > 12;
        if (changed > 20)
            return true;
    }
    return false;
}

bool smallDarkJourneySmall(const QImage &w) { return w.width() == 320 && w.height() == 320; }
// The page under the title bar is dark (the list's ground or the editor's).
bool smallDarkJourneyDark(const QImage &w) {
    return smallDarkJourneySmall(w) &&
           zorv::test::journeyPixels(w, QRect(0, 150, 320, 120), [](const QColor &c) { return c.lightness() < 60; }) > 30000;
}
// The note list's blue "+" beside its search field.
bool smallDarkJourneyListShown(const QImage &w) {
    return zorv::test::journeyPixels(w, QRect(276, 44, 36, 34), [](const QColor &c) {
               return c.blue() > 180 && c.blue() - c.red() > 60;
           }) > 200;
}
// Light text in an area of the dark page.
bool smallDarkJourneyLightText(const QImage &w, const QRect &area) {
    return zorv::test::journeyPixels(w, area, [](const QColor &c) { return c.lightness() > 150; }) > 20;
}

QStringList smallDarkJourneyNotes(const QString &home) {
    return zorv::test::journeyRows(zorv::test::journeyFile(home, QStringLiteral("zorvline_local.db")),
                                   QStringLiteral("SELECT uuid FROM zorv_note WHERE deleted = 0 OR deleted IS NULL"));
}

// The note's title or text as the editor's copy holds it (the store has it once the editor saves).
QString smallDarkJourneyCached(const QString &home, const QString &uuid, const char *field) {
    return zorv::test::journeyStoredField(home, "note.cache." + uuid.toStdString(), field);
}

void smallDarkJourneyMakeSmall(JourneyProgram &app) {
    app.xdotool({QStringLiteral("windowsize"), app.window(), QStringLiteral("320"), QStringLiteral("320")});
    ASSERT_TRUE(app.waitForLook(smallDarkJourneySmall, 15000)) << zorv::test::journeyShown(app, QStringLiteral("small-dark-size"));
    // The pointer rests on the status bar's empty middle; a press there gives the window the keyboard.
    app.clickAt(150, 305);
}

} // namespace

using SmallDarkNoteJourney = zorv::test::XJourneyTest;

TEST_F(SmallDarkNoteJourney, InTheSmallestWindowDarkByKeysANoteIsMadeAndKeptAcrossARestart) {
    using namespace zorv::test;
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    ASSERT_NO_FATAL_FAILURE(smallDarkJourneyMakeSmall(app));
    ASSERT_FALSE(smallDarkJourneySettled(app).isNull());

    // The title bar: close, minimise, maximise, sidebar, "+", modules, account, search, gear.
    smallDarkJourneyKeys(app, QStringLiteral("Tab"), 9);
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(journeyWait([&] { return app.output().contains(QStringLiteral("[SettingsView] 页面: 外观")); }, 20000))
        << journeyShown(app, QStringLiteral("small-dark-settings")) << app.output().toStdString();
    ASSERT_FALSE(smallDarkJourneySettled(app).isNull());
    // In the settings: the close button, the sidebar's twelve categories, then the dark-mode switch.
    smallDarkJourneyKeys(app, QStringLiteral("Tab"), 14);
    app.key(QStringLiteral("space"));
    ASSERT_TRUE(journeyWait([&] { return smallDarkJourneyStored(h, "theme.brightness") == "dark"; }, 15000))
        << journeyShown(app, QStringLiteral("small-dark-switch"));
    app.key(QStringLiteral("Escape"));
    ASSERT_TRUE(app.waitForLook(smallDarkJourneyDark, 15000)) << journeyShown(app, QStringLiteral("small-dark-page"));
    ASSERT_FALSE(smallDarkJourneySettled(app).isNull());

    // The gear has the keyboard again: back to "+", which makes a note.
    smallDarkJourneyKeys(app, QStringLiteral("shift+Tab"), 4);
    app.key(QStringLiteral("Return"));
    QString uuid;
    ASSERT_TRUE(journeyWait([&] {
        const QStringList notes = smallDarkJourneyNotes(h);
        uuid = notes.value(0);
        return notes.size() == 1;
    }, 20000)) << journeyShown(app, QStringLiteral("small-dark-new"));
    // The note's card in the list (the window is too narrow for the editor beside it).
    ASSERT_TRUE(app.waitForLook([](const QImage &w) {
        return smallDarkJourneyListShown(w) && smallDarkJourneyLightText(w, QRect(16, 135, 200, 30));
    }, 15000)) << journeyShown(app, QStringLiteral("small-dark-card"));

    // Tab on to the title bar's sidebar button, which folds the list and shows the editor.
    ASSERT_TRUE(smallDarkJourneyTabTo(app, QRect(82, 4, 24, 26), 30)) << journeyShown(app, QStringLiteral("small-dark-sidebar"));
    app.key(QStringLiteral("Return"));
    ASSERT_TRUE(app.waitForLook([](const QImage &w) { return !smallDarkJourneyListShown(w); }, 15000))
        << journeyShown(app, QStringLiteral("small-dark-fold"));
    // Tab on to the gear, the title bar's last button; the next Tab is the note's title.
    ASSERT_TRUE(smallDarkJourneyTabTo(app, QRect(294, 4, 24, 26), 30)) << journeyShown(app, QStringLiteral("small-dark-gear"));
    app.key(QStringLiteral("Tab"));
    app.type(kSmallDarkJourneyTitle);
    ASSERT_TRUE(journeyWait([&] { return smallDarkJourneyCached(h, uuid, "title") == kSmallDarkJourneyTitle; }, 15000))
        << "cached title: " << smallDarkJourneyCached(h, uuid, "title").toStdString()
        << journeyShown(app, QStringLiteral("small-dark-title"));
    // Tab in the title goes on into the text.
    app.key(QStringLiteral("Tab"));
    app.type(kSmallDarkJourneyText);
    ASSERT_TRUE(journeyWait([&] { return smallDarkJourneyCached(h, uuid, "textContent").contains(kSmallDarkJourneyText); }, 15000))
        << "cached text: " << smallDarkJourneyCached(h, uuid, "textContent").toStdString()
        << journeyShown(app, QStringLiteral("small-dark-text"));
    ASSERT_TRUE(app.quit());

    // Next start: dark, and the note is stored with its title and text and open again.
    const QString db = journeyFile(h, QStringLiteral("zorvline_local.db"));
    const QString row = journeyRows(db, QStringLiteral("SELECT title, textContent FROM zorv_note WHERE uuid = '%1'").arg(uuid)).join(u'\n');
    EXPECT_EQ(row, kSmallDarkJourneyTitle + u':' + kSmallDarkJourneyText);
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    EXPECT_EQ(smallDarkJourneyStored(h, "theme.brightness"), "dark");
    ASSERT_NO_FATAL_FAILURE(smallDarkJourneyMakeSmall(again));
    EXPECT_EQ(smallDarkJourneyNotes(h), QStringList{uuid});
    // The folded list stays folded: the note's title and its text show in light ink on the dark page.
    EXPECT_TRUE(again.waitForLook([](const QImage &w) {
        return smallDarkJourneyDark(w) && !smallDarkJourneyListShown(w) && smallDarkJourneyLightText(w, QRect(0, 80, 120, 36)) &&
               smallDarkJourneyLightText(w, QRect(40, 165, 200, 30));
    }, 20000)) << journeyShown(again, QStringLiteral("small-dark-again"));
}
