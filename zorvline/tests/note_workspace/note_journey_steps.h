#pragma once
// Steps the note journeys share: the notes of a space database, and a new user's first
// start up to a new rich-text note with the caret in its body.
#include "testsupport/x_journey.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

// The notes of the space database: "uuid:type", live ones only.
inline QStringList journeyNotes(const QString &db) {
    return zorv::test::journeyRows(db, QStringLiteral("SELECT uuid, noteType FROM zorv_note WHERE deleted = 0 OR deleted IS NULL"));
}

// A new user's first start up to a new rich-text note with the caret in its body: the note's
// uuid and the space database, or empty ones after a failed step (reported).
struct JourneyNewNote {
    QString uuid;
    QString db;
};
inline JourneyNewNote journeyOpenNewNote(zorv::test::JourneyProgram &app, const QString &home) {
    using namespace zorv::test;
    // The note page with its empty list ("暂无笔记") under the title bar's create button.
    const bool page = app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(176, 9, 18, 18), 160) > 8 &&
               journeyDarkPixels(shown, QRect(110, 174, 100, 22), 200) > 20;
    }, 30000);
    EXPECT_TRUE(page) << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    if (!page)
        return {};

    // The title bar's create button (the "+" after back and forward).
    app.clickAt(185, 18);
    QString db;
    journeyWait([&] {
        app.output();
        db = journeyFile(home, QStringLiteral("zorvline_local.db"));
        return !db.isEmpty() && journeyNotes(db).size() == 1;
    }, 15000);
    const QStringList created = db.isEmpty() ? QStringList() : journeyNotes(db);
    EXPECT_EQ(created.size(), 1) << app.output().toStdString();
    if (created.size() != 1)
        return {};
    EXPECT_TRUE(created.first().endsWith(QStringLiteral(":richtext")));

    // The pointer leaves the button (whose menu opens under it), the editor comes up in place of
    // the spinner (the title's hint "笔记标题" drawn), a click into its body puts the caret at the
    // start of the first line.
    app.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), app.window(), QStringLiteral("760"),
                 QStringLiteral("300")});
    const bool editor = app.waitForLook([](const QImage &shown) {
        return journeyDarkPixels(shown, QRect(356, 86, 56, 26), 180) > 30;
    }, 30000);
    EXPECT_TRUE(editor) << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    if (!editor)
        return {};
    // A click may only close the button's menu when that is still open: the body is clicked
    // again until the caret (a light blue) shows.
    bool caret = false;
    for (int attempt = 0; attempt < 6 && !caret; ++attempt) {
        app.clickAt(760, 300);
        caret = app.waitForLook([](const QImage &shown) {
            return journeyDarkPixels(shown, QRect(330, 160, 120, 45), 220) > 10;
        }, 5000);
    }
    EXPECT_TRUE(caret) << journeyShown(app, QStringLiteral("note-journey")) << app.output().toStdString();
    if (!caret)
        return {};
    return {created.first().section(u':', 0, 0), db};
}

