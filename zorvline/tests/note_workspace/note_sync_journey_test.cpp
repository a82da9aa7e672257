// Two copies of the real program, each on an X server of its own and with a space of its own
// synced to one folder back end, have the same note open, and both type in it; their saves
// sync both ways. Nothing typed on either is lost: the note keeps the typing of the save that
// met the other's newer row (the other is kept as a version, on both devices), and an editor
// without unsaved typing follows the other copy's save at once, so what is typed next builds on it.
#include "note_journey_steps.h"
#include "testsupport/test_support.h"
#include "testsupport/x_journey_test.h"
#include "zorvline_shared/json.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The save button of the note page's title row, the first card of its note list, a place in
// the editor's body below the text, and the band under the first line of text where only
// letters that reach below the line (j, p, y, g) leave dark pixels.
constexpr QPoint kSyncJourneySave(1129, 95);
constexpr QPoint kSyncJourneyFirstCard(160, 178);
constexpr QPoint kSyncJourneyBody(760, 400);
constexpr QRect kSyncJourneyBelowFirstLine(380, 188, 320, 5);

bool syncJourneyShowsDescenders(const QImage &shown) {
    return zorv::test::journeyDarkPixels(shown, kSyncJourneyBelowFirstLine) > 3;
}

// A copy of the program whose first start finds a space synced to the folder back end.
struct SyncJourneyCopy {
    QTemporaryDir home;
    QString db() const { return zorv::test::journeyFile(home.path(), QStringLiteral("zorvline_local.db")); }

    bool seed(const QString &backEnd) {
        const QString store = QDir(home.path()).filePath(QStringLiteral("data/zorvline/databases/config_store"));
        const QString storage = QDir(home.path()).filePath(QStringLiteral("space"));
        if (!QDir().mkpath(store) || !QDir().mkpath(storage))
            return false;
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        zorv::Json server = zorv::Json::object();
        server["basePath"] = backEnd;
        zorv::Json space = zorv::Json::object();
        space["uuid"] = uuid;
        space["name"] = "同步空间";
        space["storagePath"] = storage;
        space["serverType"] = "file";
        space["serverConfig"] = server.dump();
        space["keyConfig"] = nullptr;
        space["createTime"] = nullptr;
        zorv::Json box = zorv::Json::object();
        box["zorvline.space.configList"] = zorv::Json::array({space}).dump();
        box["zorvline.space.currentSpace"] = uuid;
        QFile file(QDir(store).filePath(QStringLiteral("config.box")));
        return file.open(QIODevice::WriteOnly) && file.write(QByteArray::fromStdString(box.dump())) > 0;
    }
    // The note's stored text, or the texts of its versions.
    QString text(const QString &uuid) const {
        return zorv::test::journeyRows(db(), QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = '%1'").arg(uuid))
            .join(u'\n');
    }
    QStringList versions(const QString &uuid) const {
        return zorv::test::journeyRows(db(),
                                       QStringLiteral("SELECT textContent FROM zorv_note_record WHERE noteId = '%1'").arg(uuid));
    }
    QString cached(const QString &uuid) const {
        return zorv::test::journeyStoredField(home.path(), "note.cache." + uuid.toStdString(), "textContent");
    }
};

// Types at the end of the note's text: a click into the body, then the end of the document.
void syncJourneyTypeAtEnd(zorv::test::JourneyProgram &app, const QString &text) {
    app.clickAt(kSyncJourneyBody.x(), kSyncJourneyBody.y());
    app.key(QStringLiteral("ctrl+End"));
    app.type(text);
}

// Presses the save button until the copy's stored note holds the text.
bool syncJourneySave(zorv::test::JourneyProgram &app, const SyncJourneyCopy &copy, const QString &uuid,
                     const QString &text) {
    return zorv::test::journeyWait([&] {
        app.clickAt(kSyncJourneySave.x(), kSyncJourneySave.y());
        return zorv::test::journeyWait([&] {
            app.output();
            return copy.text(uuid).contains(text);
        }, 3000);
    }, 30000);
}

} // namespace

using NoteSyncJourney = zorv::test::XJourneyProgramTest;

