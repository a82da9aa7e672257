/*
 * Puts three editors with fixed documents and a formula popup on one page, in a state that a
 * capture can check. The constructor fills each document before it builds the view, lays the views
 * out, then sets the selection, the find query and the caret. showEvent gives the caret editor the
 * focus and, a little later, logs the caret's place, the focus, the row count and the current
 * match. Caret blinking and the brightness reach beyond this page, so the destructor puts them
 * back after the views are deleted.
 */
#include "debug/richtext_editor_gallery.h"
#include "moc_richtext_editor_gallery.cpp"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "kit/theme/debug_brightness.h"
#include "debug/richtext_formula_gallery.h"
#include "debug/richtext_gallery_theme.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// Included before the namespace's `using namespace zorv::richtext`, which would make
// its `detail` ambiguous for the files after this one in a unity batch.
#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

using namespace zorv::richtext;

namespace {

InlineList galleryRuns(const QString &text) { return InlineList({TextRun::create(text)}); }

// The id comes from the level, so a document can hold one heading of each level before ids repeat.
BlockPtr galleryHeading(int level, const QString &text) {
    BlockAttributes a;
    a.level = level;
    return TextBlockNode::create(QStringLiteral("h%1").arg(level), BlockType::heading, galleryRuns(text), a);
}

// checked has three states: bullet and ordered items leave it unset, while tasks pass true or
// false.
BlockPtr galleryItem(const QString &id, const QString &text, const QString &listType, int indent = 0,
                     std::optional<bool> checked = std::nullopt) {
    BlockAttributes a;
    a.listType = listType;
    a.indent = indent;
    a.checked = checked;
    return TextBlockNode::create(id, BlockType::listItem, galleryRuns(text), a);
}

// Ids must stay unique within the document, and the constructor looks up "u2" and "o1" to place
// the selection. The word "列表" occurs in u1, u3, o1, o2 and tail, but not in u2, so changing these
// texts changes the find highlights and the logged match.
std::vector<BlockPtr> galleryFixture() {
    std::vector<BlockPtr> blocks;
    blocks.push_back(galleryHeading(1, QStringLiteral("一级标题 Heading 1")));
    blocks.push_back(galleryHeading(2, QStringLiteral("二级标题 Heading 2")));
    blocks.push_back(galleryHeading(3, QStringLiteral("三级标题 Heading 3")));
    blocks.push_back(galleryHeading(4, QStringLiteral("四级标题 Heading 4")));
    blocks.push_back(galleryHeading(5, QStringLiteral("五级标题 Heading 5")));
    blocks.push_back(galleryHeading(6, QStringLiteral("六级标题 Heading 6")));
    TextAttributes marked;
    marked.commentIds = {QStringLiteral("c1")};
    TextAttributes link;
    link.url = QStringLiteral("https://example.com");
    TextAttributes bold;
    bold.bold = true;
    // The runs are split where the attributes change. Of the three embeds, the chart comes without
    // data, which covers that case too.
    blocks.push_back(TextBlockNode::paragraph(
        QStringLiteral("marks"),
        InlineList({TextRun::create(QStringLiteral("正文里有")), TextRun::create(QStringLiteral("批注标记"), marked),
                    TextRun::create(QStringLiteral("、")), TextRun::create(QStringLiteral("一个链接"), link),
                    TextRun::create(QStringLiteral("、")), TextRun::create(QStringLiteral("粗体"), bold),
                    TextRun::create(QStringLiteral("和行内嵌入 ")),
                    InlineEmbed::create(QStringLiteral("mention"), Json{{"label", "李雷"}}),
                    TextRun::create(QStringLiteral(" ")), InlineEmbed::create(QStringLiteral("chart")),
                    TextRun::create(QStringLiteral(" ")),
                    InlineEmbed::create(QStringLiteral("emoji"), Json{{"emoji", "🎉"}}),
                    TextRun::create(QStringLiteral("。"))})));
    blocks.push_back(galleryItem(QStringLiteral("u1"), QStringLiteral("无序列表第一项"), QStringLiteral("bullet")));
    blocks.push_back(galleryItem(QStringLiteral("u2"), QStringLiteral("嵌套的一项"), QStringLiteral("bullet"), 1));
    blocks.push_back(galleryItem(QStringLiteral("u3"), QStringLiteral("无序列表第三项"), QStringLiteral("bullet")));
    blocks.push_back(galleryItem(QStringLiteral("o1"), QStringLiteral("有序列表第一项"), QStringLiteral("ordered")));
    blocks.push_back(galleryItem(QStringLiteral("o2"), QStringLiteral("有序列表第二项"), QStringLiteral("ordered")));
    blocks.push_back(galleryItem(QStringLiteral("t1"), QStringLiteral("已完成的任务"), QStringLiteral("task"), 0, true));
    blocks.push_back(galleryItem(QStringLiteral("t2"), QStringLiteral("待办的任务"), QStringLiteral("task"), 0, false));
    // The two quotes have to stay next to each other: the text of the first says that they join
    // into one block.
    blocks.push_back(TextBlockNode::create(QStringLiteral("q1"), BlockType::quote,
                                           galleryRuns(QStringLiteral("引用的文字，两段连成一块。"))));
    blocks.push_back(TextBlockNode::create(QStringLiteral("q2"), BlockType::quote,
                                           galleryRuns(QStringLiteral("引用的第二段。"))));
    blocks.push_back(CodeBlockNode::create(QStringLiteral("code"),
                                           {QStringLiteral("int main() {\n    return 0;\n}"), QStringLiteral("cpp")}));
    blocks.push_back(TextBlockNode::paragraph(QStringLiteral("tail"),
                                              galleryRuns(QStringLiteral("查找会标出每一处“列表”，当前一处更深。"))));
    return blocks;
}

// The other block kinds: code in two more languages, a failed file, callouts, an embed and a
// divider.
std::vector<BlockPtr> galleryBlockKinds() {
    std::vector<BlockPtr> blocks;
    blocks.push_back(CodeBlockNode::create(
        QStringLiteral("py"), {QStringLiteral("def greet(name):\n    # 问候\n    return f\"你好, {name}\" * 2"),
                               QStringLiteral("python")}));
    blocks.push_back(CodeBlockNode::create(
        QStringLiteral("json"),
        {QStringLiteral("{\"name\": \"zorvline\", \"port\": 8080, \"ok\": true}"), QStringLiteral("json")}));
    FileBlockFields file;
    file.name = QStringLiteral("季度报告.pdf");
    // 1536 * 1024 is 1,572,864, which is 1.5 MiB when counted in bytes.
    file.size = 1536 * 1024;
    file.mimeType = QStringLiteral("application/pdf");
    file.uploadStatus = FileUploadStatus::failed;
    file.uploadError = QStringLiteral("网络中断");
    blocks.push_back(FileBlockNode::create(QStringLiteral("file"), file));
    blocks.push_back(CalloutBlockNode::create(QStringLiteral("warn"), galleryRuns(QStringLiteral("保存前请先检查链接。")),
                                              QStringLiteral("warning")));
    blocks.push_back(CalloutBlockNode::create(QStringLiteral("ok"), galleryRuns(QStringLiteral("同步已完成。")),
                                              QStringLiteral("success")));
    blocks.push_back(BlockEmbedNode::create(QStringLiteral("embed"), QStringLiteral("chart"),
                                            Json{{"series", "销量"}, {"type", "bar"}, {"points", 12}},
                                            QStringLiteral("季度销量图")));
    blocks.push_back(DividerBlockNode::create(QStringLiteral("divider")));
    return blocks;
}

// Find and replace is on for the fixture editor and off for the other two.
std::unique_ptr<ZorvEditorBootstrap> galleryBootstrap(bool find) {
    ZorvEditorConfiguration configuration;
    configuration.enableFindReplace = find;
    return ZorvEditorBootstrap::create(std::move(configuration));
}

} // namespace

