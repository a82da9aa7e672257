/*
 * Shows the note export dialogs by running a named scene on a page. Scenes sit in one table shared
 * by the pages; registration fills it, and a page looks its scene up while it is being
 * constructed. The scene receives the page, places widgets on its stage or opens a dialog over it,
 * and hands the page whatever has to live as long as it does. On destruction the page closes its
 * image preview and then restores the brightness.
 */
#include "debug/note_export_debug_page.h"
#include "moc_note_export_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/note/ui/detail/pdf/export_pdf_dialog.h"
#include "features/note/desktop/detail/png/rich_text_export_image_preview.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "debug/note/note_media_fixture_space.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QMap>
#include <QVBoxLayout>

namespace zorv {

namespace {

// The table is a function-local static, built on first use, so adding a scene does not depend on
// the initialisation order of other statics.
QMap<QString, NoteExportDebugPage::Scene> &noteExportScenes() {
    static QMap<QString, NoteExportDebugPage::Scene> scenes;
    return scenes;
}

// A controller in a fixed state: the dialog is shown without running an export.
class NoteExportDebugPdfController : public ExportPdfController {
public:
    using ExportPdfController::ExportPdfController;
    // Names MvcController explicitly to skip ExportPdfController's own onInitState, so the flags
    // and status text set by the scene are what the dialog shows.
    void onInitState(QWidget *context, ui::MvcView *view) override { ui::MvcController::onInitState(context, view); }
};

// Has no wait inside, and the co_return is what makes it a coroutine of the type Scene expects. It
// stacks one dialog per state, with stretches above and below to centre them.
QCoro::Task<> noteExportPdfScene(NoteExportDebugPage &page) {
    auto *column = new QVBoxLayout;
    column->setSpacing(24);
    column->addStretch(1);
    // Exactly one flag is true in each row, giving the running, finished and failed looks in that
    // order.
    const struct {
        bool exporting, completed, failed;
        const char *status;
    } states[] = {
        {true, false, false, "正在转换内容..."},
        {false, true, false, "导出完成"},
        {false, false, true, "导出失败: 无法写入文件: 没有写入“/只读目录/周报.pdf”的权限"},
    };
    for (const auto &s : states) {
        auto *controller = new NoteExportDebugPdfController({}, QStringLiteral("周报.pdf"), QStringLiteral("周报"), {}, &page);
        controller->isExporting = s.exporting;
        controller->isCompleted = s.completed;
        controller->hasError = s.failed;
        controller->statusText = QString::fromUtf8(s.status);
        auto *dialog = new ExportPdfDialog(controller);
        dialog->setFixedWidth(int(ExportPdfDialog::dialogWidth));
        column->addWidget(dialog, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    // Adding the column to the stage's layout also gives the dialogs the stage as parent, so they
    // are destroyed with the page. The cast relies on the constructor having installed a box
    // layout.
    static_cast<QBoxLayout *>(page.stage()->layout())->addLayout(column, 1);
    co_return;
}

// Making the fixture space can suspend, so the page reference is guarded by a QPointer and tested
// before its next use.
QCoro::Task<> noteExportPngScene(NoteExportDebugPage &page) {
    QPointer<NoteExportDebugPage> self(&page);
    NoteMediaFixtureSpace space = co_await NoteMediaFixtureSpace::make();
    if (!self)
        co_return;
    // This copy shares the temporary folder with the local one. Handing it to the page keeps the
    // folder, and so the picture files, in place after the coroutine's own copy is gone.
    auto fixture = std::make_shared<NoteMediaFixtureSpace>(space);
    std::shared_ptr<ZorvLineRichTextMediaResolver> resolver = space.makeResolver();
    page.keep(fixture);
    page.keep(resolver);

    // Twelve top-level blocks covering the kinds an export has to draw. The id "p" is significant:
    // the loop below looks for it to place the picture. The video entry has just a title, and the
    // file entry a name and a size.
    const std::string text = R"({"version":1,"blocks":[)"
        R"({"id":"h","type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"本周进展 ✅"}]},)"
        R"({"id":"p","type":"paragraph","content":[{"type":"text","text":"本地优先意味着数据首先保存在自己的设备上，同步只是锦上添花。Offline editing stays complete. 🚀"}]},)"
        R"({"id":"o1","type":"listItem","attrs":{"listType":"ordered"},"content":[{"type":"text","text":"整理导出对话框"}]},)"
        R"({"id":"o2","type":"listItem","attrs":{"listType":"ordered"},"content":[{"type":"text","text":"检查图片来源"}]},)"
        R"({"id":"c1","type":"listItem","attrs":{"listType":"check","checked":true},"content":[{"type":"text","text":"长图完整导出"}]},)"
        R"({"id":"q","type":"quote","content":[{"type":"text","text":"好的导出，是别人打开就能读懂的导出。"}]},)"
        R"({"id":"code","type":"code","code":"// 计算合计\nconst total = items.reduce((a, b) => a + b, 0);","language":"javascript"},)"
        R"({"id":"t","type":"table","table":{"rows":[)"
        R"([{"id":"a","blocks":[{"id":"a1","type":"paragraph","content":[{"type":"text","text":"事项"}]}],"isHeader":true},)"
        R"({"id":"b","blocks":[{"id":"b1","type":"paragraph","content":[{"type":"text","text":"状态"}]}],"isHeader":true}],)"
        R"([{"id":"c","blocks":[{"id":"c2","type":"paragraph","content":[{"type":"text","text":"PDF 导出"}]}]},)"
        R"({"id":"d","blocks":[{"id":"d1","type":"paragraph","content":[{"type":"text","text":"完成"}]}]}]]}},)"
        R"({"id":"k","type":"callout","content":[{"type":"text","text":"图片只从本空间的资源文件夹读取。"}],"variant":"info","title":"提示"},)"
        R"({"id":"dv","type":"divider"},)"
        R"({"id":"v","type":"video","title":"演示视频.mp4"},)"
        R"({"id":"f","type":"file","name":"季度报告.pdf","size":1536})"
        "]}";
    const richtext::DocumentPtr doc = richtext::RichTextJsonCodec::decodeUtf8(text);
    std::vector<NoteExportBlock> blocks;
    // Copies the blocks in order and slips the first fixture picture in after paragraph "p", which
    // makes thirteen. Without image blocks the document goes through unchanged.
    for (const richtext::BlockPtr &b : doc->blocks()) {
        blocks.emplace_back(b);
        if (b->id() == u"p" && space.imageBlocks.size() > 0)
            blocks.emplace_back(space.imageBlocks[0]); // a stored picture, through the resolver
    }
    // Not awaited, so the scene carries on while the preview is open. The callback discards the
    // bytes it is given, so nothing is written from here.
    fireAndForget(RichTextExportImagePreview::show(std::move(blocks), &page, [](QByteArray) {}, resolver,
                                                   QStringLiteral("周报 · 第 18 周")));
    // The page is not touched after this wait, so no further test of self is needed.
    co_await screenshotWait(std::chrono::milliseconds(600));
}

} // namespace

