/*
 * Builds a debug page with a real editor over a fixed sample note, then runs one scene on it,
 * found by the variant's name. The variants table feeds both the routes and the lookup in the
 * constructor, so a new entry gets its pages and its scene together. The constructor prepares
 * theme, document and caret; the scene waits for showEvent, because it needs rows that are laid
 * out. Scenes address blocks by the ids made in interactionNote, such as "p1" and "l2a", so the
 * two must change together. The destructor turns caret blinking back on and drops the brightness
 * override.
 */
#include "debug/richtext_interaction_gallery.h"
#include "moc_richtext_interaction_gallery.cpp"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "kit/theme/debug_brightness.h"
#include "debug/richtext_gallery_theme.h"
#include "debug/richtext_overlay_scenes.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/block_chrome_debug.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/log_util.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

namespace {

using richtext::BlockAttributes;
using richtext::BlockPtr;
using richtext::BlockType;
using richtext::InlineList;
using richtext::TextBlockNode;
using richtext::TextRun;

BlockPtr interactionText(const QString &id, BlockType type, const QString &text, std::optional<int> level = {}) {
    BlockAttributes attributes;
    attributes.level = level;
    // Other block types leave the list type unset, as the level stays unset unless the caller
    // gives one.
    if (type == BlockType::listItem)
        attributes.listType = QStringLiteral("bullet");
    return TextBlockNode::create(id, type, InlineList({TextRun::create(text)}), attributes);
}

// A long note in Chinese: headings, paragraphs, lists and a quote, repeated in sections.
std::vector<BlockPtr> interactionNote() {
    std::vector<BlockPtr> blocks;
    blocks.push_back(interactionText(QStringLiteral("title"), BlockType::heading, QStringLiteral("季度复盘笔记"), 1));
    // Section 2 gives "h2", "p2", "l2a", "l2b" and "q2". The title is block 0 and each section
    // adds five blocks, so "p1" is block 2, the index the constructor's caret relies on.
    for (int section = 1; section <= 6; ++section) {
        const QString s = QString::number(section);
        blocks.push_back(interactionText(QStringLiteral("h") + s, BlockType::heading,
                                         QStringLiteral("第%1部分：目标与进展").arg(section), 2));
        blocks.push_back(interactionText(
            QStringLiteral("p") + s, BlockType::paragraph,
            QStringLiteral("本季度我们完成了同步引擎的重写，离线编辑在弱网环境下也能稳定保存。"
                           "接下来要把图片粘贴和拖放做得更顺手，并减少大文档滚动时的卡顿。")));
        blocks.push_back(interactionText(QStringLiteral("l") + s + QStringLiteral("a"), BlockType::listItem,
                                         QStringLiteral("整理用户反馈并排好优先级")));
        blocks.push_back(interactionText(QStringLiteral("l") + s + QStringLiteral("b"), BlockType::listItem,
                                         QStringLiteral("为快捷键和拖放补上自动化测试")));
        blocks.push_back(interactionText(QStringLiteral("q") + s, BlockType::quote,
                                         QStringLiteral("先让常用的操作稳定，再去打磨细节。")));
    }
    return blocks;
}

} // namespace

const std::vector<RichTextInteractionGallery::Variant> &RichTextInteractionGallery::variants() {
    // Built on the first call and kept for the process, so the returned reference stays valid.
    static const std::vector<Variant> list{
        {QStringLiteral("drop"),
         [](richtext::ZorvRichTextEditor &editor) { editor.setExternalImageDropHighlight(true); }},
        {QStringLiteral("block-menu"),
         [](richtext::ZorvRichTextEditor &editor) { richtext::showBlockMenuForDebug(editor, QStringLiteral("p2")); }},
        // The list item of section 2 held over the lower half of section 1's paragraph.
        {QStringLiteral("drag"),
         [](richtext::ZorvRichTextEditor &editor) {
             richtext::showBlockDragForDebug(editor, QStringLiteral("l2a"), QStringLiteral("p1"), 0.75);
         }},
        {QStringLiteral("context-menu"), showEditorContextMenuScene},
        {QStringLiteral("slash"), showSlashMenuNearBottomScene},
        {QStringLiteral("link"), showLinkHoverScene},
        {QStringLiteral("formula"), showFormulaEditorScene},
    };
    return list;
}

