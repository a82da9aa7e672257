/*
 * Registers a route that builds a page for a named scene of the settings window, ready to be
 * captured. The page's constructor starts the coroutine build(), which first gets the one fixture
 * space of the process, made under a lock by the first page that asks and reused by later ones. It
 * then points the settings pages at that space, notes which popups are already open, opens the
 * window and works its controllers until the scene stands. A capture hold lives as long as that
 * coroutine, so the picture waits for its end. The destructor closes what was opened and takes the
 * space override back, which leaves the next page a clean start.
 */
#include "debug/settings/settings_debug_pages.h"
#include "kit/theme/debug_brightness.h"

#include "core/route/route_table.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"
#include "features/files/service/file/file_service.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/files/service/file_manager_service.h"
#include "features/note/service/note_service.h"
#include "features/settings/desktop/file_manager/file_management_view.h"
#include "core/space/space_util.h"
#include "zorvline_local/local_database.h"
#include "zorvline_local/sqlite_database.h"
#include "features/ai/service/ai_platform_registry.h"
#include "features/ai/service/impl/ai_config_service.h"
#include "features/settings/desktop/ai/ai_config_dialog.h"
#include "features/settings/desktop/ai/ai_config_dialog_controller.h"
#include "features/settings/desktop/ai/ai_settings.h"
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "features/settings/desktop/mcp/mcp_config_views.h"
#include "features/settings/desktop/mcp/mcp_config_controllers.h"
#include "kit/settings/settings_tabs.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/secret_store.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/settings/desktop/settings_controller.h"
#include "features/settings/ui/settings_pages.h"
#include "features/settings/desktop/settings_view.h"
#include "kit/desktop/desktop_text.h"
#include "core/screenshot/auto_screenshot.h"
#include "debug/debug_fixture_space.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/async_mutex.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QLineEdit>
#include <QPointer>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QUuid>
#include <QVBoxLayout>

