/*
 * Lays out three rich text editors and a video preview page side by side, each filled with fixed
 * content. The constructor builds the table editor, hands the rest to addMediaSection() and leaves
 * a selection in the table and on one picture. After the page is shown, showEvent() opens a menu
 * on each of the two selection toolbars with a delay. Block ids decide what the media resolver
 * returns, so they act as switches between a picture, no render node and an error. Sections keeps
 * the bootstraps and views together, and the destructor takes them down in a fixed order.
 */
#include "debug/richtext_blocks_gallery.h"
#include "moc_richtext_blocks_gallery.cpp"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "kit/theme/debug_brightness.h"
#include "debug/richtext_gallery_theme.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/block_render_node.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_richtext/widgets/zorv_rich_text_media_resolver.h"
#include "zorvline_shared/log_util.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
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

BlockPtr blocksGalleryParagraph(const QString &id, const QString &text) {
    return TextBlockNode::paragraph(id, InlineList({TextRun::create(text)}));
}

// The text goes into one paragraph whose id is the cell id plus "-p", such as a0-p. A merged cell
// takes two calls: a0 with columnSpan 2, then a1 with covered set, which keeps three cells in the
// row. background is 64 bits wide because a value such as 0xFFFFF3CD does not fit in a signed
// 32-bit int.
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

// A drawn landscape standing in for a loaded picture.
class MediaGalleryPictureNode final : public BlockRenderNode {
public:
    // Stores the size that paint() reads, so layout has to run first. The 2:1 shape agrees with
    // showHeight in mediaGalleryImage(): a width of 180 gives a height of 90.
    double layout(double width) override {
        box()->setSize(QSizeF(width, width / 2));
        return width / 2;
    }
    void paint(QPainter &painter, const QRectF &) const override {
        const QRectF r(QPointF(), box()->size());
        // The painter belongs to the caller, so its pen, brush and render hint are put back at the
        // end. Later shapes cover earlier ones, which fixes the order: sky, sun, far hill, near
        // hill.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(r.topLeft(), r.bottomLeft());
        sky.setColorAt(0, QColor(0x5B, 0x9B, 0xD5));
        sky.setColorAt(1, QColor(0xF6, 0xD3, 0x9A));
        painter.fillRect(r, sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0xE0, 0x82));
        // Both radii come from the height, which keeps the sun round at any width. At 180 by 90
        // the centre is (129.6, 31.5) and the radius 10.8.
        painter.drawEllipse(QPointF(r.width() * 0.72, r.height() * 0.35), r.height() * 0.12, r.height() * 0.12);
        QPainterPath far;
        far.moveTo(0, r.height() * 0.75);
        far.cubicTo(r.width() * 0.25, r.height() * 0.45, r.width() * 0.45, r.height() * 0.8, r.width(), r.height() * 0.55);
        far.lineTo(r.width(), r.height());
        far.lineTo(0, r.height());
        painter.fillPath(far, QColor(0x4E, 0x8C, 0x6A));
        QPainterPath near;
        near.moveTo(0, r.height() * 0.9);
        near.cubicTo(r.width() * 0.4, r.height() * 0.7, r.width() * 0.7, r.height() * 0.95, r.width(), r.height() * 0.8);
        near.lineTo(r.width(), r.height());
        near.lineTo(0, r.height());
        painter.fillPath(near, QColor(0x2F, 0x6B, 0x4F));
        painter.restore();
    }
};

// Pictures for "pic" images, nothing for "empty", a failure for "broken" and "fail" blocks.
class MediaGalleryResolver final : public ZorvRichTextMediaResolver {
public:
    // Decides by the prefix of the block id. The failing prefixes throw, pic-selected and
    // pic-plain get the drawing, and the other ids, such as empty-image or cover-video, get null.
    // Renaming a block therefore changes what it shows.
    std::unique_ptr<BlockRenderNode> resolve(const EditorViewContext &, const BlockNode &block,
                                             ZorvRichTextVideoMediaResolveEntry) override {
        if (block.id().startsWith(u"broken") || block.id().startsWith(u"fail"))
            throw std::runtime_error("the gallery's media is missing on purpose");
        if (block.id().startsWith(u"pic"))
            return std::make_unique<MediaGalleryPictureNode>();
        return nullptr;
    }
};

BlockPtr mediaGalleryParagraph(const QString &id, const QString &text) {
    return TextBlockNode::paragraph(id, InlineList({TextRun::create(text)}));
}

// The id serves as both block id and asset id. The natural size of 1600 by 800 and the shown size
// have the same 2:1 ratio, so a change to one has to be made to the other and to
// MediaGalleryPictureNode.
BlockPtr mediaGalleryImage(const QString &id, double showWidth, const QString &alt, std::optional<QString> alignment = {}) {
    ImageBlockFields fields;
    fields.assetId = id;
    fields.width = 1600;
    fields.height = 800;
    fields.showWidth = showWidth;
    fields.showHeight = showWidth / 2;
    fields.altText = alt;
    BlockAttributes attributes;
    attributes.alignment = std::move(alignment);
    return ImageBlockNode::create(id, fields, attributes);
}

