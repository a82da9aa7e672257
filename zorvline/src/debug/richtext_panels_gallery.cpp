/*
 * Lays out the editor's panels and overlays on one page, in three columns for the desktop or one
 * column for the phone. The constructor builds the widgets; showEvent waits and then does what
 * needs real geometry: the hover card on the desktop, the link sheet and touch menu on the phone.
 * The panels work on controllers owned by the editor bootstraps or by Parts, which is why the
 * destructor takes things down in a fixed order. Caret blinking, brightness and the phone page's
 * window size are changed while the page lives and put back at its end.
 */
#include "debug/richtext_panels_gallery.h"
#include "moc_richtext_panels_gallery.cpp"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "kit/theme/debug_brightness.h"
#include "debug/richtext_gallery_theme.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/controller/zorv_find_replace_controller.h"
#include "zorv_richtext/controller/zorv_outline_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/editor_context_menu.h"
#include "zorv_richtext/widgets/find_replace_panel.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"
#include "zorv_richtext/widgets/link_hover_overlay.h"
#include "zorv_richtext/widgets/outline_tree.h"
#include "zorv_richtext/widgets/slash_menu_overlay.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/fire_and_forget.h" // parsed before the namespace directive below (unity batches)
#include "zorvline_shared/log_util.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

using namespace zorv::richtext;