TEST_F(NoteSyncJourney, TwoCopiesTypingInOneNoteLoseNothing) {
    using namespace zorv::test;
    QTemporaryDir backEnd;
    SyncJourneyCopy a, b;
    ASSERT_TRUE(a.seed(backEnd.path()) && b.seed(backEnd.path()));
    XJourneyDisplay xa, xb;
    ASSERT_TRUE(xa.start());
    ASSERT_TRUE(xb.start());

    // A writes a note and saves it; B starts, its sync brings the note, and B opens it.
    JourneyProgram appA(xa.environment(a.home.path()));
    ASSERT_TRUE(started(appA));
    const JourneyNewNote note = journeyOpenNewNote(appA, a.home.path());
    ASSERT_FALSE(note.uuid.isEmpty());
    const QString &uuid = note.uuid;
    appA.type(QStringLiteral("start line"));
    ASSERT_TRUE(journeyWait([&] { return a.cached(uuid).contains(QStringLiteral("start line")); }, 15000));
    ASSERT_TRUE(syncJourneySave(appA, a, uuid, QStringLiteral("start line"))) << journeyShown(appA, QStringLiteral("sync-a"));

    JourneyProgram appB(xb.environment(b.home.path()));
    ASSERT_TRUE(started(appB));
    ASSERT_TRUE(journeyWait([&] {
        appB.output();
        return !b.db().isEmpty() && b.text(uuid).contains(QStringLiteral("start line"));
    }, 60000)) << appB.output().toStdString();
    ASSERT_TRUE(journeyClickUntil(appB, kSyncJourneyFirstCard.x(), kSyncJourneyFirstCard.y(),
                                  journeyTextAt(QRect(380, 170, 200, 26))))
        << journeyShown(appB, QStringLiteral("sync-b"));

    // Both type. A saves first: B's sync brings A's row, and B keeps its typing.
    syncJourneyTypeAtEnd(appB, QStringLiteral(" beta"));
    ASSERT_TRUE(journeyWait([&] { return b.cached(uuid).contains(QStringLiteral("beta")); }, 15000));
    syncJourneyTypeAtEnd(appA, QStringLiteral(" jumpy"));
    ASSERT_TRUE(journeyWait([&] { return a.cached(uuid).contains(QStringLiteral("jumpy")); }, 15000));
    ASSERT_TRUE(syncJourneySave(appA, a, uuid, QStringLiteral("jumpy")));
    ASSERT_TRUE(journeyWait([&] { return b.text(uuid).contains(QStringLiteral("jumpy")); }, 60000)) << appB.output().toStdString();
    EXPECT_TRUE(b.cached(uuid).contains(QStringLiteral("beta"))) << b.cached(uuid).toStdString();

    // B's save meets A's newer row: B's typing is saved, A's stays as a version; the sync
    // back brings B's row to A, whose editor (nothing unsaved) follows it.
    ASSERT_TRUE(syncJourneySave(appB, b, uuid, QStringLiteral("beta")));
    EXPECT_FALSE(b.text(uuid).contains(QStringLiteral("jumpy")));
    EXPECT_TRUE(b.versions(uuid).join(u'\n').contains(QStringLiteral("start line jumpy")));
    ASSERT_TRUE(journeyWait([&] { return a.text(uuid).contains(QStringLiteral("beta")); }, 60000)) << appA.output().toStdString();
    EXPECT_TRUE(a.versions(uuid).join(u'\n').contains(QStringLiteral("start line jumpy")));
    // A's editor shows B's line ("start line beta": nothing below the line).
    ASSERT_TRUE(appA.waitForLook([](const QImage &shown) { return !syncJourneyShowsDescenders(shown); }, 30000))
        << journeyShown(appA, QStringLiteral("sync-a-follows"));

    // Typing on A now builds on B's text, and B follows it in turn.
    // Each save waits until the editor has taken the typing (its cache holds it), as the first
    // ones do: a press that comes before stores nothing and is only pressed again 3 s later.
    syncJourneyTypeAtEnd(appA, QStringLiteral(" gamma"));
    ASSERT_TRUE(journeyWait([&] { return a.cached(uuid).contains(QStringLiteral("beta gamma")); }, 15000))
        << a.cached(uuid).toStdString();
    ASSERT_TRUE(syncJourneySave(appA, a, uuid, QStringLiteral("beta gamma"))) << a.text(uuid).toStdString();
    ASSERT_TRUE(journeyWait([&] { return b.text(uuid).contains(QStringLiteral("gamma")); }, 60000)) << appB.output().toStdString();
    ASSERT_TRUE(appB.waitForLook(syncJourneyShowsDescenders, 30000)) << journeyShown(appB, QStringLiteral("sync-b-follows"));
    syncJourneyTypeAtEnd(appB, QStringLiteral(" delta"));
    ASSERT_TRUE(journeyWait([&] { return b.cached(uuid).contains(QStringLiteral("gamma delta")); }, 15000))
        << b.cached(uuid).toStdString();
    ASSERT_TRUE(syncJourneySave(appB, b, uuid, QStringLiteral("gamma delta"))) << b.text(uuid).toStdString();
    ASSERT_TRUE(journeyWait([&] { return a.text(uuid).contains(QStringLiteral("delta")); }, 60000)) << appA.output().toStdString();

    const QString kept = QStringLiteral("start line beta gamma delta");
    EXPECT_EQ(a.text(uuid), kept);
    EXPECT_EQ(b.text(uuid), kept);
    ASSERT_TRUE(appA.quit());
    ASSERT_TRUE(appB.quit());
}
