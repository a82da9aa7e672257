// The note dialogs' rows by real X input and the keyboard alone: a new user makes a document
// repository, writes a note and saves it, opens the note card's menu and its "移动到文档" by keys, chooses the
// repository and its group with Enter, presses "确定" from the keyboard and keeps the original
// with Escape; on the next start the document page holds the note's text beside the note. A
// second user does the same without saving the note first and answers the question with Tab to
// "删除原笔记" and Enter: the page holds the typed text, and the note is gone on the next start.
#include "note_journey_steps.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace zorv::test;

const QString kMovedText = QStringLiteral("Moved by keys 键盘移动");

// Live document pages of the space: "uuid:title:group".
QStringList journeyDocPages(const QString &db) {
    return journeyRows(db, QStringLiteral("SELECT uuid, title, docGroupId FROM zorv_doc_node WHERE deleted = 0 OR deleted IS NULL"));
}

// The stored text of a document page: its row's and its content row's.
QString journeyDocText(const QString &db, const QString &uuid) {
    return journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_doc_node WHERE uuid = '%1' UNION ALL "
                                          "SELECT textContent FROM zorv_doc_node_content WHERE docNodeId = '%1'")
                               .arg(uuid))
        .join(u'\n');
}

// Whether the window is dimmed by a dialog's barrier: the status bar's plain end is not light.
bool journeyDialogShows(const QImage &shown) {
    return journeyPixels(shown, QRect(1040, 776, 40, 16), [](const QColor &c) { return c.lightness() > 235; }) < 200;
}

} // namespace

class NoteDialogKeysJourney : public zorv::test::XJourneyTest {
protected:
    // The move by keys. `saveFirst`: the note's save button is pressed before the move and the
    // question kept with Escape; else the move takes the unsaved draft and the original is deleted.
    void moveByKeys(bool saveFirst);
};