// The bootstraps are owned here. The views are plain pointers to children of the gallery, and
// showEvent and the destructor use them without a test for null, so nothing else may delete a view
// while the page lives.
struct RichTextEditorGallery::Editors {
    std::unique_ptr<ZorvEditorBootstrap> fixture;
    std::unique_ptr<ZorvEditorBootstrap> caret;
    std::unique_ptr<ZorvEditorBootstrap> kinds;
    ZorvRichTextEditor *fixtureView = nullptr;
    ZorvRichTextEditor *caretView = nullptr;
    ZorvRichTextEditor *kindsView = nullptr;
};

// Each path is registered twice, in the route table and with its builder. The plain path builds
// the page with an empty brightness; the other takes it from the path, under the name that follows
// the colon in brightnessRoute.
void RichTextEditorGallery::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new RichTextEditorGallery(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new RichTextEditorGallery(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

RichTextEditorGallery::RichTextEditorGallery(const QString &brightness, QWidget *parent)
    : QWidget(parent), _editors(std::make_unique<Editors>()) {
    setObjectName(QStringLiteral("RichTextEditorGallery"));
    // The caret stays drawn while the page is up, so that any capture shows it.
    ZorvRichTextEditor::setCaretBlinkEnabled(false);
    // Shown, not stored: the setting comes back when the page goes.
    _brightness = std::make_unique<DebugBrightness>(brightness);
    // Built after _brightness is set, so that the colours follow the brightness of the route.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const EditorTheme editorTheme = richTextGalleryEditorTheme(app);

    Editors &e = *_editors;
    e.fixture = galleryBootstrap(true);
    e.fixture->controller().replaceDocument(RichTextDocument::create(1, BlockVector(galleryFixture())));
    e.caret = galleryBootstrap(false);
    std::vector<BlockPtr> caretBlocks = {
        TextBlockNode::paragraph(QStringLiteral("c1"), galleryRuns(QStringLiteral("光标停在这一行的末尾")))};
    // The returned vector is a temporary that the loop keeps alive to its end, so its blocks can
    // be moved out. They go behind "c1", which therefore stays at index 0, where the caret is set
    // below.
    for (BlockPtr &formula : richTextFormulaGalleryBlocks())
        caretBlocks.push_back(std::move(formula));
    e.caret->controller().replaceDocument(RichTextDocument::create(1, BlockVector(std::move(caretBlocks))));

    ZorvEditorBuildOptions options;
    options.padding = QMarginsF(24, 16, 24, 16);
    options.theme = editorTheme;
    options.textColor = editorTheme.onSurface;
    e.kinds = galleryBootstrap(false);
    e.kinds->controller().replaceDocument(RichTextDocument::create(1, BlockVector(galleryBlockKinds())));
    e.fixtureView = e.fixture->buildEditor(options);
    e.caretView = e.caret->buildEditor(options);
    e.kindsView = e.kinds->buildEditor(options);

    // The labels start without a parent and get the gallery as theirs when their column is added
    // to the row. The lambda holds app by reference, so it must not outlive the constructor.
    const auto caption = [&app](const QString &text) {
        auto *label = new QLabel(text);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, app.scheme.onSurfaceVariant.toQColor());
        label->setPalette(palette);
        return label;
    };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(caption(QStringLiteral("选区跨三个块，查找“列表”")));
    left->addWidget(e.fixtureView, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(caption(QStringLiteral("有焦点的编辑器与光标")));
    right->addWidget(e.caretView, 3);
    right->addWidget(caption(QStringLiteral("公式编辑弹窗")));
    // The popup has a fixed width. AlignLeft keeps it at the column's left edge, where a layout
    // would otherwise centre it.
    right->addWidget(richTextFormulaGalleryPopup(editorTheme), 0, Qt::AlignLeft);
    right->addWidget(caption(QStringLiteral("代码、附件、提示块与嵌入")));
    right->addWidget(e.kindsView, 4);
    row->addLayout(left, 3);
    row->addLayout(right, 2);

    // A selection from the nested bullet into the first ordered item: three blocks. The find
    // query then makes the first match after the selection's start the current one.
    ZorvRichTextController &controller = e.fixture->controller();
    const DocumentPtr &document = controller.document();
    // The blocks u2, u3 and o1 sit at indexes 8, 9 and 10. Offset 2 is behind "嵌套" and offset 3
    // behind "有序列", so the selection takes the end of one item, a whole item and the start of
    // another. An id that is not found falls back to index 0.
    controller.setSelection(DocumentSelection{
        DocumentPosition::text(QStringLiteral("u2"), document->indexOfBlockId(QStringLiteral("u2")).value_or(0), 2),
        DocumentPosition::text(QStringLiteral("o1"), document->indexOfBlockId(QStringLiteral("o1")).value_or(0), 3)});
    // The query has to follow the selection, because the current match depends on it. u2 itself
    // has no match, so the current one is in u3.
    if (ZorvFindReplaceController *find = e.fixture->findReplaceController())
        find->setQuery(QStringLiteral("列表"), false);
    // The text of c1 has ten characters, so offset 10 is its end, as the text itself says.
    // Changing the text means changing the offset.
    e.caret->controller().setSelection(
        DocumentSelection::collapsed(DocumentPosition::text(QStringLiteral("c1"), 0, 10)));
}

// Qt would delete the views as children in ~QWidget, but by then _editors and the controllers in
// it are gone.
RichTextEditorGallery::~RichTextEditorGallery() {
    // The views go before the controllers they show.
    delete _editors->fixtureView;
    delete _editors->caretView;
    delete _editors->kindsView;
    _editors->fixture->dispose();
    _editors->caret->dispose();
    _editors->kinds->dispose();
    // The blink switch is static and so shared by all editors. Without this line, editors opened
    // after this page would keep a steady caret.
    ZorvRichTextEditor::setCaretBlinkEnabled(true);
    // Released by hand once the views are gone, so none of them is still there when the brightness
    // goes back.
    _brightness.reset();
}

// Runs on each show, so showing the page again sets the focus and logs again. The window is
// activated first because a widget has the keyboard focus only in an active window.
void RichTextEditorGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    window()->activateWindow();
    _editors->caretView->setFocus(Qt::OtherFocusReason);
    screenshotLater(std::chrono::milliseconds(200), this, [this] {
        ZorvRichTextEditor *view = _editors->caretView;
        // Window activation can finish after showEvent returns, so the focus is set again before
        // it is reported.
        view->setFocus(Qt::OtherFocusReason);
        // Where the caret is, in window coordinates, for the capture's checks.
        const auto caret = view->caretRectInViewport();
        // The caret's rectangle has fractional sizes: a width of 0.4 rounds to 0 and is raised to
        // 1, so a caret that exists has an area. Without a caret the log shows 0,0,0,0.
        const QRect rect = caret ? QRect(view->viewport()->mapTo(window(), caret->topLeft().toPoint()),
                                         caret->size().toSize().expandedTo(QSize(1, 1)))
                                 : QRect();
        // Without a find controller, or without a current match, the log says "none". With this
        // fixture the expected id is u3.
        const ZorvFindReplaceController *find = _editors->fixture->findReplaceController();
        const std::optional<FindReplaceMatch> current = find ? find->currentMatch() : std::nullopt;
        LogUtil::print(QStringLiteral("[RichTextEditorGallery] caret %1,%2,%3,%4 focus %5 rows %6 current match %7")
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height())
                           .arg(view->hasFocus() ? 1 : 0)
                           .arg(_editors->fixtureView->builtRows().size())
                           .arg(current ? current->blockId : QStringLiteral("none")));
    });
}

} // namespace zorv
