// The ZIP export and import dialogs over real spaces: real archives written, checked with
// Info-ZIP and read back into another space; cancels, crafted archives and the texts.
#include "import_screens_fixture.h"

#include "parts/import/widgets/import_widgets.h"

#include <QVariantAnimation>

#include "core/space/space_util.h"
#include "features/import_export/service/zip/zip_export_service.h"
#include "features/import_export/service/zip/zip_import_service.h"
#include "features/import_export/desktop/zip/export/zip_export_controller.h"
#include "features/import_export/desktop/zip/export/zip_export_dialog.h"
#include "features/import_export/desktop/zip/import/zip_import_controller.h"
#include "features/import_export/desktop/zip/import/zip_import_dialog.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_tile.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/zip_archive.h"

#include <QProcess>
#include <QTimer>
#include <QStandardPaths>

#include <cmath>

using namespace zorv;
using namespace zorv::test::importscreens;
using zorv::test::run;
using zorv::test::waitUntil;

namespace {

// Runs the ZIP export and import dialogs over spaces filled with seeded notes and tasks, and
// checks each controller's state against the texts its dialog shows. Picker answers are set before
// the button that asks for them is pressed, and the flags exportClosed and importClosed are set
// when the dialogs' coroutines end. An import test gets its archive either from the export service
// or from writeArchive(), which can also build broken ones. Tests that need a moment inside a run
// hook a listener to the controller and act on its status text. Smaller tests cover the summary
// texts, the percentages and the fading of selection cards.
class ZipDialogsTest : public ImportScreensTest {
protected:
    // The counts arrive after the dialog has opened, so this waits for them and settles once more
    // to let the view show them. Data has to be seeded before the call. The result is null if no
    // dialog came up, which the callers check.
    ZipExportDialog *openExport() {
        start([this]() -> QCoro::Task<> {
            co_await ZipExportDialog::show(&win.window);
            exportClosed = true;
        });
        settle();
        ZipExportDialog *d = shown<ZipExportDialog>();
        if (d)
            waitUntil([d] { return d->exportController()->dataStats.has_value(); });
        settle();
        return d;
    }
    ZipImportDialog *openImport() {
        start([this]() -> QCoro::Task<> {
            co_await ZipImportDialog::show(&win.window);
            importClosed = true;
        });
        settle();
        return shown<ZipImportDialog>();
    }
    // Looks the tile up by its kind each time. A toggle rebuilds the dialog, so a pointer kept
    // from before a click must not be used after it. Tiles that are hidden within the dialog are
    // passed over, and null means there is none.
    QWidget *tile(ZipExportDialog *d, const QString &kind) {
        for (QWidget *w : d->findChildren<QWidget *>(QStringLiteral("ZipExportTile")))
            if (w->isVisibleTo(d) && w->property("kind").toString() == kind)
                return w;
        return nullptr;
    }
    // Null if the tile is missing, otherwise the check box inside it.
    ImportCheckBox *tick(ZipExportDialog *d, const QString &kind) {
        QWidget *t = tile(d, kind);
        return t ? t->findChild<ImportCheckBox *>() : nullptr;
    }
    // Notes what the dialog asked for before it answers, so that the title, the proposed name and
    // the extension can be checked for a cancelled picker too. An empty path stands for the
    // cancel.
    void pickSaveAs(const QString &path) {
        ImportPickers::instance().pickSaveFile = [this, path](QWidget *, QString title, QString name,
                                                             QString extension) -> std::optional<QString> {
            saveAsked = {title, name, extension};
            if (path.isEmpty())
                return std::nullopt;
            return path;
        };
    }
    // The answer stays in place for later presses, so a test that picks the same archive twice
    // sets it once.
    void pickFile(const QString &path) {
        ImportPickers::instance().pickFile = [path](QWidget *, QString extension) -> std::optional<QString> {
            EXPECT_EQ(extension, QStringLiteral("zip"));
            if (path.isEmpty())
                return std::nullopt;
            return path;
        };
    }
    // Writes the entries as given and does not look at whether they make sense, which lets a test
    // leave out the manifest or fill it with anything. The commit comes before the path is
    // returned, so the archive is finished when a dialog opens it.
    QString writeArchive(const QString &name, const QList<std::pair<QString, QByteArray>> &entries) {
        const QString path = outDir.filePath(name);
        ZipWriter w(path);
        for (const auto &[entry, bytes] : entries)
            w.addBytes(entry, bytes);
        w.commit();
        return path;
    }
    bool exportClosed = false;
    bool importClosed = false;
    QStringList saveAsked;
};

TEST_F(ZipDialogsTest, ExportShowsTheCountsDisablesEmptyKindsAndWritesAnArchiveThatUnzipAccepts) {
    seedNotes(spaceId, 12);
    seedTasks(spaceId, 1);
    // A task with an item: the archive holds two entries for it, the user exported one task.
    ZorvTask withItem;
    withItem.name = QStringLiteral("有子项的任务");
    // The returned task is kept because the item below needs its uuid.
    withItem = run(TaskServiceImpl::getInstance(spaceId).createTask(withItem));
    ZorvTaskNode item;
    item.taskId = withItem.uuid;
    item.name = QStringLiteral("子项");
    run(TaskServiceImpl::getInstance(spaceId).createTaskNode(item));
    ZipExportDialog *d = openExport();
    ASSERT_NE(d, nullptr);
    ZipExportController *c = d->exportController();
    EXPECT_EQ(c->dataStats->noteCount, 12);
    EXPECT_EQ(c->dataStats->taskCount, 2);
    QStringList t = texts(d);
    for (const char *expected : {"导出 ZIP", "选择要导出的数据类型。数据将以 ZIP 格式导出，可用于备份或数据迁移。", "数据类型",
                                 "选择需要打包进 ZIP 的内容", "导出内容", "当前已选择的数据范围", "笔记: 12", "任务: 2", "导出"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected;

    // Empty kinds show unticked and ignore taps, and their flags are kept as they were.
    for (const QString &kind : {QStringLiteral("文档"), QStringLiteral("链接"), QStringLiteral("文件")}) {
        ASSERT_NE(tile(d, kind), nullptr);
        EXPECT_FALSE(tick(d, kind)->isChecked()) << kind.toStdString();
        win.click(tile(d, kind));
        settle();
    }
    // The tick comes from the flag and the count together: the three flags are still on although
    // their tiles show unticked and were clicked.
    EXPECT_TRUE(c->exportDocs && c->exportLinks && c->exportFiles);
    EXPECT_TRUE(tick(d, QStringLiteral("笔记"))->isChecked());

    // Switching off every kind with data disables "导出"; one back enables it. The rebuilt
    // tile fades from the chosen look to the plain one.
    win.click(tile(d, QStringLiteral("笔记")));
    settle();
    {
        // The tile is fetched after the click, because the fade belongs to the newly built one. An
        // end value of 0 is the plain look, and the animation object disappears when the fade is
        // over.
        QVariantAnimation *fade = tile(d, QStringLiteral("笔记"))->findChild<QVariantAnimation *>();
        ASSERT_NE(fade, nullptr);
        EXPECT_EQ(fade->duration(), ImportSelectionLook::durationMs);
        EXPECT_EQ(fade->endValue().toDouble(), 0.0);
        EXPECT_TRUE(waitUntil([&] { return tile(d, QStringLiteral("笔记"))->findChild<QVariantAnimation *>() == nullptr; }));
    }
    // This click lands on the check box itself and the next one on the tile around it. Both have
    // to toggle the kind exactly once; a click handled twice would leave the flag as it was.
    win.click(tick(d, QStringLiteral("任务")));
    settle();
    EXPECT_FALSE(c->exportNotes);
    EXPECT_FALSE(c->exportTasks);
    EXPECT_FALSE(button(d, QStringLiteral("导出"))->isEnabled());
    EXPECT_TRUE(texts(d).contains(QStringLiteral("未选择任何数据")));
    win.click(tile(d, QStringLiteral("任务")));
    settle();
    EXPECT_TRUE(button(d, QStringLiteral("导出"))->isEnabled());
    EXPECT_TRUE(texts(d).contains(QStringLiteral("任务: 2")));
    EXPECT_FALSE(texts(d).contains(QStringLiteral("笔记: 12")));
    // Switches the notes back on, so that the export below covers both kinds that have data.
    win.click(tile(d, QStringLiteral("笔记")));
    settle();

    // A cancelled save picker leaves the dialog as it was, without a message.
    pickSaveAs(QString());
    press(d, QStringLiteral("导出"));
    settle();
    EXPECT_EQ(saveAsked.value(0), QStringLiteral("选择保存位置"));
    EXPECT_TRUE(saveAsked.value(1).startsWith(QStringLiteral("zorvline_export_")));
    EXPECT_EQ(saveAsked.value(2), QStringLiteral("zip"));
    EXPECT_TRUE(c->statusMessage.isEmpty());
    EXPECT_NE(d->findChild<QWidget *>(QStringLiteral("ZipExportConfigView")), nullptr);

    // Nothing in this test makes the folder in this path, so the export has to create it. The
    // space and the Chinese characters also have to survive on the way to unzip.
    const QString target = outDir.filePath(QStringLiteral("导出 目录/空间.zip"));
    pickSaveAs(target);
    press(d, QStringLiteral("导出"));
    ASSERT_TRUE(waitUntil([c] { return c->isCompleted; }, 30s));
    settle();
    ASSERT_TRUE(c->result && c->result->success);
    EXPECT_EQ(c->statusMessage, QStringLiteral("导出成功，文件已保存到\n") + target);
    t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("导出统计")));
    // The summary counts what was exported, as the tiles did: 12 notes and 2 tasks.
    const QStringList summary = texts(d->findChild<QWidget *>(QStringLiteral("ZipExportCompleteView")));
    const qsizetype rows = summary.indexOf(QStringLiteral("导出统计"));
    ASSERT_GE(rows, 0) << summary.join(u'|').toStdString();
    // Compares everything after the heading, so a row for a kind with a count of 0 would fail the
    // test as well.
    EXPECT_EQ(summary.mid(rows + 1), (QStringList{QStringLiteral("笔记"), QStringLiteral("12"), QStringLiteral("任务"), QStringLiteral("2")}))
        << summary.join(u'|').toStdString();
    EXPECT_EQ(c->result->stats.taskCount, 3) << "the manifest counts the item's entry too";
    EXPECT_TRUE(t.contains(QStringLiteral("关闭")));
    EXPECT_FALSE(t.contains(QStringLiteral("导出")));
    QProcess unzip;
    // With -t, unzip reads each entry and compares its checksum without extracting anything; it
    // exits with 0 when all of them are sound.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), target});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().toStdString();

    press(d, QStringLiteral("关闭"));
    ASSERT_TRUE(waitUntil([this] { return exportClosed; }));
}

TEST_F(ZipDialogsTest, ACancelledExportEndsInItsMessageWithNoFileAndEscapeThenClosesIt) {
    seedNotes(spaceId, 3);
    seedTasks(spaceId, 3);
    ZipExportDialog *d = openExport();
    ASSERT_NE(d, nullptr);
    ZipExportController *c = d->exportController();
    QStringList seen;
    // Starts as true so that the final check also fails if the listener never reached the running
    // export.
    bool closeButtonWhileRunning = true;
    // Cancels from inside the notification for the notes step. That ties the cancel to a fixed
    // point of the run and not to a delay that might miss it.
    c->addListener([c, d, &seen, &closeButtonWhileRunning] {
        seen.append(c->statusMessage);
        if (c->isExporting && c->statusMessage == QStringLiteral("正在导出笔记...")) {
            closeButtonWhileRunning = d->frame() && d->frame()->closeButton() != nullptr;
            c->cancelExport();
        }
    });
    const QString target = outDir.filePath(QStringLiteral("cancel.zip"));
    pickSaveAs(target);
    press(d, QStringLiteral("导出"));
    ASSERT_TRUE(waitUntil([c] { return c->isCompleted; }, 30s));
    settle();
    EXPECT_TRUE(seen.contains(QStringLiteral("正在取消导出...")));
    EXPECT_EQ(c->statusMessage, QStringLiteral("导出已取消"));
    EXPECT_FALSE(c->result->success);
    EXPECT_FALSE(QFile::exists(target));
    // Looks for any file and not just for the target, so a partly written one left behind under
    // another name is found too.
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files).size(), 0);
    EXPECT_TRUE(texts(d).contains(QStringLiteral("导出已取消")));
    // A cancel after the end changes nothing.
    c->cancelExport();
    EXPECT_EQ(c->statusMessage, QStringLiteral("导出已取消"));
    // Ended, the dialog closes with Escape as with its close button (while it ran it had none,
    // and the barrier never closes it).
    key(d, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([this] { return !anyPopupOpen(); }));
}

