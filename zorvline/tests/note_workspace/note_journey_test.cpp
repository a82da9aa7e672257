// The note workspace's journey on the real program with real X input: a new user starts
// the app, creates a note from the title bar, types a line of Latin and Chinese text,
// waits for the autosave and quits; on the next start the note is listed and opens with
// its text. The program runs on an X server of its own, so no other test's window takes
// the keys.
#include "testsupport/screenshot_run.h"
#include "testsupport/test_support.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/outside_json.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>


namespace {

const QString kJourneyText = QStringLiteral("Hello journey 你好世界");

// An X server of the test's own.
struct JourneyDisplay {
    QProcess server;
    QString display;
    bool start() {
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!server.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        while (!out.contains('\n') && clock.elapsed() < 10000) {
            server.waitForReadyRead(200);
            out += server.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return false;
        display = u':' + QString::fromLatin1(out.trimmed());
        return true;
    }
    ~JourneyDisplay() {
        server.terminate();
        if (!server.waitForFinished(3000))
            server.kill();
        server.waitForFinished();
    }
};

QString journeyXdotool(const QProcessEnvironment &env, const QStringList &args) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

bool journeyWait(const std::function<bool()> &condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(100);
    }
    return true;
}

QString journeyFile(const QString &root, const QString &name) {
    QDirIterator it(root, {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

QByteArray journeyRead(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The notes of the space database, read with the sqlite3 tool: "uuid:type", live ones only.
QStringList journeyNotes(const QString &db) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), QStringLiteral("-separator"), QStringLiteral(":"), db,
                                         QStringLiteral("SELECT uuid, noteType FROM zorv_note WHERE deleted = 0 OR deleted IS NULL")});
    p.waitForFinished(10000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

} // namespace

TEST(NoteJourney, WriteANoteQuitAndFindItAgain) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "needs Xvfb, xdotool and sqlite3";
    JourneyDisplay x;
    ASSERT_TRUE(x.start());
    auto home = std::make_shared<QTemporaryDir>();
    QProcessEnvironment env = zorv::test::freshUserEnvironment(home->path());
    env.insert(QStringLiteral("DISPLAY"), x.display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    // First start: the workspace of a new user.
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(QStringLiteral(ZORVLINE_PROGRAM), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    QString output;
    auto readOutput = [&] {
        app.waitForReadyRead(50);
        output += QString::fromUtf8(app.readAll());
        return output;
    };
    QString window;
    ASSERT_TRUE(journeyWait([&] {
        readOutput();
        window = journeyXdotool(env, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                      QStringLiteral("^zorvline$")})
                     .section(u'\n', 0, 0);
        return !window.isEmpty();
    }, 30000)) << output.toStdString();
    // The default space is made and upgraded before anything is created in it.
    ASSERT_TRUE(journeyWait([&] { return readOutput().contains(QStringLiteral("Upgrade completed successfully")); }, 30000))
        << output.toStdString();
    QThread::msleep(1500);

    // The title bar's create button (the "+" after back and forward).
    journeyXdotool(env, {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("185"), QStringLiteral("18")});
    journeyXdotool(env, {QStringLiteral("click"), QStringLiteral("1")});
    const QString db = [&] {
        QString path;
        journeyWait([&] {
            readOutput();
            path = journeyFile(home->path(), QStringLiteral("zorvline_local.db"));
            return !path.isEmpty() && journeyNotes(path).size() == 1;
        }, 15000);
        return path;
    }();
    ASSERT_FALSE(db.isEmpty()) << output.toStdString();
    const QStringList created = journeyNotes(db);
    ASSERT_EQ(created.size(), 1) << output.toStdString();
    EXPECT_TRUE(created.first().endsWith(QStringLiteral(":richtext")));
    const QString uuid = created.first().section(u':', 0, 0);

    // Into the editor, then a line of text.
    QThread::msleep(1500);
    journeyXdotool(env, {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("760"), QStringLiteral("300")});
    journeyXdotool(env, {QStringLiteral("click"), QStringLiteral("1")});
    QThread::msleep(500);
    journeyXdotool(env, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), kJourneyText});

    // The autosave writes the editor's copy of the note.
    const QString store = journeyFile(home->path(), QStringLiteral("config.box"));
    auto cachedText = [&]() -> QString {
        try {
            const zorv::Json box = zorv::parseOutsideJson(journeyRead(journeyFile(home->path(), QStringLiteral("config.box"))).toStdString());
            const std::string key = "note.cache." + uuid.toStdString();
            if (!box.contains(key) || !box[key].is_string())
                return {};
            const zorv::Json note = zorv::parseOutsideJson(box[key].get<std::string>());
            return note.contains("textContent") && note["textContent"].is_string()
                       ? QString::fromStdString(note["textContent"].get<std::string>())
                       : QString();
        } catch (...) {
            return {};
        }
    };
    ASSERT_TRUE(journeyWait([&] {
        readOutput();
        return cachedText().contains(kJourneyText);
    }, 15000)) << "cached: " << cachedText().toStdString() << "\n" << output.toStdString();

    // Quit.
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(10000));

    // Next start: the note is in the list and opens with its text.
    QTemporaryDir shots;
    zorv::test::ScreenshotRunOptions options;
    options.home = home;
    options.environment.insert(QStringLiteral("DISPLAY"), x.display);
    const auto run = zorv::test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), {QStringLiteral("/note")}, shots.path(), options);
    ASSERT_TRUE(run.finished) << run.console.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
    ASSERT_EQ(run.pngPaths.size(), 1) << run.console.toStdString();
    EXPECT_EQ(journeyNotes(db), created);
    const QImage page(run.pngPaths.first());
    ASSERT_FALSE(page.isNull());
    // The list's card of the note is marked current, and the editor shows the line of text
    // near the top of the stage: dark text pixels in both places.
    auto darkPixels = [&](const QRect &area) {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x0 = area.left(); x0 <= area.right(); ++x0)
                dark += page.pixelColor(x0, y).lightness() < 100;
        return dark;
    };
    EXPECT_GT(darkPixels(QRect(16, 135, 290, 30)), 20) << "the card's title";
    EXPECT_GT(darkPixels(QRect(320, 160, 300, 45)), 40) << "the text in the editor";
    // Opened and closed again, the text is kept: in the store or still in the editor's copy.
    QProcess query;
    query.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), db,
                                             QStringLiteral("SELECT textContent FROM zorv_note WHERE uuid = '%1'").arg(uuid)});
    query.waitForFinished(10000);
    const QString stored = QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(stored.contains(kJourneyText) || cachedText().contains(kJourneyText)) << stored.toStdString();
#endif
}