// The concrete node type lets the result go into a block list as well as straight to
// createVideoPreviewPage(). showWidth is a double, so 280 gives a height of 157.5 without
// truncation.
std::shared_ptr<const VideoBlockNode> mediaGalleryVideo(const QString &id, const QString &title, double showWidth) {
    VideoBlockFields fields;
    fields.playbackUrl = QStringLiteral("https://media.example/videos/%1.mp4").arg(id);
    // Not an http address: the cover card shows its gradient without fetching anything.
    fields.coverUrl = QStringLiteral("file:///covers/%1.jpg").arg(id);
    fields.title = title;
    fields.showWidth = showWidth;
    fields.showHeight = showWidth * 9 / 16;
    return VideoBlockNode::create(id, fields);
}

// The ids pick the cases: two pictures, one image without media and one failure. addMediaSection()
// finds pic-selected by its id, so blocks may be added before it, but the id has to stay.
std::vector<BlockPtr> mediaGalleryImages() {
    std::vector<BlockPtr> blocks;
    blocks.push_back(mediaGalleryParagraph(QStringLiteral("m0"), QStringLiteral("选中的图片：浮动工具栏与更多菜单")));
    blocks.push_back(mediaGalleryImage(QStringLiteral("pic-selected"), 180, QStringLiteral("湖边的山"), QStringLiteral("left")));
    blocks.push_back(mediaGalleryParagraph(QStringLiteral("m1"), QStringLiteral("图片与两种占位")));
    blocks.push_back(mediaGalleryImage(QStringLiteral("pic-plain"), 120, QStringLiteral("山与太阳"), QStringLiteral("left")));
    blocks.push_back(mediaGalleryImage(QStringLiteral("empty-image"), 120, {}, QStringLiteral("left")));
    blocks.push_back(mediaGalleryImage(QStringLiteral("broken-image"), 120, {}, QStringLiteral("left")));
    return blocks;
}

std::vector<BlockPtr> mediaGalleryVideos() {
    std::vector<BlockPtr> blocks;
    blocks.push_back(mediaGalleryVideo(QStringLiteral("cover-video"), QStringLiteral("产品演示"), 280));
    blocks.push_back(mediaGalleryVideo(QStringLiteral("fail-video"), QStringLiteral("坏掉的视频"), 280));
    return blocks;
}

} // namespace

// Members are destroyed in reverse order, so the resolver reference held here outlasts the two
// media bootstraps configured with it. The view pointers are plain ones, which the destructor of
// the gallery deletes by hand.
struct RichTextBlocksGallery::Sections {
    std::unique_ptr<ZorvEditorBootstrap> table;
    ZorvRichTextEditor *tableView = nullptr;
    // media
    std::shared_ptr<MediaGalleryResolver> resolver = std::make_shared<MediaGalleryResolver>();
    std::unique_ptr<ZorvEditorBootstrap> media;
    std::unique_ptr<ZorvEditorBootstrap> videos;
    ZorvRichTextEditor *mediaView = nullptr;
    ZorvRichTextEditor *videoView = nullptr;
    QWidget *previewPage = nullptr;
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
    // Shown, not stored: the setting comes back when the page goes.
    _brightness = std::make_unique<DebugBrightness>(brightness);
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const EditorTheme editorTheme = richTextGalleryEditorTheme(app);
    ZorvEditorBuildOptions options;
    options.padding = QMarginsF(24, 16, 24, 16);
    options.theme = editorTheme;
    options.textColor = editorTheme.onSurface;
    // Captures app by reference, so it may be used only while this constructor runs;
    // addMediaSection() calls it at once and does not keep it.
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
    // The table has to stay second in this list: the selection made at the end of the constructor
    // names it by index 1 as well as by id. Rows and columns there count from zero too, so row 1,
    // column 0 is the merged cell and row 2, column 1 the one with 李雷.
    s.table->controller().replaceDocument(RichTextDocument::create(
        1, BlockVector({blocksGalleryParagraph(QStringLiteral("intro"), QStringLiteral("表格：条纹、表头、合并与中文单元格")),
                        blocksGalleryTable(),
                        blocksGalleryParagraph(QStringLiteral("after"), QStringLiteral("表格之后的段落。"))})));
    s.tableView = s.table->buildEditor(options);
    auto *tableColumn = new QVBoxLayout;
    tableColumn->setSpacing(4);
    tableColumn->addWidget(caption(QStringLiteral("多个单元格的选区、表格工具栏与打开的菜单")));
    tableColumn->addWidget(s.tableView, 1);
    // Widgets in a parentless layout get their parent when it joins row, so from here the gallery
    // owns the editor and its caption. Stretch 4 here against 3 for the pictures divides the width
    // that the right column, with stretch 0, leaves over.
    row->addLayout(tableColumn, 4);
    addMediaSection(row, editorTheme, caption);
    // From the middle of the merged cell to the middle of the third row's second cell.
    s.table->controller().setSelection(DocumentSelection{
        DocumentPosition::tableCell(QStringLiteral("table"), 1, 1, 0, 3),
        DocumentPosition::tableCell(QStringLiteral("table"), 1, 2, 1, 1)});
}