TEST_F(ZipDialogsTest, ExportRefusesWithoutDataOrKindsAndShowsTheOverLimitWarning) {
    ZipExportDialog *d = openExport();
    ASSERT_NE(d, nullptr);
    ZipExportController *c = d->exportController();
    EXPECT_FALSE(button(d, QStringLiteral("导出"))->isEnabled());
    EXPECT_TRUE(texts(d).contains(QStringLiteral("未选择任何数据")));
    // Calls the controller directly because the button is disabled in this state. The kinds are
    // still switched on here, so the message is about the missing data.
    run(c->selectPathAndExport());
    EXPECT_EQ(c->statusMessage, QStringLiteral("没有数据可导出"));
    for (auto toggle : {&ZipExportController::toggleNotes, &ZipExportController::toggleTasks, &ZipExportController::toggleDocs,
                        &ZipExportController::toggleLinks, &ZipExportController::toggleFiles})
        (c->*toggle)(false);
    // Now both reasons apply, no kind and no data, and the message names the kinds. So the check
    // for kinds comes before the one for data.
    run(c->selectPathAndExport());
    settle();
    EXPECT_EQ(c->statusMessage, QStringLiteral("请至少选择一种数据类型"));
    EXPECT_TRUE(texts(d).contains(QStringLiteral("请至少选择一种数据类型")));

    // The complete view of an archive too large to import again carries the service's warning.
    ZipExportResult r = ZipExportResult::successResult(outDir.filePath(QStringLiteral("big.zip")), ZipDataStats(0, 0, 0, 0, 0));
    r.warningMessage = ZipExportService::kTooLargeWarning;
    c->result = r;
    c->isCompleted = true;
    c->statusMessage = QStringLiteral("导出成功，文件已保存到\n") + *r.filePath;
    c->updateView();
    settle();
    const QStringList t = texts(d);
    EXPECT_TRUE(t.contains(ZipExportService::kTooLargeWarning));
    // All counts 0: no statistics box.
    EXPECT_FALSE(t.contains(QStringLiteral("导出统计")));
}