namespace {

// Shared by the links in the sample text and by the card, dialog, sheet and touch menu, so that
// they show the same address.
const QString kPanelsLinkUrl = QStringLiteral("https://help.zorvline.example/docs/getting-started?lang=zh-CN");

BlockPtr panelsGalleryParagraph(const QString &id, InlineList runs) {
    return TextBlockNode::paragraph(id, std::move(runs));
}

InlineList panelsGalleryText(const QString &text) { return InlineList({TextRun::create(text)}); }

// Text, a link, then more text.
InlineList panelsGalleryLinkRuns(const QString &before, const QString &label, const QString &after) {
    // Only the label's run carries the link, so its range follows from the text lengths. "请先阅读 "
    // has 5 characters and its label 9, giving 5 to 14; on the phone "长按 " has 3 and its label 4,
    // giving 3 to 7. The two show...Extras methods use these numbers, so a change of wording must
    // reach them too.
    TextAttributes link;
    link.url = kPanelsLinkUrl;
    return InlineList({TextRun::create(before), TextRun::create(label, link), TextRun::create(after)});
}

// Forty headings six levels deep, CJK and long titles among them, each with a line of text.
std::vector<BlockPtr> panelsGalleryOutlineDocument() {
    struct Heading {
        int level;
        const char *title;
    };
    // The order and the levels make the tree: a heading belongs to the nearest one above it with a
    // smaller level. "2.1" is followed by levels 3, 4, 5, 6 and 3, and its branch ends at "2.2",
    // which is level 2 again.
    static const Heading headings[] = {
        {1, "第一章 产品概述"},
        {2, "1.1 背景：为什么要做一个本地优先的知识工作应用"},
        {3, "1.1.1 用户访谈"},
        {3, "1.1.2 问卷结论"},
        {2, "1.2 目标与范围"},
        {3, "1.2.1 不做什么"},
        {1, "第二章 设计原则"},
        {2, "2.1 离线可用"},
        {3, "2.1.1 本地数据库"},
        {4, "2.1.1.1 页缓存与日志"},
        {5, "写入合并与批量提交"},
        {6, "第六级：极深的标题也只缩进五级"},
        {3, "2.1.2 同步冲突"},
        {2, "2.2 界面设计"},
        {3, "2.2.1 大纲与查找面板"},
        {3, "2.2.2 链接卡片与斜杠菜单"},
        {2, "2.3 A very long English heading that is cut at the end of the outline row"},
        {1, "第三章 编辑器"},
        {2, "3.1 块与行"},
        {3, "3.1.1 表格"},
        {3, "3.1.2 图片与视频"},
        {2, "3.2 选择与光标"},
        {2, "3.3 撤销与重做"},
        {1, "第四章 同步"},
        {2, "4.1 WebDAV 与 S3"},
        {2, "4.2 局域网设备"},
        {3, "4.2.1 设备配对与密钥"},
        {1, "第五章 性能"},
        {2, "5.1 滚动帧"},
        {2, "5.2 大文档的布局"},
        {3, "5.2.1 分段布局长段落"},
        {1, "第六章 测试"},
        {2, "6.1 单元测试"},
        {2, "6.2 截图检查"},
        {2, "6.3 基准测试"},
        {1, "第七章 发布"},
        {2, "7.1 版本号"},
        {2, "7.2 更新检查"},
        {1, "附录 A 术语表"},
        {1, "附录 B 设计稿与参考资料（按章节排列，包含所有界面设计的截图）"},
    };
    std::vector<BlockPtr> blocks;
    // Counts table rows: row n becomes heading "h<n>" and text "p<n>", at block indexes 2n and 2n
    // + 1. Adding or moving a row shifts these ids, and buildDesktop relies on "h7" and "p14".
    int n = 0;
    for (const Heading &h : headings) {
        BlockAttributes attributes;
        attributes.level = h.level;
        blocks.push_back(TextBlockNode::create(QStringLiteral("h%1").arg(n), BlockType::heading,
                                               panelsGalleryText(QString::fromUtf8(h.title)), attributes));
        blocks.push_back(panelsGalleryParagraph(QStringLiteral("p%1").arg(n),
                                                panelsGalleryText(QStringLiteral("这一节的正文，说明设计的取舍。"))));
        ++n;
    }
    return blocks;
}

// The order matters as well as the ids: buildMobile selects in "m2" as block 2, and
// showMobileExtras measures the link in "m1" as block 1.
std::vector<BlockPtr> panelsGalleryPhoneDocument() {
    return {
        panelsGalleryParagraph(QStringLiteral("m0"), panelsGalleryText(QStringLiteral("手机上的查找只占一行，匹配在正文里标出。"))),
        panelsGalleryParagraph(QStringLiteral("m1"), panelsGalleryLinkRuns(QStringLiteral("长按 "), QStringLiteral("帮助中心"),
                                                                       QStringLiteral(" 的链接会弹出触屏菜单。"))),
        panelsGalleryParagraph(QStringLiteral("m2"), panelsGalleryText(QStringLiteral("选中一段正文时，选区上方出现触屏工具栏。"))),
        panelsGalleryParagraph(QStringLiteral("m3"), panelsGalleryText(QStringLiteral("查找的第二处匹配在这里：正文。"))),
    };
}

// A controller whose only paragraph holds "/" and the query, typed, so the slash menu opens.
std::unique_ptr<ZorvRichTextController> panelsGallerySlashEditor(const QString &typed) {
    auto controller = std::make_unique<ZorvRichTextController>();
    controller->replaceDocument(
        RichTextDocument::create(1, BlockVector({panelsGalleryParagraph(QStringLiteral("s0"), panelsGalleryText({}))})));
    // The caret has to stand in the empty paragraph first, because the text below goes in at the
    // selection.
    controller->setSelection(DocumentSelection::collapsed(DocumentPosition::text(QStringLiteral("s0"), 0, 0)));
    // Markdown shortcuts and automatic links are off, so the paragraph ends up with just the given
    // text.
    controller->insertText(typed, {.applyMarkdownShortcuts = false, .applyAutoLinkUrls = false});
    return controller;
}

// Holds a widget that sizes itself (the slash menu) at its top-left corner.
QWidget *panelsGalleryHolder(QSize size) {
    // The holder has no layout, so nothing moves or stretches the child, and the fixed size is
    // what the surrounding layout sets aside for it.
    auto *holder = new QWidget;
    holder->setFixedSize(size);
    return holder;
}

// The rectangle of a text range in the view's viewport, read from the caret at both ends.
std::optional<QRectF> panelsGalleryRangeRect(ZorvRichTextEditor *view, ZorvRichTextController &controller,
                                             const QString &blockId, int index, int start, int end) {
    // Measuring moves the controller's selection and leaves the caret at the end offset, so
    // callers put back or clear the selection afterwards. The result runs from the top left of the
    // first caret to the bottom right of the second, which fits a range on a single line. It is
    // empty when either caret has no rectangle.
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(blockId, index, start)));
    const std::optional<QRectF> a = view->caretRectInViewport();
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(blockId, index, end)));
    const std::optional<QRectF> b = view->caretRectInViewport();
    if (!a || !b)
        return std::nullopt;
    return QRectF(QPointF(a->left(), a->top()), QPointF(b->right(), b->bottom()));
}

} // namespace