namespace zorv {

namespace {

// State shared by the pages of one process. An empty spaceId means that the fixture is not made
// yet; the mutex keeps two pages from making it at the same time.
struct SettingsDebugFixture {
    AsyncMutex making;
    QTemporaryDir *folder = nullptr;
    QString spaceId;
};

// A function-local static, so the fixture is constructed at the first call and each later call
// gets the same object.
SettingsDebugFixture &settingsDebugFixture() {
    static SettingsDebugFixture fixture;
    return fixture;
}

// Pictures of the fixture folder (made on first use), and a path whose file is gone.
QStringList settingsDebugPictures() {
    SettingsDebugFixture &fixture = settingsDebugFixture();
    QStringList out;
    // Without a folder there is nowhere to draw, so the caller gets an empty list and has to cope
    // with that.
    if (!fixture.folder)
        return out;
    const QString dir = fixture.folder->path() + QStringLiteral("/pictures");
    QDir().mkpath(dir);
    const QList<QPair<QColor, QColor>> colours{{QColor(0xFF1E3C72), QColor(0xFF2A5298)}, {QColor(0xFFF7971E), QColor(0xFFFFD200)},
                                                {QColor(0xFF11998E), QColor(0xFF38EF7D)}, {QColor(0xFFFC5C7D), QColor(0xFF6A82FB)},
                                                {QColor(0xFF232526), QColor(0xFF414345)}, {QColor(0xFFE96443), QColor(0xFF904E95)}};
    for (int i = 0; i < colours.size(); ++i) {
        // The names are fixed, so a second call finds the files of the first: i = 2 gives
        // background_1700000000002.png each time.
        const QString path = dir + QStringLiteral("/background_%1.png").arg(1700000000000LL + i);
        // Draws a picture just once; later calls go straight on to adding its path.
        if (!QFileInfo::exists(path)) {
            QImage image(480, 320, QImage::Format_RGB32);
            QPainter p(&image);
            QLinearGradient g(0, 0, 480, 320);
            g.setColorAt(0, colours.at(i).first);
            g.setColorAt(1, colours.at(i).second);
            p.fillRect(image.rect(), g);
            p.setPen(QColor(255, 255, 255, 120));
            // Six circles from left to right, alternating between two heights and growing: k = 0
            // is centred at (80, 160) with radius 30, k = 5 at (430, 200) with radius 50, which
            // just touches the right edge at 480.
            for (int k = 0; k < 6; ++k)
                p.drawEllipse(QPointF(80 + k * 70, 160 + (k % 2) * 40), 30 + k * 4, 30 + k * 4);
            // Painting has to end before save() reads the image.
            p.end();
            image.save(path);
        }
        out << path;
    }
    out << dir + QStringLiteral("/background_missing.png");
    return out;
}

// Twelve model configurations, some with long names and addresses; the third one current.
QCoro::Task<> settingsDebugAiConfigs(QString spaceId) {
    AIConfigServiceImpl &service = AIConfigServiceImpl::instance(spaceId);
    const QList<AIPlatformPreset> presets = AIPlatformRegistry::allPresets();
    for (int i = 0; i < 12; ++i) {
        // The presets are reused in turn when there are fewer than twelve. The list needs at least
        // one entry, as the index is taken modulo its size.
        const AIPlatformPreset &p = presets.at(i % presets.size());
        AIConfigInfo c;
        c.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // Every third entry gets the long name: i = 0, 3, 6 and 9, numbered 1, 4, 7 and 10 in the
        // text.
        c.name = i % 3 == 0 ? p.autoName() + QStringLiteral(" · 团队共享的长期使用配置（第 %1 套，用于代码评审与周报）").arg(i + 1)
                            : p.autoName();
        c.providerType = p.providerType;
        c.apiKey = QStringLiteral("sk-debug-%1").arg(i);
        // The long address goes to i = 1, 5 and 9. Since 9 is also a multiple of 3, that entry
        // shows a long name and a long address together.
        c.baseUrl = i % 4 == 1 ? std::optional<QString>(QStringLiteral("https://gateway.internal.example.invalid/llm/openai/compatible/v1/route-%1").arg(i))
                               : p.baseUrl;
        // Leaves i = 4 and i = 9 without a model, so the list also has entries where that field is
        // unset.
        if (i % 5 != 4)
            c.model = p.defaultModel;
        // Even entries get a limit that grows with i, from 4096 at i = 0 to 45056 at i = 10; odd
        // ones keep it unset.
        if (i % 2 == 0)
            c.maxTokens = 4096 * (i + 1);
        // Has to follow the general assignment above, which would otherwise put the preset's own
        // provider type back.
        if (p.isCustom)
            c.providerType = AIProviderType::openai;
        co_await service.saveConfig(c);
        // Selected by uuid right after it is saved, since the selection refers to a stored entry.
        // The loop then goes on to save nine more.
        if (i == 2)
            co_await service.selectConfig(c.uuid);
    }
}

// A thousand log records in Chinese, of every level, many with a module and a stack trace.
QCoro::Task<> settingsDebugLogs(QString spaceId) {
    const QString path = co_await SpaceUtil::getDatabasePath(spaceId);
    auto db = co_await LocalDatabase::getInstance(path);
    const qint64 now = Moment::now().millisecondsSinceEpoch();
    // One statement makes all the rows: the recursive part counts i from 0 to 999 and the CASE
    // terms pick the fields by remainders of 4, 5 and 3, so the combinations repeat after 60 rows.
    // Row 0 is an ERROR about a failed upload, first retry, with a stack trace and the module
    // SyncService; row 2 is an INFO with neither trace nor module. Rows lie 37 seconds apart going
    // back from now, the oldest a little over ten hours ago.
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
        "INSERT INTO system_log (uuid, spaceId, level, message, stackTrace, module, timestamp, deleted) "
        "SELECT 'debug-log-' || i, ?, "
        "CASE i % 4 WHEN 0 THEN 'ERROR' WHEN 1 THEN 'WARNING' WHEN 2 THEN 'INFO' ELSE 'DEBUG' END, "
        "CASE i % 5 WHEN 0 THEN '同步空间“工作笔记”时上传附件失败：连接被对方重置，将在 30 秒后重试（第 ' || (i % 7 + 1) || ' 次）' "
        "WHEN 1 THEN '局域网设备“书房的台式机”已断开' WHEN 2 THEN '索引重建完成，用时 ' || (i % 90) || ' 秒' "
        "WHEN 3 THEN '读取笔记内容失败 📄 uuid=' || lower(hex(randomblob(8))) ELSE 'AI 助手请求超时，模型未在规定时间内返回' END, "
        "CASE WHEN i % 4 = 0 THEN 'Error: 连接被重置' || char(10) || '  at ZorvkeepClient.upload (zorvkeep/client.cpp:418)' || char(10) || "
        "'  at SyncService.runTask (sync/sync_service.cpp:233)' || char(10) || '  at TaskQueue.next (sync/task_queue.cpp:97)' ELSE NULL END, "
        "CASE i % 3 WHEN 0 THEN 'SyncService' WHEN 1 THEN '局域网同步' ELSE NULL END, "
        "? - i * 37000, 0 FROM n");
    // The values bind in the order of the question marks: the space id in the second column, then
    // the time from which the rows count back.
    co_await db->execute(sql, sqlArgs(spaceId, now));
}

// A rich-text note showing the files as pictures.
QString settingsDebugRichText(const QStringList &uuids) {
    // The document opens with a heading-like paragraph, so it has text even when the list of files
    // is empty.
    std::vector<richtext::BlockPtr> blocks{richtext::TextBlockNode::paragraph(
        QStringLiteral("p0"), richtext::InlineList({richtext::TextRun::create(QStringLiteral("附件整理"))}))};
    int i = 0;
    for (const QString &uuid : uuids) {
        richtext::ImageBlockFields fields;
        // The uuid serves both as folder and as file name: a uuid u becomes assets/u/u.png.
        fields.file = QStringLiteral("assets/") + uuid + u'/' + uuid + QStringLiteral(".png");
        // The counter keeps the block ids distinct within the note: img0, img1 and so on.
        blocks.push_back(richtext::ImageBlockNode::create(QStringLiteral("img%1").arg(i++), fields));
    }
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// Two hundred files (pictures among them) over many months, half of them shown by notes;
// then a reference scan, so that the file manager opens on its cache.
QCoro::Task<> settingsDebugFiles(QString spaceId) {
    static const QStringList kinds{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("pdf"),  QStringLiteral("docx"),
                                   QStringLiteral("xlsx"), QStringLiteral("zip"), QStringLiteral("mp4"),  QStringLiteral("md"),
                                   QStringLiteral("webp"), QStringLiteral("pptx")};
    static const QStringList stems{QStringLiteral("季度报告"), QStringLiteral("旅行照片"), QStringLiteral("会议纪要"), QStringLiteral("产品原型"),
                                   QStringLiteral("数据导出"), QStringLiteral("设计稿 v2"), QStringLiteral("屏幕录制"),
                                   QStringLiteral("一个非常非常长的文件名用来测试卡片上的截断效果")};
    // Two services work together here: this one stores the bytes and returns a uuid, the other one
    // reads and changes the row that belongs to that uuid.
    ZorvWebAssetsFileManager assets(spaceId);
    ZorvFileServiceImpl &files = ZorvFileServiceImpl::getInstance(spaceId);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Collects just the files that were stored and updated. The notes below pick from this list,
    // so its size and not the number 200 sets their range.
    QStringList uuids;
    for (int i = 0; i < 200; ++i) {
        // Ten kinds and eight stems run side by side, so a pair of kind and stem comes back after
        // forty files.
        const QString ext = kinds.at(i % kinds.size());
        QByteArray bytes;
        // The picture kinds need image data that can be decoded. They are three of the ten kinds,
        // 60 files of 200; the other kinds get filler bytes.
        if (ext == u"png" || ext == u"jpg" || ext == u"webp") {
            QImage image(160, 120, QImage::Format_RGB32);
            // The remainder keeps the hue within the 0 to 359 that fromHsv accepts, while steps of
            // 37 set neighbouring files apart: i = 9 gives 333, i = 10 gives 10.
            image.fill(QColor::fromHsv((i * 37) % 360, 140, 220));
            QPainter p(&image);
            p.setPen(QPen(QColor(255, 255, 255, 160), 6));
            p.drawEllipse(QPointF(40 + i % 80, 60), 28, 28);
            p.end();
            // The buffer writes straight into bytes, which is what createFile gets below.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // Encodes jpg as JPEG and the other two as PNG, so a webp file holds PNG data under
            // its name.
            image.save(&buffer, ext == u"jpg" ? "JPG" : "PNG");
        } else {
            // Sizes run from 1 to 64 KiB in a scattered order: i = 2 gives 1 + 26 = 27 KiB, filled
            // with the letter c.
            bytes = QByteArray(1024 * (1 + (i * 13) % 64), char('a' + i % 26));
        }
        const std::optional<editor::ZorvAssetsFile> stored = co_await assets.createFile(QStringLiteral("f.") + ext, bytes);
        // A file that cannot be stored, or whose row is not found, is left out and the rest go on;
        // the fixture then just holds fewer files.
        if (!stored)
            continue;
        std::optional<ZorvFileInfo> row = co_await files.queryFile(stored->uuid);
        if (!row)
            continue;
        // The file was created under a plain name, so the display name is set on its row. The
        // number is padded to three digits: i = 0 gives "季度报告 001.png".
        row->name = stems.at(i % stems.size()) + QStringLiteral(" %1.").arg(i + 1, 3, 10, QLatin1Char('0')) + ext;
        // Today, yesterday, this week, this month and months back.
        const qint64 back = i < 6 ? i * 3600000LL : i < 12 ? 86400000LL + i * 600000LL : i < 40 ? (2 + i % 5) * 86400000LL
                                                                              : (8 + (i - 40) * 3) * 86400000LL;
        // Traced through the cases: i = 5 lies 5 hours back, i = 6 one day and one hour, i = 39
        // six days, i = 40 eight days and i = 199 485 days.
        row->modifiedOn = now - back;
        row->createdOn = row->modifiedOn;
        co_await files.updateFileNotSend(*row);
        uuids << stored->uuid;
    }
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    // With 200 files this makes 50 notes of two pictures each: note n takes files 4n and 4n + 1,
    // up to 196 and 197, so 100 files are shown and 100 are not. With fewer files the indices wrap
    // round. The second condition also stops the loop at once for an empty list, before any
    // remainder by its size is taken.
    for (int n = 0; n < 50 && n * 2 + 1 < uuids.size(); ++n) {
        ZorvNote note;
        note.title = QStringLiteral("笔记 %1 · 资料整理").arg(n + 1);
        note.noteType = QStringLiteral("richtext");
        note.noteContent = settingsDebugRichText({uuids.at(n * 4 % uuids.size()), uuids.at((n * 4 + 1) % uuids.size())});
        co_await notes.createNote(note);
    }
    // Comes last, because a scan before the notes exist would find none of their references.
    auto scanning = FileManagerServiceImpl::getInstance(spaceId).scanLocalFiles();
    co_await std::move(scanning);
}

// Returns the id of the fixture space, making it at the first call. A page that arrives meanwhile
// waits at the lock and then finds the id set. Errors are logged and not passed on: if the space
// itself could not be added, the id is empty and the next call tries again; if a later step fails,
// the id is already set and the partly filled space is used from then on.
QCoro::Task<QString> ensureSettingsDebugFixture() {
    SettingsDebugFixture &fixture = settingsDebugFixture();
    auto locking = fixture.making.lock();
    // The guard lives to the end of the coroutine, so the whole making is covered, across each
    // co_await in it.
    AsyncMutex::Guard guard = co_await locking;
    // Copies: QCoro's co_return moves out of an lvalue, which would empty the fixture's id and
    // make every later page build a fixture of its own.
    if (!fixture.spaceId.isEmpty())
        co_return QString(fixture.spaceId);
    try {
        // The fixture's keys stay in memory: the user's keyring gets none of them (and a
        // session without a Secret Service would stall every key write).
        SecretStore::setInstance(std::make_shared<MemorySecretStore>());
        // Sets both the id and the folder that the pictures are drawn in. The secret store is
        // replaced before this, as the configurations saved next carry API keys.
        fixture.spaceId = addTransientDebugSpace(fixture.folder, QStringLiteral("设置示例空间"));
        co_await settingsDebugAiConfigs(fixture.spaceId);
        co_await settingsDebugLogs(fixture.spaceId);
        co_await settingsDebugFiles(fixture.spaceId);
    } catch (...) {
        LogUtil::print(QStringLiteral("[SettingsDebugPages] the fixture space could not be made: ") +
                       describeException(std::current_exception()).text);
    }
    co_return QString(fixture.spaceId);
}

// Maps a scene to the label of the sidebar category to open. Dialog scenes map to the category
// that they start from, such as "wallpaper" to 外观, and an unknown scene lands there as well.
QString settingsDebugCategory(const QString &scene) {
    static const QHash<QString, QString> names{
        {QStringLiteral("appearance"), QStringLiteral("外观")}, {QStringLiteral("general"), QStringLiteral("通用")},
        {QStringLiteral("ai"), QStringLiteral("AI")},           {QStringLiteral("mcp"), QStringLiteral("AI")},
        {QStringLiteral("sync"), QStringLiteral("同步")},       {QStringLiteral("space"), QStringLiteral("空间")},
        {QStringLiteral("files"), QStringLiteral("文件")},      {QStringLiteral("lan"), QStringLiteral("局域网")},
        {QStringLiteral("devices"), QStringLiteral("设备管理")}, {QStringLiteral("privacy"), QStringLiteral("隐私")},
        {QStringLiteral("logs"), QStringLiteral("日志")},       {QStringLiteral("about"), QStringLiteral("关于")},
        {QStringLiteral("search"), QStringLiteral("通用")},     {QStringLiteral("ai-dialog"), QStringLiteral("AI")},
        {QStringLiteral("mcp-dialog"), QStringLiteral("AI")},   {QStringLiteral("theme-picker"), QStringLiteral("外观")},
        {QStringLiteral("file-manager"), QStringLiteral("文件")}, {QStringLiteral("wallpaper"), QStringLiteral("外观")},
        {QStringLiteral("patterns"), QStringLiteral("外观")},
    };
    return names.value(scene, QStringLiteral("外观"));
}

// An empty widget that owns a scene's side effects: the popups over it, the space override and the
// brightness. They last as long as the page does.
class SettingsDebugPage : public QWidget {
public:
    explicit SettingsDebugPage(const QString &variant) {
        setObjectName(QStringLiteral("SettingsDebugPage"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        _dark = variant.endsWith(QStringLiteral("-dark"));
        // Cuts the five characters of "-dark": "ai-dialog-dark" becomes the scene "ai-dialog" with
        // the dark flag set.
        _scene = _dark ? variant.chopped(5) : variant;
        if (_dark) {
            _brightness = std::make_unique<DebugBrightness>(QStringLiteral("dark"));
        }
        // A constructor cannot wait, so the scene is built by a coroutine that runs on after it
        // returns and may outlive the page.
        fireAndForget(build());
    }
    ~SettingsDebugPage() override {
        // Every dialog the scene opened goes with it (the pickers too), newest first, so the
        // next capture is not taken under their barriers.
        if (_overlay) {
            // Works on a copy of the list, as closing a popup can change the overlay's own. Popups
            // that were open before the scene are left alone.
            QList<ui::PopupWindowWidget *> opened = _overlay->popups();
            for (auto it = opened.crbegin(); it != opened.crend(); ++it)
                if (!_popupsBefore.contains(*it))
                    (*it)->close(QVariant());
        } else if (SettingsView *open = SettingsView::current()) {
            // Reached when no overlay was found, when it is gone, or when the page dies before
            // build() looked it up; the window, if open, is then closed directly.
            closeDesktopDialog(open);
        }
        // The override is global to the settings pages, so leaving it set would show the fixture
        // space in windows opened later.
        SettingsPages::setSpaceOverride(QString());
        _brightness.reset();
    }

private:
    // Every co_await here can outlast the page, so members are touched after a wait just when self
    // still points to it. Windows and dialogs are fetched anew through current() for the same
    // reason.
    QCoro::Task<> build() {
        // Captures are held back while this pointer lives; each way out of the coroutine, early
        // returns included, lets them go.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        QPointer<SettingsDebugPage> self(this);
        const QString spaceId = co_await ensureSettingsDebugFixture();
        if (!self)
            co_return;
        SettingsPages::setSpaceOverride(spaceId);
        co_await screenshotWait(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        // The snapshot has to be taken before the window opens: the destructor and openedPopup()
        // tell the scene's popups from older ones by it.
        _overlay = ui::PopupOverlay::of(this);
        if (_overlay)
            for (ui::PopupWindowWidget *p : _overlay->popups())
                _popupsBefore << p;
        // Not awaited, so that the scene can go on working while the window is open.
        fireAndForget(SettingsView::show(this, settingsDebugCategory(_scene)));
        std::function<bool()> open = [] { return SettingsView::current() && SettingsView::current()->page(); };
        co_await screenshotWaitUntil(this, open);
        // Checked again because the wait alone does not prove that the window is there, and the
        // page may have gone in the meantime.
        if (!self || !SettingsView::current())
            co_return;
        SettingsView *view = SettingsView::current();
        if (_scene == u"search") {
            // Sets the field's text and the query to the same word, so that the sidebar is
            // filtered by what the field shows.
            view->settingsController()->searchController()->setText(QStringLiteral("空间"));
            view->settingsController()->updateSearchQuery(QStringLiteral("空间"));
        } else if (_scene == u"mcp" || _scene == u"mcp-dialog") {
            // The MCP page is the second tab of the AI category, index 1. The cast gives null if
            // another page is showing, and the tab change is then skipped.
            if (auto *ai = qobject_cast<AISettingsView *>(view->page()))
                ai->tabs()->controller()->setIndex(1);
            if (_scene == u"mcp-dialog") {
                co_await screenshotWait(std::chrono::milliseconds(400));
                if (!self || !SettingsView::current())
                    co_return;
                // Takes the window from current() and not from view, which was fetched before the
                // wait.
                fireAndForget(MCPConfigDialog::show(SettingsView::current(), std::nullopt));
                std::function<bool()> shown = [] { return MCPConfigDialog::current() != nullptr; };
                co_await screenshotWaitUntil(this, shown);
                if (MCPConfigDialog *d = MCPConfigDialog::current()) {
                    // The text is set on the controller, so updateView() follows to bring the
                    // dialog in line with it.
                    d->dialogController()->keyController->setText(QStringLiteral("Zk3v9QmT2sLx8RwP4nYb7HcJ1dFg6Ua0"));
                    d->dialogController()->updateView();
                }
            }
        } else if (_scene == u"theme-picker" || _scene == u"patterns" || _scene == u"wallpaper") {
            auto *appearance = view->settingsController()->appearanceController;
            if (_scene == u"theme-picker") {
                fireAndForget(appearance->showDesktopThemePicker(view));
            } else if (_scene == u"patterns") {
                // The pattern is chosen before the picker opens, so that it can start from this
                // choice.
                appearance->patternType = QStringLiteral("cloud");
                fireAndForget(appearance->showPatternPicker(view));
            } else {
                // The picker over the fixture's pictures; nothing is stored.
                appearance->history = settingsDebugPictures();
                // The second picture is current. value() gives an empty string if the list is
                // empty, where at() would assert.
                appearance->currentWallpaper = appearance->history.value(1);
                appearance->updateView();
                fireAndForget(appearance->showBackgroundPicker(view));
            }
            // Until the picker is open (the last wait lets it come in).
            std::function<bool()> opened = [self] { return self && self->openedPopup(); };
            co_await screenshotWaitUntil(this, opened);
        } else if (_scene == u"file-manager") {
            fireAndForget(FileManagementView::show(view));
            // Both results have to be in, the scan and the asset folders; a capture before that
            // would show a view still loading.
            std::function<bool()> shown = [] {
                FileManagementView *v = FileManagementView::current();
                return v && v->fileController()->scanResult.has_value() && v->fileController()->assetFolders.has_value();
            };
            co_await screenshotWaitUntil(this, shown);
            co_await screenshotWait(std::chrono::milliseconds(1500));
        } else if (_scene == u"ai-dialog") {
            fireAndForget(AIConfigDialog::showCreate(view));
            std::function<bool()> shown = [] { return AIConfigDialog::current() && AIConfigDialog::current()->form(); };
            co_await screenshotWaitUntil(this, shown);
            if (AIConfigDialog *d = AIConfigDialog::current()) {
                AIConfigDialogController *c = d->dialogController();
                // The platform is chosen first and the fields are typed afterwards, so the choice
                // cannot replace what was typed.
                c->selectPlatform(AIPlatformRegistry::getRecommended().value(1));
                c->toggleAdvanced();
                c->apiKeyController->setText(QStringLiteral("sk-debug-key"));
                c->maxTokensController->setText(QStringLiteral("8192"));
            }
        }
        // A last pause for the window to settle, with the capture still on hold. self.data() is
        // null if the page is gone by now.
        co_await screenshotWait(self.data(), std::chrono::milliseconds(900));
        // Where the font size row's heading stands in the window, for the captures' checks of the
        // text size.
        if (self && _scene == u"appearance" && SettingsView::current())
            for (DesktopText *text : SettingsView::current()->page()->findChildren<DesktopText *>())
                if (text->text() == u"字体大小" && text->isVisible()) {
                    // The position counts from the top left corner of the window that holds the
                    // text, not from its parent widget.
                    const QPoint at = text->mapTo(text->window(), QPoint(0, 0));
                    // The size that the text asks for, not the room that the layout gave it.
                    const QSize fits = text->sizeHint();
                    LogUtil::print(QStringLiteral("[SettingsDebugPages] text 字体大小 %1 %2 %3 %4 font %5")
                                       .arg(at.x())
                                       .arg(at.y())
                                       .arg(fits.width())
                                       .arg(fits.height())
                                       .arg(text->textFont().pixelSize()));
                    // One line is logged, for the first visible match.
                    break;
                }
    }

    // Whether the scene opened a dialog of its own.
    bool openedPopup() const {
        // False without an overlay; otherwise true as soon as the overlay holds a popup that is
        // not in the snapshot of build().
        if (!_overlay)
            return false;
        const QList<ui::PopupWindowWidget *> now = _overlay->popups();
        return std::any_of(now.begin(), now.end(), [this](ui::PopupWindowWidget *p) { return !_popupsBefore.contains(p); });
    }

    QString _scene;
    // A QPointer, as the overlay is not owned here and may be destroyed before the page.
    QPointer<ui::PopupOverlay> _overlay;
    QList<ui::PopupWindowWidget *> _popupsBefore; // compared only
    bool _dark = false;
    std::unique_ptr<DebugBrightness> _brightness;
};

} // namespace

void SettingsDebugPages::registerRoutes() {
    // The path has to be known to the route table and have a builder too. For
    // "/debug/settings/ai-dark" the page gets "ai-dark" and splits off the theme itself.
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new SettingsDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

} // namespace zorv