TEST(ZipExportTexts, PercentagesAreTruncated) {
    // 0.956 gives 95% and not 96%, and 0.999 does not reach 100% early. NaN needs a case of its
    // own, since C++ leaves its conversion to an integer undefined.
    const std::pair<double, const char *> cases[] = {{0.956, "95%"}, {0, "0%"}, {1, "100%"}, {0.999, "99%"},
                                                     {std::nan(""), "0%"}, {0.5, "50%"}};
    for (const auto &[value, text] : cases)
        EXPECT_EQ(ZipExportController::percentText(value), QString::fromUtf8(text)) << value;
}

TEST(ZipImportTexts, SummariesListTheCountsAboveZero) {
    struct Case {
        ZipDataStats stats;
        const char *line;
    };
    // Kinds appear in one fixed order, whichever of them are present, and a count of 0 takes its
    // separator with it. With no count above 0 the line is empty.
    const Case cases[] = {
        {ZipDataStats(3, 0, 2, 0, 0), "📝 笔记: 3 · 📄 文档: 2"},
        {ZipDataStats(1, 2, 3, 4, 5), "📝 笔记: 1 · ✅ 任务: 2 · 📄 文档: 3 · 🔗 链接: 4 · 📁 文件: 5"},
        {ZipDataStats(0, 0, 0, 0, 7), "📁 文件: 7"},
        {ZipDataStats(), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZipImportController::statsLine(c.stats), QString::fromUtf8(c.line));
    // Tells two states apart. Without a manifest or a result both summaries are empty; with one
    // whose counts are all 0 they say so in words, although statsLine() gives an empty line for
    // the same counts.
    ZipImportController c;
    EXPECT_EQ(c.getDataStatsSummary(), QString());
    EXPECT_EQ(c.getImportResultSummary(), QString());
    c.manifest = ZipManifest();
    c.result = ZipImportResult::successResult(ZipDataStats());
    EXPECT_EQ(c.getDataStatsSummary(), QStringLiteral("无数据"));
    EXPECT_EQ(c.getImportResultSummary(), QStringLiteral("未导入任何数据"));
}

TEST_F(ZipDialogsTest, AnArchiveOfOneSpaceIsImportedIntoAnotherThroughTheFourSteps) {
    seedNotes(spaceId, 3, QStringLiteral("导入"));
    seedTasks(spaceId, 2);
    const QString archive = outDir.filePath(QStringLiteral("空间 备份.zip"));
    // The archive is made by the service directly, with a progress callback that drops its reports
    // and a cancel callback that always says no.
    ZipExportConfig config;
    config.onProgress = [](double, QString) {};
    config.isCancelled = [] { return false; };
    ASSERT_TRUE(run(ZipExportService::instance().exportToZip(archive, config)).success);
    QTemporaryDir otherDir;
    const QString other = addSpace(otherDir);
    // The order matters: the export above needs the first space to be the current one, and the
    // import dialog opened below has to find the other.
    run(SpaceConfigService::instance().updateCurrentSpace(other));

    ZipImportDialog *d = openImport();
    ASSERT_NE(d, nullptr);
    ZipImportController *c = d->importController();
    EXPECT_TRUE(waitUntil([d] { return d->hasFocus(); }, 2s));
    EXPECT_EQ(d->findChild<QWidget *>(QStringLiteral("ZipImportSteps")), nullptr);
    EXPECT_TRUE(texts(d).contains(QStringLiteral("选择之前导出的ZIP文件。导入时请确保数据格式兼容。")));
    EXPECT_EQ(d->frame()->closeButton()->toolTip(), QStringLiteral("关闭 (ESC)"));
    // The header's upload tile is in the dialog's teal accent, not the theme's primary.
    auto *tile = d->frame()->header()->findChild<DesktopIconTile *>();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->colours().icon, QColor(0xFF16897A));

    // A cancelled picker changes nothing.
    pickFile(QString());
    press(d, QStringLiteral("选择ZIP文件"));
    settle();
    EXPECT_EQ(c->step, ImportStep::selectFile);

    pickFile(archive);
    press(d, QStringLiteral("选择ZIP文件"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::confirm; }));
    settle();
    EXPECT_EQ(c->statusMessage, QStringLiteral("已选择: 空间 备份.zip"));
    QStringList t = texts(d);
    for (const char *expected : {"📦 文件信息", "导出版本", "1.0.0", "导出时间", "应用版本", "📊 数据统计", "ℹ️ 导入说明",
                                 "导入时将自动合并数据：", "• 新增数据将直接创建", "• 已有数据将更新为最新版本",
                                 "• 通过mergeRows实现智能合并", "导入过程中请勿关闭应用", "上一步", "开始导入"})
        EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(t.contains(c->getDataStatsSummary()));
    EXPECT_TRUE(c->getDataStatsSummary().startsWith(QStringLiteral("📝 笔记: 3 · ✅ 任务: ")));
    EXPECT_TRUE(t.contains(c->manifest->getExportTimeString()));
    EXPECT_EQ(d->findChild<ImportStepIndicator *>()->current(), 1);

    // Escape steps back and clears the choice; picking again starts from scratch.
    key(d, Qt::Key_Escape);
    // Escape at this step goes back and does not close the dialog, which the next press on the
    // same dialog relies on. The picker still answers with the same archive.
    EXPECT_EQ(c->step, ImportStep::selectFile);
    EXPECT_FALSE(c->selectedFilePath || c->manifest);
    EXPECT_TRUE(c->statusMessage.isEmpty());
    press(d, QStringLiteral("选择ZIP文件"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::confirm; }));
    settle();

    // Starts as false and is only ever raised, so a single sighting of the button during the
    // progress step fails the check after the run.
    bool closeButtonWhileRunning = false;
    // Looked at once the view has rebuilt for the progress step.
    c->addListener([c, d, &closeButtonWhileRunning] {
        QTimer::singleShot(0, d, [c, d, &closeButtonWhileRunning] {
            if (c->step == ImportStep::progress && d->frame() && d->frame()->closeButton())
                closeButtonWhileRunning = true;
        });
    });
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::complete; }, 30s));
    settle();
    EXPECT_FALSE(closeButtonWhileRunning);
    EXPECT_EQ(c->statusMessage, QStringLiteral("导入成功！"));
    t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("导入统计")));
    EXPECT_TRUE(t.contains(c->getImportResultSummary()));
    EXPECT_TRUE(c->getImportResultSummary().startsWith(QStringLiteral("📝 笔记: 3")));
    EXPECT_EQ(d->findChild<ImportStepIndicator *>()->current(), 2);
    EXPECT_EQ(d->frame()->closeButton(), nullptr);
    // Escape does nothing at the end.
    key(d, Qt::Key_Escape);
    EXPECT_TRUE(anyPopupOpen());
    // Reads the other space by its id. The three notes of the first space cannot satisfy this
    // check by mistake.
    const QList<ZorvNote> notes = run(NoteServiceImpl::getInstance(other).queryLiveNotesAfterId(0, 100));
    EXPECT_EQ(notes.size(), 3);
    press(d, QStringLiteral("完成"));
    ASSERT_TRUE(waitUntil([this] { return importClosed; }));
}

