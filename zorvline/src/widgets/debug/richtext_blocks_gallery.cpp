/*
 * Builds a debug page with one rich text editor holding a sample table, to show merged cells, a
 * selection over several cells and the table toolbar. registerRoutes makes it reachable by a plain
 * route and by one that carries a brightness. The constructor applies the brightness, builds the
 * theme, fills the controller, creates the view and then sets the selection. Once shown, the page
 * tries to open the cell style menu and logs what it found.
 */
#include "widgets/debug/richtext_blocks_gallery.h"

#include "route/route_table.h"
#include "route/routes.h"
#include "theme/app_theme.h"
#include "theme/theme_service.h"
#include "widgets/debug/richtext_gallery_theme.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/log_util.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

using namespace zorv::richtext;

namespace {

BlockPtr blocksGalleryParagraph(const QString &id, const QString &text) {
    return TextBlockNode::paragraph(id, InlineList({TextRun::create(text)}));
}

// The paragraph's id is derived from the cell's, a0 giving a0-p, so distinct cell ids give
// distinct paragraph ids. The background is 64 bits wide; a value such as 0xFFFFF3CD does not fit
// a signed 32-bit int.
TableCellPtr blocksGalleryCell(const QString &id, const QString &text, int columnSpan = 1, bool covered = false,
                               bool header = false, std::optional<qint64> background = std::nullopt) {
    TableCellNode::Fields fields;
    fields.id = id;
    fields.blocks = BlockVector({blocksGalleryParagraph(id + QStringLiteral("-p"), text)});
    fields.columnSpan = columnSpan;
    fields.covered = covered;
    fields.isHeader = header;
    fields.backgroundColor = background;
    return TableCellNode::create(std::move(fields));
}

// A header row, a cell merged over two columns, CJK text that wraps, stripes and one cell
// with its own colour.
BlockPtr blocksGalleryTable() {
    // The covered cell a1 keeps the place under a0's span of 2, so each row still has three cells.
    // The constructor's selection counts rows from 0, so a row added above the merged one would
    // shift it to other cells.
    std::vector<std::vector<TableCellPtr>> rows = {
        {blocksGalleryCell("h0", "项目", 1, false, true), blocksGalleryCell("h1", "负责人", 1, false, true),
         blocksGalleryCell("h2", "进度", 1, false, true)},
        {blocksGalleryCell("a0", "合并的两列：需求评审与排期", 2), blocksGalleryCell("a1", "", 1, true),
         blocksGalleryCell("a2", "80%")},
        {blocksGalleryCell("b0", "界面设计"), blocksGalleryCell("b1", "李雷"), blocksGalleryCell("b2", "完成")},
        {blocksGalleryCell("c0", "接口联调，表格里的长文字会在单元格内换行"), blocksGalleryCell("c1", "韩梅梅"),
         blocksGalleryCell("c2", "进行中", 1, false, false, 0xFFFFF3CD)},
        {blocksGalleryCell("d0", "测试"), blocksGalleryCell("d1", "王芳"), blocksGalleryCell("d2", "未开始")},
    };
    std::vector<TableRow> list;
    for (auto &r : rows)
        list.push_back(TableRow(std::move(r)));
    TableModel model;
    model.rows = SharedList<TableRow>(std::move(list));
    return TableBlockNode::create(QStringLiteral("table"), std::move(model));
}

} // namespace

// The bootstrap is owned here. The view is a plain pointer to a child widget of the page, which
// the destructor deletes by hand.
struct RichTextBlocksGallery::Sections {
    std::unique_ptr<ZorvEditorBootstrap> table;
    ZorvRichTextEditor *tableView = nullptr;
};

void RichTextBlocksGallery::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(brightnessRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new RichTextBlocksGallery(); });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new RichTextBlocksGallery(state.pathParameters.value(QStringLiteral("brightness")));
    });
}