// Owns the bootstraps and the menu controllers. The raw pointers are widgets that get a Qt parent
// once they are placed, though the destructor deletes several of them early. Those a layout does
// not use stay null: the outline, hover view and dialog on the phone, the sheet on the desktop.
struct RichTextPanelsGallery::Parts {
    std::unique_ptr<ZorvEditorBootstrap> editor;
    ZorvRichTextEditor *editorView = nullptr;
    ZorvOutlinePanel *outline = nullptr;
    ZorvFindReplacePanel *find = nullptr;
    std::unique_ptr<ZorvEditorBootstrap> hoverEditor;
    ZorvRichTextEditor *hoverView = nullptr;
    ZorvLinkHoverOverlay *hoverCard = nullptr;
    ZorvLinkEditDialog *dialog = nullptr;
    ZorvLinkEditSheet *sheet = nullptr;
    QWidget *sheetSpace = nullptr;
    // The menu controllers in the next line are built on these editors. Being declared later they
    // are destroyed earlier, so this order must stay.
    std::unique_ptr<ZorvRichTextController> slashItemsEditor, slashEmptyEditor;
    std::unique_ptr<SlashMenuController> slashItems, slashEmpty;
    ZorvSlashMenuOverlay *slashItemsOverlay = nullptr;
    ZorvSlashMenuOverlay *slashEmptyOverlay = nullptr;
    ZorvMobileSelectionToolbar *selectionToolbar = nullptr;
    ZorvMobileCaretToolbar *caretToolbar = nullptr;
    // Zero until showMobileExtras opens the touch menu; the destructor reads it to know whether
    // there is a menu to dismiss.
    quint64 touchMenu = 0;
    // Kept because the hover card and the touch menu are made after the constructor has returned.
    EditorTheme theme;
};

void RichTextPanelsGallery::registerRoutes() {
    // The phone routes go first: their fixed segment must win over the brightness parameter.
    for (const QString &pattern : {mobileRoute, mobileBrightnessRoute, route, brightnessRoute})
        RouteTable::addExtraRoute(pattern);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new RichTextPanelsGallery(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new RichTextPanelsGallery(state.pathParameters.value(QStringLiteral("brightness")));
    });
    // This pattern has no brightness parameter, so an empty string is passed; true picks the phone
    // layout.
    Routes::setBuilder(mobileRoute,
                       [](QWidget *, const RouteState &) -> QWidget * { return new RichTextPanelsGallery({}, true); });
    Routes::setBuilder(mobileBrightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new RichTextPanelsGallery(state.pathParameters.value(QStringLiteral("brightness")), true);
    });
}