// Takes a complete manifest, replaces its version and adds the statistics. These are passed as
// JSON text so that a test can give a count the wrong type, while "{}" leaves all counts out.
QByteArray zipDialogsManifest(const char *version, const char *stats) {
    Json m = Json::parse(R"({"version":"1.0.0","exportTime":"2025-03-07T09:05:00.000","appVersion":"3.2.1"})");
    m["version"] = version;
    m["dataStats"] = Json::parse(stats);
    return QByteArray::fromStdString(m.dump());
}

TEST_F(ZipDialogsTest, AnIncompatibleVersionReachesTheConfirmationAndFailsOnStart) {
    const QString archive = writeArchive(QStringLiteral("v2.zip"), {{QStringLiteral("manifest.json"), zipDialogsManifest("2.0", "{}")}});
    ZipImportDialog *d = openImport();
    ASSERT_NE(d, nullptr);
    ZipImportController *c = d->importController();
    pickFile(archive);
    press(d, QStringLiteral("选择ZIP文件"));
    // Reading the manifest does not refuse the version. The confirmation is reached and shows it,
    // and only the start of the import ends in the error.
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::confirm; }));
    settle();
    QStringList t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("2.0")));
    // The manifest's 2025-03-07T09:05:00.000 is shown down to the minute, with a space in place of
    // the T.
    EXPECT_TRUE(t.contains(QStringLiteral("2025-03-07 09:05")));
    EXPECT_TRUE(t.contains(QStringLiteral("3.2.1")));
    // The manifest has a dataStats object without any count, and missing counts read as 0.
    EXPECT_TRUE(t.contains(QStringLiteral("无数据")));
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::complete; }, 30s));
    settle();
    EXPECT_EQ(c->statusMessage, QStringLiteral("不兼容的版本: 2.0"));
    EXPECT_FALSE(c->result->success);
    t = texts(d);
    EXPECT_TRUE(t.contains(QStringLiteral("不兼容的版本: 2.0")));
    EXPECT_FALSE(t.contains(QStringLiteral("导入统计")));
}

