/*
 * Opens the note history dialog over a temporary space in which one note has been saved in five
 * different states. The constructor starts a build that seeds those versions through the real note
 * service, opens the dialog, waits until the controller has loaded, applies the scene by name and
 * waits again until the preview matches the selection. Screenshot capture is held back for the
 * length of the build. The page may be destroyed during a wait, so the build tests its pointers
 * before continuing, and the destructor undoes the dialog, brightness and window size.
 */
#include "debug/note_history_debug_page.h"
#include "moc_note_history_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "kit/theme/theme_service.h"
#include "features/note/ui/history/desktop_note_history_controller.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "features/note/desktop/history/desktop_note_history_record_preview.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>

namespace zorv {

namespace {

// Encodes one block per string. The type is chosen before the counter moves on, so with heading
// true two strings become heading b0 and paragraph b1; with heading false both are paragraphs.
QString historyDebugRichJson(const QStringList &paragraphs, bool heading) {
    using namespace richtext;
    std::vector<BlockPtr> blocks;
    int i = 0;
    for (const QString &text : paragraphs) {
        const BlockType type = heading && i == 0 ? BlockType::heading : BlockType::paragraph;
        blocks.push_back(TextBlockNode::create(QStringLiteral("b%1").arg(i++), type, InlineList({TextRun::create(text)})));
    }
    return RichTextJsonCodec::encode(*RichTextDocument::create(1, BlockVector(std::move(blocks))));
}

} // namespace

// The folder is a direct member, so it is removed together with the page. The struct must be
// complete before the page's constructor and destructor below, since a unique_ptr can only delete
// a complete type.
struct NoteHistoryDebugPage::Fixture {
    QTemporaryDir folder;
    QString spaceId;
};

void NoteHistoryDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(sceneRoute);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteHistoryDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteHistoryDebugPage(state.pathParameters.value(QStringLiteral("scene")),
                                        state.pathParameters.value(QStringLiteral("brightness")));
    });
}