// The layout makes the view a child of the gallery, but the bootstrap built it and must outlast
// it, so the destructor deletes the view by hand.
struct RichTextInteractionGallery::State {
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap;
    richtext::ZorvRichTextEditor *view = nullptr;
    Scene scene;
    QString variant;
};

void RichTextInteractionGallery::registerRoutes() {
    for (const Variant &variant : variants()) {
        // For "drop" this registers "/debug/richtext-editor/drop" and the same path with
        // "/:brightness" after it. The first builder leaves the brightness empty, the second
        // passes the path parameter on.
        const QString route = QStringLiteral("/debug/richtext-editor/") + variant.name;
        const QString name = variant.name;
        RouteTable::addExtraRoute(route);
        RouteTable::addExtraRoute(route + QStringLiteral("/:brightness"));
        Routes::setBuilder(route, [name](QWidget *, const RouteState &) -> QWidget * {
            return new RichTextInteractionGallery(name);
        });
        Routes::setBuilder(route + QStringLiteral("/:brightness"), [name](QWidget *, const RouteState &state) -> QWidget * {
            return new RichTextInteractionGallery(name, state.pathParameters.value(QStringLiteral("brightness")));
        });
    }
}

RichTextInteractionGallery::RichTextInteractionGallery(const QString &variant, const QString &brightness,
                                                       QWidget *parent)
    : QWidget(parent), _state(std::make_unique<State>()) {
    setObjectName(QStringLiteral("RichTextInteractionGallery"));
    richtext::ZorvRichTextEditor::setCaretBlinkEnabled(false);
    // Shown, not stored: the setting comes back when the page goes.
    _brightness = std::make_unique<DebugBrightness>(brightness);
    // Built after the brightness object above, so that the theme is read with the page's
    // brightness in place.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const richtext::EditorTheme editorTheme = richTextGalleryEditorTheme(app);

    State &s = *_state;
    s.variant = variant;
    // A name that matches no entry leaves the scene empty; showEvent tests for that and then shows
    // the plain note.
    for (const Variant &candidate : variants())
        if (candidate.name == variant)
            s.scene = candidate.scene;
    richtext::ZorvEditorConfiguration configuration;
    configuration.externalImagesEnabled = true;
    configuration.enableOutline = true; // as in the note editor: headings collapse
    s.bootstrap = richtext::ZorvEditorBootstrap::create(std::move(configuration));
    s.bootstrap->controller().replaceDocument(
        richtext::RichTextDocument::create(1, richtext::BlockVector(interactionNote())));
    richtext::ZorvEditorBuildOptions options;
    options.padding = QMarginsF(24, 16, 24, 16);
    options.theme = editorTheme;
    options.textColor = editorTheme.onSurface;
    s.view = s.bootstrap->buildEditor(options);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(4);
    auto *caption = new QLabel(QStringLiteral("编辑器交互：%1").arg(variant));
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, app.scheme.onSurfaceVariant.toQColor());
    caption->setPalette(palette);
    layout->addWidget(caption);
    layout->addWidget(s.view, 1);
    // Block 2 is "p1", after the title and "h1". The caret starts twelve characters into it, and a
    // scene that needs another selection sets its own.
    s.bootstrap->controller().setSelection(richtext::DocumentSelection::collapsed(
        richtext::DocumentPosition::text(QStringLiteral("p1"), 2, 12)));
}

// The view goes first, while the bootstrap it was built from is still whole. Left to QWidget's
// destructor, it would be deleted after _state and the bootstrap inside it were gone.
RichTextInteractionGallery::~RichTextInteractionGallery() {
    delete _state->view;
    _state->bootstrap->dispose();
    richtext::ZorvRichTextEditor::setCaretBlinkEnabled(true);
    _brightness.reset();
}

void RichTextInteractionGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    window()->activateWindow();
    _state->view->setFocus(Qt::OtherFocusReason);
    // The delay leaves time for the window to be laid out. Frames are flushed before the scene
    // runs, since scenes look up rows and caret rectangles that must match the current layout.
    screenshotLater(std::chrono::milliseconds(150), this, [this] {
        _state->view->flushFrames();
        if (_state->scene)
            _state->scene(*_state->view);
        LogUtil::print(QStringLiteral("[RichTextInteractionGallery] %1 shown, rows %2")
                           .arg(_state->variant)
                           .arg(_state->view->builtRows().size()));
    });
}

} // namespace zorv