TEST_F(ZipDialogsTest, UnreadableAndCraftedArchivesShowTheirTexts) {
    ZipImportDialog *d = openImport();
    ASSERT_NE(d, nullptr);
    ZipImportController *c = d->importController();
    QFile plain(outDir.filePath(QStringLiteral("not-a-zip.zip")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("plain text, no archive");
    // Closed by hand because the QFile lives until the end of the test, and the text has to be on
    // disk before the dialog reads it.
    plain.close();
    struct Case {
        QString path;
        const char *why;
    };
    const Case unreadable[] = {
        {plain.fileName(), "not an archive"},
        {writeArchive(QStringLiteral("no-manifest.zip"), {{QStringLiteral("notes/a.json"), "{}"}}), "no manifest"},
        {writeArchive(QStringLiteral("bad-stats.zip"),
                      {{QStringLiteral("manifest.json"), zipDialogsManifest("1.0.0", R"({"noteCount":"many"})")}}),
         "a count of the wrong type"},
        {writeArchive(QStringLiteral("deep.zip"),
                      {{QStringLiteral("manifest.json"), QByteArray(100000, '[') + QByteArray(100000, ']')}}),
         "a manifest nested 100,000 deep"},
    };
    for (const Case &u : unreadable) {
        pickFile(u.path);
        press(d, QStringLiteral("选择ZIP文件"));
        // Waits for the status text to be cleared as well as for the error, so the checks below
        // see the end of the attempt and not its middle.
        ASSERT_TRUE(waitUntil([c] { return c->statusMessage.isEmpty() && c->errorMessage; })) << u.why;
        settle();
        EXPECT_EQ(c->step, ImportStep::selectFile) << u.why;
        EXPECT_EQ(*c->errorMessage, QStringLiteral("无法读取ZIP文件清单，请确认文件格式正确")) << u.why;
        EXPECT_TRUE(texts(d).contains(*c->errorMessage)) << u.why;
        EXPECT_NE(d->findChild<QWidget *>(QStringLiteral("ZipImportError")), nullptr) << u.why;
        // One dialog serves all the cases. Without this reset the error of the previous case could
        // end the next wait before its archive had been read.
        c->errorMessage.reset();
    }
    // A note entry nested far too deep: the import ends with the service's failure text.
    const QString deep = writeArchive(
        QStringLiteral("deep-note.zip"),
        {{QStringLiteral("manifest.json"), zipDialogsManifest("1.0.0", R"({"noteCount":1})")},
         {QStringLiteral("notes/n.json"), QByteArray(5000, '[') + QByteArray(5000, ']')}});
    pickFile(deep);
    press(d, QStringLiteral("选择ZIP文件"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::confirm; }));
    settle();
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::complete; }, 30s));
    settle();
    ASSERT_TRUE(c->result);
    // Two endings are accepted: the entry is skipped and no note is counted, or the import fails
    // and its text is on screen. A success that counts the note is not.
    if (c->result->success) {
        EXPECT_EQ(c->result->stats.noteCount, 0);
    } else {
        EXPECT_EQ(c->statusMessage, c->result->errorMessage.value_or(QStringLiteral("导入失败")));
        EXPECT_TRUE(texts(d).contains(c->statusMessage));
    }
}