// The fixture is created in the initialiser list because the build dereferences it as soon as it
// starts, which is still inside this constructor.
NoteHistoryDebugPage::NoteHistoryDebugPage(const QString &scene, const QString &brightness, QWidget *parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>()), _scene(scene) {
    setObjectName(QStringLiteral("NoteHistoryDebugPage"));
    if (brightness == u"dark" || brightness == u"light") {
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    fireAndForget(build());
}

NoteHistoryDebugPage::~NoteHistoryDebugPage() {
    // The dialog lives on the window's overlay: it goes with the page.
    if (_dialogCard)
        closeDesktopDialog(_dialogCard);
    _brightness.reset();
    // Set only by the compact scenes. The resize is skipped while the application is shutting
    // down.
    if (_resizedWindow && !QCoreApplication::closingDown())
        _resizedWindow->resize(_savedWindowSize);
}

QCoro::Task<> NoteHistoryDebugPage::build() {
    // The capture waits for the whole build: the fixture seeded, the dialog open, the scene set.
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    QPointer<NoteHistoryDebugPage> self(this);
    // This reference points into the page, so it is used only before the first wait. Later steps
    // use spaceId, which is copied out of it.
    Fixture &f = *_fixture;
    SpaceConfig config;
    config.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    config.name = QStringLiteral("历史版本示例空间");
    config.storagePath = f.folder.path();
    SpaceConfigService::instance().addTransientConfig(config);
    f.spaceId = *config.uuid;
    const QString spaceId = f.spaceId;
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);

    // One saved state of the note. Empty tags or images stand for "not set" and become nullopt on
    // saving, while content and text are optional themselves.
    struct Version {
        QString title, type, tags;
        std::optional<QString> content, text;
        QString images;
    };
    const QString mindMap = QStringLiteral(
        R"({"primaryRootId":"r","nodes":[{"uuid":"r","content":"季度目标"},)"
        R"({"uuid":"a","parentId":"r","content":"产品：发布 2.0"},{"uuid":"a1","parentId":"a","content":"同步冲突合并"},)"
        R"({"uuid":"a2","parentId":"a","content":"离线搜索"},{"uuid":"b","parentId":"r","content":"团队：招聘两名工程师"},)"
        R"({"uuid":"c","parentId":"r","content":"用户：访谈 12 位 😀"}]})");
    const QString board = QStringLiteral(
        R"({"elements":[{"type":"text","text":"系统架构草图"},{"type":"rect","label":"客户端"},)"
        R"({"type":"rect","label":"同步服务"},{"type":"widget","widgetType":"zorvline_note_card",)"
        R"("widgetData":{"title":"接口约定","previewContent":"所有请求都带版本号"}}]})");
    // The order is the order of saving, so the last entry is the note's current state. The scenes
    // below find versions by these exact titles, and the search scene relies on "周报" being in the
    // first and the last. The fourth entry holds plain text where a document would be expected,
    // for the fallback scene.
    const QList<Version> versions = {
        {QStringLiteral("项目周报（初稿）"), QStringLiteral("richtext"), QStringLiteral("工作,周报"),
         historyDebugRichJson({QStringLiteral("本周进展"), QStringLiteral("完成了同步模块的冲突合并。"),
                               QStringLiteral("下周计划：整理离线搜索的索引。")}, true),
         QStringLiteral("本周进展\n完成了同步模块的冲突合并。\n下周计划：整理离线搜索的索引。"), {}},
        {QStringLiteral("头脑风暴导图"), QStringLiteral("mindmap"), QStringLiteral("规划"), mindMap,
         QStringLiteral("季度目标\n产品：发布 2.0\n团队：招聘两名工程师"), {}},
        {QStringLiteral("白板草图"), QStringLiteral("drawboard"), QString(), board, std::nullopt, {}},
        {QStringLiteral("导入的旧内容"), QStringLiteral("richtext"), QStringLiteral("[导入, '旧版']"),
         QStringLiteral("这是一段从旧系统导入的纯文本，不是文档格式。\nSecond line in English."), std::nullopt, {}},
        {QStringLiteral("项目周报（定稿）"), QStringLiteral("richtext"), QStringLiteral("工作,周报,已发布"),
         historyDebugRichJson({QStringLiteral("本周进展"), QStringLiteral("完成了同步模块的冲突合并与回归测试。"),
                               QStringLiteral("下周计划：整理离线搜索的索引，并准备发布说明。"),
                               QStringLiteral("风险：接口变更需要提前通知。")}, true),
         QStringLiteral("本周进展\n完成了同步模块的冲突合并与回归测试。\n下周计划：整理离线搜索的索引，并准备发布说明。\n"
                        "风险：接口变更需要提前通知。"),
         QStringLiteral(R"(["a1b2","c3d4"])")},
    };
    ZorvNote note;
    // One create followed by four updates. All six fields are assigned on each pass, so nothing
    // leaks from one version into the next.
    for (int i = 0; i < versions.size(); ++i) {
        const Version &v = versions[i];
        note.title = v.title;
        note.noteType = v.type;
        note.tags = v.tags.isEmpty() ? std::nullopt : std::optional<QString>(v.tags);
        note.noteContent = v.content;
        note.textContent = v.text;
        note.images = v.images.isEmpty() ? std::nullopt : std::optional<QString>(v.images);
        if (i == 0) {
            std::optional<ZorvNote> created = co_await notes.createNote(note);
            if (!created)
                co_return;
            // Takes over the created note with its uuid, so the updates that follow change this
            // same note and add to its history.
            note = *created;
        } else {
            co_await notes.updateNote(note);
        }
        if (!self)
            co_return;
    }
    // Read back so that the controller starts from what the service has stored rather than from
    // the local copy.
    std::optional<ZorvNote> stored = co_await notes.queryNoteByUuid(note.uuid);
    if (!self || !stored)
        co_return;

    DesktopNoteHistoryController::Source source = DesktopNoteHistoryController::serviceSource(spaceId);
    // Only the restore step is replaced; listing and loading still go through the service. The
    // co_return after the throw is unreachable but makes the lambda a coroutine, so the exception
    // is kept in the task and raised where it is awaited, not at the call.
    if (_scene == u"restore-failed")
        source.restore = [](QString, QString) -> QCoro::Task<std::optional<ZorvNote>> {
            throw std::runtime_error("磁盘空间不足，无法写入新版本");
            co_return std::nullopt;
        };
    // The prefix test covers both "compact" and "compact-preview". The old size is saved before
    // the resize so the destructor can put it back.
    if (_scene.startsWith(u"compact") && window() && !_resizedWindow) {
        _resizedWindow = window();
        _savedWindowSize = window()->size();
        window()->resize(320, 320);
        // A resize may take effect later or be refused by the window system, so the size is polled
        // with a limit of five seconds.
        const std::function<bool()> resized = [this] { return window()->size() == QSize(320, 320); };
        co_await screenshotWaitUntil(this, resized, std::chrono::seconds(5));
        if (!self)
            co_return;
    }
    auto *controller = new DesktopNoteHistoryController(stored, stored->uuid, source);
    QPointer<DesktopNoteHistoryDialog> dialog;
    // The builder fills dialog and _dialogCard. dialog is tested straight after this statement, so
    // the scene goes on only if the card was made during the call. _dialogCard is what the
    // destructor closes.
    fireAndForget(showDesktopDialog(this, [this, controller, &dialog]() -> QWidget * {
        QWidget *card = DesktopNoteHistoryDialog::makeCard(controller);
        dialog = card->findChild<DesktopNoteHistoryDialog *>();
        _dialogCard = card;
        return card;
    }));
    if (!dialog)
        co_return;
    // The dialog can be closed during a wait, so the controller is watched through a QPointer. The
    // condition counts a vanished controller as done, which ends the wait early, and the test
    // after it then stops the build.
    const QPointer<DesktopNoteHistoryController> c(controller);
    const std::function<bool()> listed = [c] { return !c || (c->hasLoaded() && !c->isDetailLoading()); };
    co_await screenshotWaitUntil(this, listed);
    if (!self || !dialog || !c)
        co_return;
    // Selects the first record with the title. Without a match the selection stays as it was.
    auto selectTitled = [controller](const QString &title) {
        for (const ZorvNoteRecord &r : controller->historyList())
            if (r.title == title) {
                controller->selectRecord(r);
                return;
            }
    };
    // Scenes with no branch here, "compact" among them, keep the selection the controller made on
    // loading. "restore-failed" picks the draft so that there is an older version to restore.
    if (_scene == u"search") {
        controller->updateSearchKeyword(QStringLiteral("周报"));
    } else if (_scene == u"mindmap") {
        selectTitled(QStringLiteral("头脑风暴导图"));
    } else if (_scene == u"drawboard") {
        selectTitled(QStringLiteral("白板草图"));
    } else if (_scene == u"fallback") {
        selectTitled(QStringLiteral("导入的旧内容"));
    } else if (_scene == u"richtext" || _scene == u"restore-failed") {
        selectTitled(QStringLiteral("项目周报（初稿）"));
    } else if (_scene == u"compact-preview") {
        selectTitled(QStringLiteral("项目周报（初稿）"));
        dialog->showCompactPreview();
    }
    // The dialog shows the controller's list and the selected version's record, loaded, in
    // its preview (a mind map laid out, a large document read): the view syncs after the controller, a turn later.
    const std::function<bool()> previewed = [c, dialog] {
        if (!c || !dialog)
            return true;
        if (c->isDetailLoading() || !c->selectedRecord() ||
            dialog->versionList()->records().size() != c->filteredHistoryList().size())
            return false;
        const DesktopNoteHistoryRecordPreview *preview = dialog->recordPreview();
        return preview && preview->record().uuid == c->selectedRecord()->uuid && !preview->isContentLoading();
    };
    co_await screenshotWaitUntil(this, previewed);
    if (!self || !dialog)
        co_return;
    // Runs the restore against the throwing source, then waits until the footer shows the error,
    // so the message is there before the capture is released.
    if (_scene == u"restore-failed") {
        co_await dialog->restoreSelected();
        const std::function<bool()> told = [dialog] { return !dialog || dialog->footerMessageIsError(); };
        co_await screenshotWaitUntil(this, told);
        if (!self || !dialog)
            co_return;
    }
    // The preview may be null, in which case the log shows mode -1. A missing fallback notice is
    // printed as "none".
    DesktopNoteHistoryRecordPreview *preview = dialog->recordPreview();
    LogUtil::print(QStringLiteral("[NoteHistoryDebugPage] scene %1: %2, list %3, preview mode %4, notice %5, footer %6")
                       .arg(_scene, dialog->countPillText(), dialog->listHeaderCountText())
                       .arg(preview ? int(preview->mode()) : -1)
                       .arg(preview && preview->fallbackNotice() ? *preview->fallbackNotice() : QStringLiteral("none"),
                            dialog->footerMessage()));
}

} // namespace zorv