RichTextPanelsGallery::RichTextPanelsGallery(const QString &brightness, bool mobile, QWidget *parent)
    : QWidget(parent), _parts(std::make_unique<Parts>()), _mobile(mobile) {
    setObjectName(QStringLiteral("RichTextPanelsGallery"));
    ZorvRichTextEditor::setCaretBlinkEnabled(false);
    // Shown, not stored: the setting comes back when the page goes.
    _brightness = std::make_unique<DebugBrightness>(brightness);
    // Comes after the brightness object, so that the scheme is built with the page's brightness in
    // place.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    // Must be set before either build method runs, since both make their captions through
    // caption(), which reads it.
    _captionColor = app.scheme.onSurfaceVariant.toQColor();
    const EditorTheme theme = richTextGalleryEditorTheme(app);
    _parts->theme = theme;
    if (mobile)
        buildMobile(theme);
    else
        buildDesktop(theme);
}

// Returns a label without a parent; the layout it is added to gives it one.
QLabel *RichTextPanelsGallery::caption(const QString &text) const {
    auto *label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, _captionColor);
    label->setPalette(palette);
    return label;
}

// Fills the page from left to right with the outline, the find bar above the editor, and a side
// column of separate samples. The outline and the find bar take their controllers from the
// editor's own bootstrap, so what is done through them concerns the document on show.
void RichTextPanelsGallery::buildDesktop(const EditorTheme &theme) {
    Parts &p = *_parts;
    ZorvEditorConfiguration configuration;
    // Both features are switched on for the panels below, which ask this bootstrap for the outline
    // and find controllers.
    configuration.enableFindReplace = true;
    configuration.enableOutline = true;
    p.editor = ZorvEditorBootstrap::create(std::move(configuration));
    ZorvRichTextController &controller = p.editor->controller();
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(panelsGalleryOutlineDocument())));
    ZorvEditorBuildOptions options;
    options.padding = QMarginsF(20, 12, 20, 12);
    options.theme = theme;
    options.textColor = theme.onSurface;
    p.editorView = p.editor->buildEditor(options);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);

    // The outline: a branch folded, the caret in "2.2.1" so that its row is the active one.
    p.outline = new ZorvOutlinePanel(p.editor->outlineController(), 300,
                                     [](QWidget *parent) { return new QLabel(QStringLiteral("暂无大纲"), parent); },
                                     theme);
    auto *outlineColumn = new QVBoxLayout;
    outlineColumn->setSpacing(4);
    outlineColumn->addWidget(caption(QStringLiteral("大纲：折叠一支，当前标题标出")));
    outlineColumn->addWidget(p.outline, 1);
    row->addLayout(outlineColumn, 0);

    // The search bar over the same editor, its matches marked there.
    p.find = new ZorvFindReplacePanel(p.editor->findReplaceController(), true, [] {}, theme);
    auto *editorColumn = new QVBoxLayout;
    editorColumn->setSpacing(4);
    editorColumn->addWidget(caption(QStringLiteral("查找“设计”：当前一处与计数")));
    editorColumn->addWidget(p.find);
    editorColumn->addWidget(p.editorView, 1);
    row->addLayout(editorColumn, 1);

    const DocumentPtr &document = controller.document();
    const auto indexOf = [&document](const QString &id) { return document->indexOfBlockId(id).value_or(0); };
    // "p14" is the text under heading "h14", at block 2 × 14 + 1 = 29. The index is looked up
    // rather than written out, so it holds when the table grows.
    controller.setSelection(DocumentSelection::collapsed(DocumentPosition::text(QStringLiteral("p14"), indexOf("p14"), 3)));
    // The word is in the text line of every section and in some titles, so there are many matches
    // to count and mark.
    p.find->controller()->setQuery(QStringLiteral("设计"), false);
    // The loop below searches the tree's items, so the tree is brought up to date with the
    // document and the caret first.
    p.outline->rebuild();
    for (const OutlineItem &item : p.outline->tree()->items())
        if (item.blockId == u"h7") // "2.1 离线可用" and the four levels under it
            p.outline->tree()->toggleTreeCollapse(item);

    // The link's hover card, the dialog, the slash menus and the touch toolbars.
    auto *side = new QVBoxLayout;
    side->setSpacing(4);
    // The link sample has an editor of its own, because showDesktopExtras moves the selection to
    // measure the link. In the main editor that would take the caret away from the heading to be
    // marked as active.
    p.hoverEditor = ZorvEditorBootstrap::create({});
    p.hoverEditor->controller().replaceDocument(RichTextDocument::create(
        1, BlockVector({panelsGalleryParagraph(QStringLiteral("l0"),
                                               panelsGalleryLinkRuns(QStringLiteral("请先阅读 "), QStringLiteral("帮助中心的入门指南"),
                                                                     QStringLiteral(" 再开始。")))})));
    // Room above the link for the card.
    options.padding = QMarginsF(16, 60, 16, 8);
    // Apart from the padding, these are still the main editor's options, with the same theme and
    // text colour.
    p.hoverView = p.hoverEditor->buildEditor(options);
    // Of the 104, the padding takes 60 above and 8 below, which leaves 36 for the line with the
    // link.
    p.hoverView->setFixedHeight(104);
    side->addWidget(caption(QStringLiteral("链接悬停卡片")));
    side->addWidget(p.hoverView);

    side->addSpacing(6);
    side->addWidget(caption(QStringLiteral("链接对话框（可移除）")));
    p.dialog = new ZorvLinkEditDialog(kPanelsLinkUrl, true, theme);
    // The size is settled before the holder copies it; otherwise the holder would be fixed to
    // whatever size the dialog had until then.
    p.dialog->adjustSize();
    auto *dialogHolder = panelsGalleryHolder(p.dialog->size());
    // The one-argument setParent clears the window flags, so the dialog sits inside the page as a
    // plain child instead of opening as a window.
    p.dialog->setParent(dialogHolder);
    p.dialog->move(0, 0);
    side->addWidget(dialogHolder);

    side->addSpacing(6);
    side->addWidget(caption(QStringLiteral("斜杠菜单：命令列表与无结果")));
    // Both menu controllers share this one registry of commands.
    const auto registry = std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults());
    p.slashItemsEditor = panelsGallerySlashEditor(QStringLiteral("/"));
    p.slashItems = std::make_unique<SlashMenuController>(*p.slashItemsEditor, registry);
    // The "/" was typed before this controller existed, so it is told to read the editor now. The
    // highlight is moved after that, when there is a list to move in.
    p.slashItems->refresh();
    p.slashItems->moveHighlight(2);
    // A query that no command answers, so that the second menu shows its empty state.
    p.slashEmptyEditor = panelsGallerySlashEditor(QStringLiteral("/不存在的命令"));
    p.slashEmpty = std::make_unique<SlashMenuController>(*p.slashEmptyEditor, registry);
    p.slashEmpty->refresh();
    auto *slashRow = new QHBoxLayout;
    slashRow->setSpacing(10);
    // One size serves the holders and the limits given to the overlays; changing it for one alone
    // would let the menu and its reserved space disagree.
    const QSize slashSize(196, 236);
    auto *itemsHolder = panelsGalleryHolder(slashSize);
    p.slashItemsOverlay = new ZorvSlashMenuOverlay(p.slashItems.get(), 184, slashSize.width(), slashSize.height(), theme,
                                                   itemsHolder);
    auto *emptyHolder = panelsGalleryHolder(slashSize);
    p.slashEmptyOverlay = new ZorvSlashMenuOverlay(p.slashEmpty.get(), 184, slashSize.width(), slashSize.height(), theme,
                                                   emptyHolder);
    slashRow->addWidget(itemsHolder);
    slashRow->addWidget(emptyHolder);
    slashRow->addStretch(1);
    side->addLayout(slashRow);

    side->addSpacing(6);
    side->addWidget(caption(QStringLiteral("触屏工具栏：选区与光标（只读时粘贴不可用）")));
    // With false the caret toolbar may not edit although pasting is still allowed, which is the
    // read-only case named in the caption. The selection toolbar is the same either way.
    addToolbars(side, theme, false);
    side->addStretch(1);
    // A layout cannot be given a fixed width, so the column is put in a widget that can. setLayout
    // also makes that widget the parent of everything added to the column so far.
    auto *sideHost = new QWidget;
    sideHost->setFixedWidth(410);
    sideHost->setLayout(side);
    side->setContentsMargins(0, 0, 0, 0);
    row->addWidget(sideHost, 0);
}