void RichTextBlocksGallery::addMediaSection(QHBoxLayout *row, const EditorTheme &theme,
                                            const std::function<QLabel *(const QString &)> &caption) {
    Sections &s = *_sections;
    // Each call gives a bootstrap with its own controller and document, while both share one
    // resolver. The action handler ignores every intent.
    const auto bootstrap = [&s] {
        ZorvEditorConfiguration configuration;
        configuration.mediaResolver = s.resolver;
        configuration.mediaResourceActionHandler = [](const MediaResourceActionIntent &) {};
        return ZorvEditorBootstrap::create(std::move(configuration));
    };
    s.media = bootstrap();
    s.media->controller().replaceDocument(RichTextDocument::create(1, BlockVector(mediaGalleryImages())));
    s.videos = bootstrap();
    s.videos->controller().replaceDocument(RichTextDocument::create(1, BlockVector(mediaGalleryVideos())));
    ZorvEditorBuildOptions options;
    options.padding = QMarginsF(24, 48, 24, 16);
    options.theme = theme;
    options.textColor = theme.onSurface;
    s.mediaView = s.media->buildEditor(options);
    options.padding = QMarginsF(12, 4, 12, 4);
    s.videoView = s.videos->buildEditor(options);
    s.videoView->setFixedWidth(360);
    // Read after replaceDocument(), so the index belongs to the document on show: the caption
    // paragraph is 0 and pic-selected is 1. If the id were not found, value_or(0) would fall back
    // to index 0.
    const DocumentPtr &document = s.media->controller().document();
    const QString selected = QStringLiteral("pic-selected");
    s.media->controller().setSelection(DocumentSelection::collapsed(
        DocumentPosition::object(selected, document->indexOfBlockId(selected).value_or(0), 0)));

    auto *left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(caption(QStringLiteral("图片与视频")));
    left->addWidget(s.mediaView, 1);
    auto *right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(caption(QStringLiteral("全屏视频预览（缩小在框内）")));
    s.previewPage = ZorvRichTextEditor::createVideoPreviewPage(
        mediaGalleryVideo(QStringLiteral("cover-video"), QStringLiteral("产品演示"), 320), theme, nullptr);
    // This is 16:9 at the width of the column: 360 * 9 / 16 is 202.5, rounded up to 203.
    s.previewPage->setFixedSize(360, 203);
    right->addWidget(s.previewPage);
    right->addSpacing(8);
    right->addWidget(caption(QStringLiteral("视频封面与加载失败")));
    right->addWidget(s.videoView, 1);
    row->addLayout(left, 3);
    row->addLayout(right, 0);
}

// Deleting a child widget takes it off its parent, so QWidget does not delete the editors a second
// time. The table bootstrap is disposed without a test because the constructor always creates it
// and uses it at once; the media ones are tested first. The Sections object itself goes after this
// body has run.
RichTextBlocksGallery::~RichTextBlocksGallery() {
    // The views go before the controllers they show.
    delete _sections->tableView;
    _sections->table->dispose();
    delete _sections->previewPage;
    delete _sections->mediaView;
    delete _sections->videoView;
    if (_sections->media)
        _sections->media->dispose();
    if (_sections->videos)
        _sections->videos->dispose();
    _brightness.reset();
}

// Both delays start at the show event, so the table step at 300 milliseconds is due before the
// media step at 600, although it is written second. Each further show event schedules both again.
void RichTextBlocksGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Once the selected image's toolbar is up, its more menu opens over the page.
    screenshotLater(std::chrono::milliseconds(600), this, [this] {
        const bool menu = _sections->mediaView && _sections->mediaView->openObjectToolbarMoreMenu();
        LogUtil::print(QStringLiteral("[RichTextBlocksGallery] media rows %1 more menu %2")
                           .arg(_sections->mediaView ? _sections->mediaView->builtRows().size() : 0)
                           .arg(menu ? 1 : 0));
    });
    screenshotLater(std::chrono::milliseconds(300), this, [this] {
        // The table toolbar stands in the window's overlay; its cell style menu is opened as
        // a click would.
        QWidget *toolbar = window()->findChild<QWidget *>(QStringLiteral("table-floating-toolbar"));
        // Stays null when there is no toolbar or no button with this tooltip, and then nothing is
        // clicked. The tooltip text is the sole key to the button, so it has to match the wording
        // the toolbar uses.
        QAbstractButton *menuButton = nullptr;
        if (toolbar)
            for (QAbstractButton *button : toolbar->findChildren<QAbstractButton *>())
                if (button->toolTip() == QStringLiteral("单元格样式"))
                    menuButton = button;
        if (menuButton)
            menuButton->click();
        // The popup is looked up after the click, so the last figure reports whether one exists by
        // then.
        LogUtil::print(QStringLiteral("[RichTextBlocksGallery] table toolbar %1 menu %2")
                           .arg(toolbar && toolbar->isVisible() ? 1 : 0)
                           .arg(window()->findChild<QWidget *>(QStringLiteral("zorv-richtext-popup-menu")) ? 1 : 0));
    });
}

} // namespace zorv