TEST_F(ZipDialogsTest, ACancelledImportKeepsItsTextUntilTheServiceAnswers) {
    seedNotes(spaceId, 4);
    seedTasks(spaceId, 2);
    const QString archive = outDir.filePath(QStringLiteral("c.zip"));
    ZipExportConfig config;
    config.onProgress = [](double, QString) {};
    config.isCancelled = [] { return false; };
    ASSERT_TRUE(run(ZipExportService::instance().exportToZip(archive, config)).success);
    ZipImportDialog *d = openImport();
    ASSERT_NE(d, nullptr);
    ZipImportController *c = d->importController();
    pickFile(archive);
    press(d, QStringLiteral("选择ZIP文件"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::confirm; }));
    settle();
    QStringList seen;
    // Each status text is recorded before the cancel is sent. The cancel changes the text, so the
    // notifications that follow no longer match the condition and do not cancel again.
    c->addListener([c, &seen] {
        seen.append(c->statusMessage);
        if (c->step == ImportStep::progress && c->statusMessage == QStringLiteral("正在导入笔记..."))
            c->cancelImport();
    });
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::complete; }, 30s));
    settle();
    const qsizetype cancelled = seen.indexOf(QStringLiteral("正在取消导入..."));
    // indexOf gives -1 when the text is missing, and mid(0) below would then take the whole list.
    // Stopping here keeps that failure easy to read.
    ASSERT_GE(cancelled, 0);
    // Reports after the cancel are ignored: the next text is the answer.
    EXPECT_EQ(seen.mid(cancelled + 1), QStringList{QStringLiteral("导入已取消")});
    EXPECT_FALSE(c->result->success);
    EXPECT_TRUE(texts(d).contains(QStringLiteral("导入已取消")));
}

} // namespace