// The selection toolbar and, below it, the caret toolbar (paste off when not editable).
void RichTextPanelsGallery::addToolbars(QVBoxLayout *column, const EditorTheme &theme, bool editable) {
    Parts &p = *_parts;
    p.selectionToolbar = new ZorvMobileSelectionToolbar({.canEdit = true, .canPaste = true, .canSearch = true}, theme);
    p.caretToolbar = new ZorvMobileCaretToolbar({.canEdit = editable, .canPaste = true}, theme);
    // The toolbars are of two classes, and the braced list needs one element type, hence the
    // casts.
    for (QWidget *toolbar : {static_cast<QWidget *>(p.selectionToolbar), static_cast<QWidget *>(p.caretToolbar)}) {
        auto *line = new QHBoxLayout;
        line->addWidget(toolbar);
        // The stretch takes up the rest of the line, so the toolbar keeps its own width at the
        // left.
        line->addStretch(1);
        column->addLayout(line);
    }
}

// Stacks the find bar, the editor, the toolbars, a slash menu and an empty strip for the link
// sheet. It runs before the window is made phone-sized, so whatever depends on that size is
// finished in showMobileExtras.
void RichTextPanelsGallery::buildMobile(const EditorTheme &theme) {
    Parts &p = *_parts;
    ZorvEditorConfiguration configuration;
    configuration.enableFindReplace = true;
    p.editor = ZorvEditorBootstrap::create(std::move(configuration));
    ZorvRichTextController &controller = p.editor->controller();
    controller.replaceDocument(RichTextDocument::create(1, BlockVector(panelsGalleryPhoneDocument())));
    ZorvEditorBuildOptions options;
    options.padding = QMarginsF(16, 8, 16, 8);
    options.theme = theme;
    options.textColor = theme.onSurface;
    p.editorView = p.editor->buildEditor(options);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 0);
    column->setSpacing(4);
    column->addWidget(caption(QStringLiteral("手机查找栏（单行）")));
    p.find = new ZorvFindReplacePanel(p.editor->findReplaceController(), false, [] {}, theme);
    column->addWidget(p.find);
    column->addWidget(p.editorView, 1);
    // Selects the first six characters of "m2", "选中一段正文". showMobileExtras saves this selection
    // and puts it back after measuring the link.
    controller.setSelection(DocumentSelection{DocumentPosition::text(QStringLiteral("m2"), 2, 0),
                                              DocumentPosition::text(QStringLiteral("m2"), 2, 6)});
    // The word occurs once each in "m0", "m2" and "m3".
    p.find->controller()->setQuery(QStringLiteral("正文"), false);

    column->addWidget(caption(QStringLiteral("触屏工具栏：选区与光标")));
    addToolbars(column, theme, true);

    column->addWidget(caption(QStringLiteral("斜杠菜单（触屏尺寸）")));
    const auto registry = std::make_shared<SlashMenuRegistry>(SlashMenuRegistry::defaults());
    p.slashItemsEditor = panelsGallerySlashEditor(QStringLiteral("/图"));
    p.slashItems = std::make_unique<SlashMenuController>(*p.slashItemsEditor, registry);
    p.slashItems->refresh();
    const QSize slashSize(300, 200);
    auto *holder = panelsGalleryHolder(slashSize);
    // Made while the window still has its old size, so showMobileExtras rebuilds it after the
    // resize.
    p.slashItemsOverlay = new ZorvSlashMenuOverlay(p.slashItems.get(), 184, slashSize.width(), slashSize.height(), theme,
                                                   holder);
    column->addWidget(holder);

    // The link sheet stands in the space left at the bottom, as it stands over a phone's page.
    p.sheet = new ZorvLinkEditSheet(kPanelsLinkUrl, true, theme, this);
    // The sheet is a child of the page but not part of its layout. This empty widget, as high as
    // the sheet, keeps the column from laying other content where the sheet will stand.
    p.sheetSpace = new QWidget;
    p.sheetSpace->setFixedHeight(p.sheet->sizeHint().height());
    column->addWidget(p.sheetSpace);
}