// A name that is already present is replaced. A scene has to be added before a page asks for it,
// because the lookup happens once, during construction.
void NoteExportDebugPage::addScene(const QString &name, Scene scene) { noteExportScenes().insert(name, std::move(scene)); }

// The plain route carries no scene name and uses "pdf"; the other two pass on what the path says.
void NoteExportDebugPage::registerRoutes() {
    addScene(QStringLiteral("pdf"), noteExportPdfScene);
    addScene(QStringLiteral("png"), noteExportPngScene);
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(sceneRoute);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * {
        return new NoteExportDebugPage(QStringLiteral("pdf"));
    });
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteExportDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteExportDebugPage(state.pathParameters.value(QStringLiteral("scene")),
                                       state.pathParameters.value(QStringLiteral("brightness")));
    });
}

NoteExportDebugPage::NoteExportDebugPage(const QString &scene, const QString &brightness, QWidget *parent)
    : QWidget(parent), _scene(scene) {
    setObjectName(QStringLiteral("NoteExportDebugPage"));
    // Other brightness values are ignored and leave the current theme as it is.
    if (brightness == u"dark" || brightness == u"light") {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(24, 24, 24, 24);
    _stage = new QWidget(this);
    _stage->setObjectName(QStringLiteral("NoteExportDebugStage"));
    auto *row = new QHBoxLayout(_stage);
    row->setContentsMargins(0, 0, 0, 0);
    box->addWidget(_stage);
    // Kept last: a QCoro task starts running at once, so a scene may use the stage and its layout
    // before this constructor returns.
    fireAndForget(build());
}

NoteExportDebugPage::~NoteExportDebugPage() {
    // The page's dialogs go with it.
    if (QWidget *top = window())
        for (QWidget *w : top->findChildren<RichTextExportImagePreview *>())
            closeDesktopDialog(w);
    // Reset by hand so the brightness comes back after the dialogs are closed, rather than later
    // with the other members.
    _brightness.reset();
}

QCoro::Task<> NoteExportDebugPage::build() {
    // A copy of the function, held in the coroutine frame. A scene that is a lambda with captures
    // needs that object alive until its task has finished.
    const auto scene = noteExportScenes().value(_scene);
    // An unknown name yields an empty function, so the page stays blank and a log line names the
    // missing scene.
    if (!scene) {
        LogUtil::print(QStringLiteral("[NoteExportDebugPage] 没有场景: ") + _scene);
        co_return;
    }
    // The page may be gone when this resumes, so nothing follows it. A scene that waits has to
    // guard the page reference itself, as the PNG one does.
    co_await scene(*this);
}

} // namespace zorv