// A remembered card fades only when its state changed since its last build; a new key
// shows its state at once.
TEST(ImportSelectionLook, FadesOnlyWhenTheStateOfTheKeyChanged) {
    // The remembered states are shared beyond a single object, as the keys below show, so they are
    // cleared before the test and again after it. Otherwise a "k" left by another test could make
    // the first look fade.
    ImportSelectionLook::resetForTests();
    QWidget owner;
    const ImportSelectionLook first(&owner, QStringLiteral("k"), true);
    EXPECT_FALSE(first.isAnimating());
    EXPECT_EQ(first.value(), 1.0);
    const ImportSelectionLook same(&owner, QStringLiteral("k"), true);
    EXPECT_FALSE(same.isAnimating());
    const ImportSelectionLook other(&owner, QStringLiteral("other"), false);
    EXPECT_FALSE(other.isAnimating());
    EXPECT_EQ(other.value(), 0.0);
    // The last state kept for "k" is true, so false starts a fade from 1 towards 0. Building
    // "other" in between has no influence on that.
    const ImportSelectionLook changed(&owner, QStringLiteral("k"), false);
    EXPECT_TRUE(changed.isAnimating());
    // Read right after the start, when the fade must still be nearer to the old state than to the
    // new one.
    EXPECT_GT(changed.value(), 0.5);
    EXPECT_TRUE(zorv::test::waitUntil([&] { return !changed.isAnimating(); }));
    EXPECT_EQ(changed.value(), 0.0);
    ImportSelectionLook::resetForTests();
}

TEST(ImportSelectionLook, MixesColoursChannelByChannel) {
    const QColor a(0, 0, 0, 0), b(200, 100, 50, 255);
    EXPECT_EQ(importMixColor(a, b, 0), a);
    EXPECT_EQ(importMixColor(a, b, 1), b);
    EXPECT_EQ(importMixColor(a, b, 0.5).red(), 100);
    // Alpha runs from 0 to 255, so the middle is 127.5 and is rounded up to 128. Red is exactly
    // 100.
    EXPECT_EQ(importMixColor(a, b, 0.5).alpha(), 128);
    // Amounts outside 0 to 1 are held at the ends: 2 gives b and -1 gives a.
    EXPECT_EQ(importMixColor(a, b, 2), b);
    EXPECT_EQ(importMixColor(a, b, -1), a);
}

// The disk fills during the import: the dialog ends on the failure with what was stored and
// why the rest was not, and shows the counts the space took, never "导入成功！".
TEST_F(ZipDialogsTest, AnImportThatRanOutOfDiskEndsOnItsFailureWithTheStoredCounts) {
    seedNotes(spaceId, 400, QStringLiteral("满盘"));
    const QString archive = outDir.filePath(QStringLiteral("满盘.zip"));
    ZipExportConfig config;
    config.onProgress = [](double, QString) {};
    config.isCancelled = [] { return false; };
    ASSERT_TRUE(run(ZipExportService::instance().exportToZip(archive, config)).success);
    QTemporaryDir otherDir;
    const QString other = addSpace(otherDir);
    run(SpaceConfigService::instance().updateCurrentSpace(other));
    const std::shared_ptr<SqliteDatabase> db = run(LocalDatabase::getInstance(run(SpaceUtil::getDatabasePath(other))));
    const std::int64_t pages = run(db->query(QStringLiteral("PRAGMA page_count"))).first().at(0).toInt();
    // Twelve more pages have to be enough for some of the 400 notes but not for all of them, which
    // the two assertions on stored confirm after the run.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 12)));

    ZipImportDialog *d = openImport();
    ASSERT_NE(d, nullptr);
    ZipImportController *c = d->importController();
    pickFile(archive);
    press(d, QStringLiteral("选择ZIP文件"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::confirm; }));
    settle();
    press(d, QStringLiteral("开始导入"));
    ASSERT_TRUE(waitUntil([c] { return c->step == ImportStep::complete; }, 30s));
    settle();
    ASSERT_TRUE(c->result);
    EXPECT_FALSE(c->result->success);
    // Counts the rows in the table itself, so the figures reported by the import are checked
    // against what the space really holds.
    const int stored = int(run(db->query(QStringLiteral("SELECT COUNT(*) FROM zorv_note"))).first().at(0).toInt());
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, 400);
    EXPECT_EQ(c->result->stats.noteCount, stored);
    const QStringList t = texts(d);
    EXPECT_FALSE(t.contains(QStringLiteral("导入成功！")));
    EXPECT_TRUE(t.contains(c->statusMessage));
    EXPECT_TRUE(c->statusMessage.contains(QStringLiteral("磁盘空间不足"))) << c->statusMessage.toStdString();
    // The same count has to appear in three places: in the result, in this sentence and in the
    // statistics line.
    EXPECT_TRUE(c->statusMessage.contains(QStringLiteral("已导入 %1 条记录").arg(stored))) << c->statusMessage.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("已导入")));
    EXPECT_TRUE(t.contains(QStringLiteral("📝 笔记: %1").arg(stored)));
    // Takes the tight limit off again, so that later writes to this space through the connection
    // can succeed.
    run(db->execute(QStringLiteral("PRAGMA max_page_count = 1073741823")));
}

