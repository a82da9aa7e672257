// The block editor's debug page with the caret in its table, captured by the real program light
// and dark and at 320 x 320: the table's toolbar above it and the size picker open under the
// toolbar's size button, the pointer over one of its squares.
#include "testsupport/screenshot_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Runs the program once per window size, each run taking two routes, then checks what it printed
// and the pictures it wrote. The console lines are paired with the routes by their order, so a
// run's route list also decides which picker state is expected of each line. The pictures live in
// a folder that goes away with its loop turn, so they are read, and copied if wanted, inside that
// turn.
TEST(BlockEditorTableScene, CapturedWithItsToolbarAndSizePicker) {
#ifndef ZORVLINE_PROGRAM
    GTEST_SKIP() << "the program is not built with these tests";
#else
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (the test command runs one with xvfb-run)";
    struct Run {
        QString size;
        QStringList routes;
        QStringList files;
    };
    // An empty size adds no size argument, so the first run keeps the program's own window size.
    const Run runs[] = {
        {QString(),
         {QStringLiteral("/debug/block-editor/table"), QStringLiteral("/debug/block-editor/table-dark")},
         {QStringLiteral("_debug_block_editor_table.png"), QStringLiteral("_debug_block_editor_table_dark.png")}},
        {QStringLiteral("320x320"),
         {QStringLiteral("/debug/block-editor/table"), QStringLiteral("/debug/block-editor/tablebar-dark")},
         {QStringLiteral("_debug_block_editor_table.png"), QStringLiteral("_debug_block_editor_tablebar_dark.png")}},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.size.toStdString());
        // Both runs write a picture named _debug_block_editor_table.png, so each gets a folder of
        // its own.
        QTemporaryDir out;
        test::ScreenshotRunOptions options;
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!r.size.isEmpty())
            options.extraArguments << QStringLiteral("--screenshot-size=") + r.size;
        const test::ScreenshotRun run = test::runScreenshots(QStringLiteral(ZORVLINE_PROGRAM), r.routes, out.path(), options);
        ASSERT_TRUE(run.finished) << run.console.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.console.toStdString();
        static const QRegularExpression line(QStringLiteral(R"(\[BlockEditorDebugPage\] table toolbar (\d) picker (\d) hover (-?\d+))"));
        int reports = 0;
        for (auto it = line.globalMatch(run.console); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const bool picker = reports < r.routes.size() && !r.routes[reports].contains(QLatin1String("tablebar"));
            ++reports;
            EXPECT_EQ(m.captured(1), QStringLiteral("1")) << "the toolbar over the table holding the caret";
            EXPECT_EQ(m.captured(2), picker ? QStringLiteral("1") : QStringLiteral("0")) << "the size picker";
            EXPECT_EQ(m.captured(3), picker ? QStringLiteral("23") : QStringLiteral("-1"));
        }
        // Without a matching line the loop above checks nothing, so the count is what makes
        // missing reports fail.
        EXPECT_EQ(reports, int(r.routes.size())) << run.console.toStdString();
        for (const QString &name : r.files) {
            const QImage image(out.filePath(name));
            EXPECT_FALSE(image.isNull()) << name.toStdString();
            if (const QByteArray keep = qgetenv("ZORV_BLOCK_EDITOR_SHOTS_DIR"); !keep.isEmpty()) {
                QDir().mkpath(QString::fromLocal8Bit(keep));
                // The size goes in front because QFile::copy does not overwrite: the second run's
                // table picture becomes 320x320_debug_block_editor_table.png beside the first one.
                QFile::copy(out.filePath(name), QDir(QString::fromLocal8Bit(keep)).filePath(r.size + name));
            }
        }
    }
#endif
}

} // namespace