void NoteDialogKeysJourney::moveByKeys(bool saveFirst) {
    const QString name = QStringLiteral("note-dialog-keys");
    auto accent = [](const QColor &c) { return c.saturation() > 120 && c.lightness() < 200; };

    // First start: the document module's empty page makes a repository (with its first group
    // and page).
    QString db;
    QString group;
    {
        JourneyProgram app(environment());
        ASSERT_TRUE(started(app));
        ASSERT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(306, 9, 26, 18), 160) > 8; }, 30000))
            << journeyShown(app, name) << app.output().toStdString();
        app.clickAt(318, 18);
        ASSERT_TRUE(app.waitForLook([&](const QImage &w) { return journeyPixels(w, QRect(540, 455, 120, 24), accent) > 300; },
                                    30000))
            << journeyShown(app, name) << app.output().toStdString();
        app.clickAt(600, 467);
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            db = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
            return !db.isEmpty() && journeyDocPages(db).size() == 1;
        }, 30000)) << journeyShown(app, name) << app.output().toStdString();
        group = journeyDocPages(db).first().section(u':', 2);
        ASSERT_FALSE(group.isEmpty());
        ASSERT_TRUE(app.quit()) << app.howItEnded().toStdString();
    }

    // Second start, on the note page: a note with a line of text.
    JourneyProgram app(environment());
    ASSERT_TRUE(started(app));
    const JourneyNewNote note = journeyOpenNewNote(app, home->path());
    ASSERT_FALSE(note.uuid.isEmpty());
    app.type(kMovedText);
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        return journeyStoredField(home->path(), "note.cache." + note.uuid.toStdString(), "textContent").contains(kMovedText);
    }, 15000)) << journeyShown(app, name) << app.output().toStdString();

    // The note's save button ("保存数据" beside the title) writes the draft into the store; without
    // it the store holds the new note's empty text, and the move saves the draft first.
    const auto storedText = [&] {
        return journeyRows(db, QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = '%1'").arg(note.uuid)).join(u'\n');
    };
    if (saveFirst) {
        ASSERT_TRUE(journeyWait([&] {
            app.clickAt(1130, 95);
            return journeyWait([&] { return storedText().contains(kMovedText); }, 3000);
        }, 30000)) << storedText().toStdString() << "\n" << journeyShown(app, name) << app.output().toStdString();
    } else {
        ASSERT_FALSE(storedText().contains(kMovedText)) << "saved before the move";
    }

    // The card's menu (a right click on the first card), End to its last entry ("删除笔记"), Up
    // past "发送到AI员工" to "移动到文档", Enter: the dialog comes up with the keyboard in its list.
    const QImage beforeMenu = app.grab();
    ASSERT_TRUE(journeyWait([&] {
        app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("160"),
                     QStringLiteral("150")});
        app.xdotool({QStringLiteral("click"), QStringLiteral("3")});
        if (!app.waitForLook([&](const QImage &w) { return journeyChangedPixels(beforeMenu, w, QRect(175, 160, 120, 280)) > 150; }, 3000))
            return false;
        for (const char *k : {"End", "Up", "Up", "Return"})
            app.key(QString::fromLatin1(k));
        if (app.waitForLook(journeyDialogShows, 3000))
            return true;
        app.key(QStringLiteral("Escape"));
        return false;
    }, 30000)) << journeyShown(app, name) << app.output().toStdString();

    // The repository (the only one, the keyboard's row) by Enter, its group by Enter, then Tab past
    // "取消" to "确定" and Enter: the page is written into the group, and the question whether to
    // delete the original follows; Escape keeps it, "删除原笔记" deletes it. The lists load while
    // the dialog shows: Enter goes once the repository's row is drawn, and again until "确定" is on
    // (a key before a list came was nobody's; Enter on the chosen group keeps it chosen).
    ASSERT_TRUE(app.waitForLook([](const QImage &w) { return journeyDarkPixels(w, QRect(408, 229, 72, 18), 160) > 20; }, 10000))
        << journeyShown(app, name);
    ASSERT_TRUE(journeyWait([&] {
        app.key(QStringLiteral("Return"));
        return app.waitForLook([&](const QImage &w) { return journeyPixels(w, QRect(776, 626, 48, 24), accent) > 300; }, 3000);
    }, 30000)) << journeyShown(app, name);
    app.key(QStringLiteral("Tab"));
    app.key(QStringLiteral("Tab"));
    app.key(QStringLiteral("Return"));
    QString moved;
    ASSERT_TRUE(journeyWait([&] {
        app.output();
        for (const QString &page : journeyDocPages(db))
            if (page.section(u':', 2) == group && page.section(u':', 0, 0) != note.uuid) {
                const QString uuid = page.section(u':', 0, 0);
                if (journeyDocText(db, uuid).contains(kMovedText))
                    moved = uuid;
            }
        return !moved.isEmpty();
    }, 20000)) << journeyDocPages(db).join(u',').toStdString() << "\n" << journeyShown(app, name) << app.output().toStdString();
    ASSERT_TRUE(app.waitForLook(journeyDialogShows, 10000)) << journeyShown(app, name);
    if (saveFirst) {
        app.key(QStringLiteral("Escape"));
    } else {
        // Enter alone presses no deleting button: Tab past the close button and "保留" first.
        for (const char *k : {"Tab", "Tab", "Tab", "Return"})
            app.key(QString::fromLatin1(k));
    }
    ASSERT_TRUE(app.waitForLook([](const QImage &w) { return !journeyDialogShows(w); }, 10000)) << journeyShown(app, name);
    if (!saveFirst) {
        ASSERT_TRUE(journeyWait([&] {
            app.output();
            return !journeyNotes(db).contains(note.uuid + QStringLiteral(":richtext"));
        }, 10000)) << journeyNotes(db).join(u',').toStdString() << "\n" << journeyShown(app, name);
    }
    ASSERT_TRUE(app.isRunning()) << app.howItEnded().toStdString();
    ASSERT_TRUE(app.quit()) << app.howItEnded().toStdString();

    // Next start: the page and the note are both there.
    JourneyProgram again(environment());
    ASSERT_TRUE(started(again));
    EXPECT_EQ(journeyDocPages(db).size(), 2) << journeyDocPages(db).join(u',').toStdString();
    EXPECT_EQ(journeyNotes(db).contains(note.uuid + QStringLiteral(":richtext")), saveFirst)
        << journeyNotes(db).join(u',').toStdString();
    const QString stored = journeyDocText(db, moved);
    EXPECT_TRUE(stored.contains(kMovedText)) << stored.toStdString();
    ASSERT_TRUE(again.quit()) << again.howItEnded().toStdString();
}

TEST_F(NoteDialogKeysJourney, ANoteMovesToADocumentByKeysAloneAndIsThereOnTheNextStart) {
    moveByKeys(true);
}

TEST_F(NoteDialogKeysJourney, AnUnsavedNoteMovesWithItsTextAndItsOriginalIsDeletedByKeys) {
    moveByKeys(false);
}