RichTextBlocksGallery::RichTextBlocksGallery(const QString &brightness, QWidget *parent)
    : QWidget(parent), _sections(std::make_unique<Sections>()) {
    setObjectName(QStringLiteral("RichTextBlocksGallery"));
    if (brightness == u"dark" || brightness == u"light") {
        // Shown, not stored: the setting comes back when the page goes.
        ThemeServiceImpl &theme = themeService();
        _savedBrightness = theme.brightness;
        theme.brightness = brightness;
        theme.notifyListeners();
    }
    // Built after the brightness is applied, so that the editor's colours follow it.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const EditorTheme editorTheme = richTextGalleryEditorTheme(app);
    ZorvEditorBuildOptions options;
    options.padding = QMarginsF(24, 16, 24, 16);
    options.theme = editorTheme;
    options.textColor = editorTheme.onSurface;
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

    // ---- the table ----
    Sections &s = *_sections;
    s.table = ZorvEditorBootstrap::create({});
    // The document goes in before the view is built, and the selection is set after both. The
    // selection names the table by the id given in blocksGalleryTable, so the two must match.
    s.table->controller().replaceDocument(RichTextDocument::create(
        1, BlockVector({blocksGalleryParagraph(QStringLiteral("intro"), QStringLiteral("表格：条纹、表头、合并与中文单元格")),
                        blocksGalleryTable(),
                        blocksGalleryParagraph(QStringLiteral("after"), QStringLiteral("表格之后的段落。"))})));
    s.tableView = s.table->buildEditor(options);
    auto *tableColumn = new QVBoxLayout;
    tableColumn->setSpacing(4);
    tableColumn->addWidget(caption(QStringLiteral("多个单元格的选区、表格工具栏与打开的菜单")));
    tableColumn->addWidget(s.tableView, 1);
    // The column had no parent until now; adding it makes the caption and the editor children of
    // the page.
    row->addLayout(tableColumn, 1);
    // From the middle of the merged cell to the middle of the third row's second cell.
    s.table->controller().setSelection(DocumentSelection{
        DocumentPosition::tableCell(QStringLiteral("table"), 1, 1, 0, 3),
        DocumentPosition::tableCell(QStringLiteral("table"), 1, 2, 1, 1)});
}

// Left to ~QWidget, the view would be deleted after _sections and the controller in it. Deleting
// it here also takes it off the page's children, so it is not deleted twice.
RichTextBlocksGallery::~RichTextBlocksGallery() {
    // The views go before the controllers they show.
    delete _sections->tableView;
    _sections->table->dispose();
    if (_savedBrightness) {
        ThemeServiceImpl &theme = themeService();
        theme.brightness = *_savedBrightness;
        theme.notifyListeners();
    }
}

void RichTextBlocksGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // The delay leaves time for the toolbar to appear. With the page as context, the call is
    // dropped if the page goes first. Each show event schedules another run.
    QTimer::singleShot(300, this, [this] {
        // The table toolbar stands in the window's overlay; its cell style menu is opened as
        // a click would.
        QWidget *toolbar = window()->findChild<QWidget *>(QStringLiteral("table-floating-toolbar"));
        // Matched by tooltip, so if that text changes this stays null and nothing is clicked,
        // though the log line is still written.
        QAbstractButton *menuButton = nullptr;
        if (toolbar)
            for (QAbstractButton *button : toolbar->findChildren<QAbstractButton *>())
                if (button->toolTip() == QStringLiteral("单元格样式"))
                    menuButton = button;
        if (menuButton)
            menuButton->click();
        // The toolbar counts when it is visible, the menu as soon as a widget with its name exists
        // in the window. With both there, the line ends in "toolbar 1 menu 1".
        LogUtil::print(QStringLiteral("[RichTextBlocksGallery] table toolbar %1 menu %2")
                           .arg(toolbar && toolbar->isVisible() ? 1 : 0)
                           .arg(window()->findChild<QWidget *>(QStringLiteral("zorv-richtext-popup-menu")) ? 1 : 0));
    });
}

} // namespace zorv