// Order matters throughout: first the touch menu, then the views, then the menu controllers, then
// the bootstraps, and last the settings that reach beyond the page.
RichTextPanelsGallery::~RichTextPanelsGallery() {
    Parts &p = *_parts;
    // The touch menu lives in the window's overlay: dismissed as Escape would.
    if (p.touchMenu && window())
        for (QWidget *barrier : window()->findChildren<QWidget *>(QStringLiteral("zorv-richtext-overlay-route"),
                                                                   Qt::FindDirectChildrenOnly)) {
            // findChildren hands back a list of its own, so the loop can go on while a barrier is
            // closing. sendEvent handles the key before it returns, so the menu has had its Escape
            // before the views below are deleted.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(barrier, &escape);
        }
    // The views go before the controllers they show.
    delete p.outline;
    // Deleting a null pointer does nothing, so these lines serve both layouts. A deleted widget
    // also leaves its parent's list of children, so QWidget's destructor does not meet it again.
    delete p.find;
    delete p.editorView;
    // The hover card is a child of this view's viewport and goes with it.
    delete p.hoverView;
    delete p.slashItemsOverlay;
    delete p.slashEmptyOverlay;
    // The overlays were given plain pointers to these controllers, so the reset has to follow
    // their deletion.
    p.slashItems.reset();
    p.slashEmpty.reset();
    if (p.editor)
        p.editor->dispose();
    // Null on the phone page, which builds no hover editor.
    if (p.hoverEditor)
        p.hoverEditor->dispose();
    ZorvRichTextEditor::setCaretBlinkEnabled(true);
    // Set by the phone page alone, when it is first shown. While the application is closing down
    // the window is left as it is.
    if (_resizedWindow && !QCoreApplication::closingDown())
        _resizedWindow->resize(_savedWindowSize);
    _brightness.reset();
}

void RichTextPanelsGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A set _resizedWindow also means that the size has been saved. Without this test a second
    // show event would save the phone size as the original one, and the destructor would restore
    // that.
    if (_mobile && !_resizedWindow) {
        // The phone's token set follows the window's size.
        _resizedWindow = window();
        _savedWindowSize = window()->size();
        window()->resize(phoneWindowSize);
    }
    // The wait gives the layout time to settle, after the resize too, because the extras read
    // caret rectangles and the page's size.
    screenshotLater(std::chrono::milliseconds(300), this, [this] {
        if (_mobile)
            showMobileExtras();
        else
            showDesktopExtras();
    });
}

void RichTextPanelsGallery::showDesktopExtras() {
    Parts &p = *_parts;
    ZorvRichTextController &controller = p.hoverEditor->controller();
    // Offsets 5 to 14 of block 0 are the link's label.
    const std::optional<QRectF> anchor = panelsGalleryRangeRect(p.hoverView, controller, QStringLiteral("l0"), 0, 5, 14);
    // Measuring left the caret at offset 14; clearing the selection takes it away before the card
    // is shown.
    controller.setSelection(std::nullopt);
    if (anchor) {
        ZorvLinkHoverOverlay::Options options;
        // The rectangle is in the viewport's coordinates, and the viewport is also the card's
        // parent and gives its container width, so no mapping is needed.
        options.anchor = *anchor;
        options.containerWidth = p.hoverView->viewport()->width();
        options.url = kPanelsLinkUrl;
        options.onEdit = [] {};
        options.onOpen = [] {};
        p.hoverCard = new ZorvLinkHoverOverlay(std::move(options), p.theme,
                                               p.hoverView->viewport());
        p.hoverCard->show();
    }
    const ZorvOutlineTree *tree = p.outline->tree();
    const ZorvFindReplaceController *find = p.find->controller();
    // Each arg call fills the lowest marker still open, so the calls must keep the order of the
    // numbers. The branch folded under "h7" holds five headings, "h8" to "h12", which is the gap
    // to expect between items and rows.
    LogUtil::print(QStringLiteral("[RichTextPanelsGallery] outline items %1 rows %2 folded %3 active %4 find %5 "
                                  "slash tiles %6 empty %7 hover card %8 dialog %9 toolbars %10")
                       .arg(tree->items().size())
                       .arg(tree->visibleItems().size())
                       .arg(tree->treeCollapsedIds().size())
                       .arg(tree->activeBlockId().value_or(QStringLiteral("none")))
                       .arg(find ? find->matchCount() : 0)
                       .arg(p.slashItemsOverlay->tiles().size())
                       .arg(p.slashEmptyOverlay->emptyState() ? 1 : 0)
                       .arg(p.hoverCard && p.hoverCard->isVisible() ? 1 : 0)
                       .arg(p.dialog->isVisible() ? 1 : 0)
                       .arg(int(p.selectionToolbar->isVisible()) + int(p.caretToolbar->isVisible())));
}