// The export's tiles by the keyboard alone: Tab reaches each tile with data, Space or Enter
// toggles it as a click does, and the keyboard stays on that tile although the dialog is made
// again for each toggle; Escape closes the dialog with nothing written.
TEST_F(ZipDialogsTest, TheExportTilesTakeTheKeyboardAndKeepItAcrossTheRebuild) {
    seedNotes(spaceId, 3);
    seedTasks(spaceId, 2);
    ZipExportDialog *d = openExport();
    ASSERT_NE(d, nullptr);
    ZipExportController *c = d->exportController();
    // Gives an empty string when nothing has the focus or when it is on something other than a
    // tile.
    const auto focusedKind = [] {
        QWidget *f = QApplication::focusWidget();
        return f && f->objectName() == QStringLiteral("ZipExportTile") ? f->property("kind").toString() : QString();
    };
    // Sends the key to whichever widget has the focus at that moment, as a real keyboard does. It
    // has to ask each time, since the widget may have been replaced by the last toggle. The
    // assertion leaves only this lambda, not the test.
    const auto key = [&](Qt::Key k) {
        QWidget *to = QApplication::focusWidget();
        ASSERT_TRUE(to);
        QTest::keyClick(to, k);
        settle();
    };
    // Sends no key if the tile already has the focus. The limit of 30 turns a tile that cannot be
    // reached into a failure instead of an endless loop.
    const auto tabTo = [&](const QString &kind) {
        for (int i = 0; i < 30 && focusedKind() != kind; ++i)
            key(Qt::Key_Tab);
        return focusedKind() == kind;
    };
    // Kinds without data are no stops.
    QStringList reached;
    for (int i = 0; i < 30; ++i) {
        key(Qt::Key_Tab);
        if (!focusedKind().isEmpty() && !reached.contains(focusedKind()))
            reached << focusedKind();
    }
    // Which tile comes first depends on where the focus was at the start, so the kinds are sorted
    // before they are compared.
    reached.sort();
    EXPECT_EQ(reached, (QStringList{QStringLiteral("任务"), QStringLiteral("笔记")}));
    // The two flags are the state expected after the key, and each row builds on the one before:
    // notes off, notes on again, then tasks off.
    struct Toggle {
        const char *kind;
        Qt::Key key;
        bool notes, tasks;
    };
    // Qt tells the main Enter key, Key_Return, from the one on the number pad, Key_Enter; both
    // have to toggle.
    for (const Toggle &t : {Toggle{"笔记", Qt::Key_Space, false, true}, Toggle{"笔记", Qt::Key_Return, true, true},
                            Toggle{"任务", Qt::Key_Enter, true, false}}) {
        const QString kind = QString::fromUtf8(t.kind);
        SCOPED_TRACE(t.kind);
        ASSERT_TRUE(tabTo(kind));
        key(t.key);
        // Checks both flags, so a key that reached the wrong tile is noticed even if the right one
        // changed too.
        EXPECT_TRUE(waitUntil([&] {
            settle();
            return c->exportNotes == t.notes && c->exportTasks == t.tasks;
        }));
        // Asked after the rebuild and without another Tab: the focus has to be on the new tile of
        // the same kind.
        EXPECT_EQ(focusedKind(), kind);
        EXPECT_EQ(tick(d, kind)->isChecked(), kind == QStringLiteral("笔记") ? t.notes : t.tasks);
    }
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return exportClosed; }));
    EXPECT_TRUE(QDir(outDir.path()).entryList({QStringLiteral("*.zip")}).isEmpty());
}