void RichTextPanelsGallery::showMobileExtras() {
    Parts &p = *_parts;
    // The slash menu picks its touch tiles by the window, which is phone-sized now.
    p.slashItemsOverlay->rebuild();
    // size() is the page's size after the resize, which was not known when the sheet was built.
    p.sheet->placeIn(size());
    p.sheet->show();
    // sheetSpace joined the page after the sheet and would otherwise be stacked above it.
    p.sheet->raise();
    // The touch menu of the link, as a long press on it opens it.
    ZorvRichTextController &controller = p.editor->controller();
    // A copy, taken before the measuring below moves the caret; putting it back keeps the
    // selection in "m2" on show.
    const std::optional<DocumentSelection> selection = controller.selection();
    // Offsets 3 to 7 of block 1 are the link's label.
    const std::optional<QRectF> link = panelsGalleryRangeRect(p.editorView, controller, QStringLiteral("m1"), 1, 3, 7);
    controller.setSelection(selection);
    if (link) {
        // At the centre of the link, where a long press opens it.
        const QPoint at = p.editorView->viewport()->mapToGlobal(link->center().toPoint());
        // The point was mapped to global coordinates above. The returned value is kept so that the
        // destructor knows a menu was opened.
        p.touchMenu = showZorvLinkTouchContextMenu(p.editorView, at, kPanelsLinkUrl, {}, p.theme);
    }
    // The window's size is logged with the counts, which shows whether the phone size was in force
    // when they were taken.
    LogUtil::print(QStringLiteral("[RichTextPanelsGallery] phone window %1x%2 find mobile %3 find %4 slash tiles %5 "
                                  "sheet %6 touch menu %7 toolbars %8")
                       .arg(window()->width())
                       .arg(window()->height())
                       .arg(p.find->isMobileLayout() ? 1 : 0)
                       .arg(p.find->controller() ? p.find->controller()->matchCount() : 0)
                       .arg(p.slashItemsOverlay->tiles().size())
                       .arg(p.sheet->isVisible() ? 1 : 0)
                       .arg(p.touchMenu ? 1 : 0)
                       .arg(int(p.selectionToolbar->isVisible()) + int(p.caretToolbar->isVisible())));
}

} // namespace zorv
