/*
 * Shows the block editor over a fixed document and drives it into a named state, so that a
 * screenshot catches a menu, a toolbar, a selection or a drag. The constructor splits the scene
 * name from its brightness, picks one of two JSON fixtures and wires document, picture store,
 * controller and view together. The first show event starts a coroutine that waits for the layout,
 * places the caret or selection, opens what the scene needs, waits for it to appear and then logs
 * the result. Several scenes address blocks by index, so the fixtures and the indices have to
 * change together.
 */
#include "debug/block_editor_debug_page.h"
#include "moc_block_editor_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/block/table_block.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/widgets/block/table_views.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/edit_float_tool_card.h"
#include "zorv_editor/widgets/menu_utils.h"
#include "zorv_editor/widgets/popup/formula_widget.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toggle_item.h"
#include "zorv_ui/app_color.h"
#include "zorv_editor/widgets/block/image_views.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorv_editor/widgets/popup/hover_drop_down_menu.h"
#include "zorv_editor/widgets/block_float_views.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDialog>
#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace zorv {

using editor::EditTheme;
using editor::YsEditController;
using editor::ZorvEditWidget;

namespace {

// The caret of the page never blinks, so that every capture shows it.
class BlockEditorDebugStillTimer : public editor::PeriodicTimer {
public:
    void cancel() override {}
};

// The page's pictures: one generated picture for any id, kept in a folder of its own.
class BlockEditorDebugAssets : public editor::ZorvAssetsFileManager {
public:
    // Draws the picture once and saves it as a PNG; getFileInfo() and readFile() then work from
    // that file.
    BlockEditorDebugAssets() {
        QImage image(640, 320, QImage::Format_RGB32);
        QPainter p(&image);
        QLinearGradient ground(0, 0, 640, 320);
        ground.setColorAt(0, QColor(0xFF3F51B5));
        ground.setColorAt(1, QColor(0xFF26A69A));
        p.fillRect(image.rect(), ground);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(48);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("图片 Picture"));
        p.end();
        _path = _dir.filePath(QStringLiteral("debug-picture.png"));
        image.save(_path, "PNG");
    }
    QCoro::Task<QString> getRootDir() override { co_return QString(_dir.path()); }
    // The id is echoed back but not looked up, so the path is the same for "debug-picture" and for
    // an id nobody stored.
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> getFileInfo(QString uuid) override {
        editor::ZorvAssetsFile file;
        file.uuid = uuid;
        file.path = _path;
        co_return file;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override {
        QFile file(_path);
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return file.readAll();
    }
    QCoro::Task<> uploadFile(QString, QString) override { co_return; }
    QCoro::Task<std::optional<editor::ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }

private:
    // The folder is deleted with this object, so _path is good only as long as the assets live.
    QTemporaryDir _dir;
    QString _path;
};

// The scenes that run on the kinds fixture. A scene that uses the block constants below must be
// listed here: the other fixture has 14 blocks, and blocks.at(26) would throw.
bool isKindsScene(const QString &scene) {
    return scene == u"kinds" || scene == u"code" || scene == u"image" || scene == u"image-size";
}

} // namespace

// Where the kinds fixture keeps its second code block and its picture.
constexpr int kindsCodeBlock = 26;
// Counted from 0: headings 0 to 5, paragraph 6, bullets 7 and 8, numbered items 9 to 19, check
// items 20 and 21, quotes 22 to 24, code 25 and 26, picture 27. A block added before them shifts
// both constants.
constexpr int kindsImageBlock = 27;

// Members are destroyed from the last to the first, so the controller goes before the document and
// the assets it was given.
struct BlockEditorDebugPage::Editor {
    BlockEditorDebugAssets assets;
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<YsEditController> controller;
    QPointer<ZorvEditWidget> view;
    // A drag event keeps only a pointer to its data, so the data lives here and not in the scene's
    // branch.
    QMimeData dragged;
};

QString BlockEditorDebugPage::kindsFixtureJson() {
    QString out = QStringLiteral("[");
    auto add = [&out](const QString &block) {
        // A length of 1 is the bare bracket, so the first block gets no comma before it.
        if (out.size() > 1)
            out += u',';
        out += block;
    };
    // One arg() call fills each %1 of the string: level 3 gives "level":3 and "标题 3 Heading 3".
    for (int level = 1; level <= 6; ++level)
        add(QStringLiteral(R"({"type":"title","level":%1,"text":"标题 %1 Heading %1"})").arg(level));
    add(QStringLiteral(R"({"type":"text","level":0,"text":"正文段落，带有行内公式 ","children":[{"type":"text","level":0,"itemType":"formula","text":"E=mc^2"},)"
                       R"({"type":"text","level":0,"text":" 和 "},{"type":"text","level":0,"itemType":"formula","text":"\\frac{a}{b}"},{"type":"text","level":0,"text":"。"}]})"));
    add(QStringLiteral(R"({"type":"text","level":0,"itemType":"li","text":"要点一"})"));
    add(QStringLiteral(R"({"type":"text","level":0,"itemType":"li","indent":1,"text":"缩进的要点"})"));
    for (int i = 1; i <= 11; ++i)
        add(QStringLiteral(R"({"type":"text","level":0,"itemType":"oli","text":"第 %1 项"})").arg(i));
    add(QStringLiteral(R"({"type":"text","level":0,"itemType":"check","checked":true,"text":"已完成的待办"})"));
    add(QStringLiteral(R"({"type":"text","level":0,"itemType":"check","checked":false,"text":"未完成的待办"})"));
    add(QStringLiteral(R"({"type":"quote","level":0,"text":"引用第一行"})"));
    add(QStringLiteral(R"({"type":"quote","level":0,"text":"引用第二行"})"));
    add(QStringLiteral(R"({"type":"quote","level":0,"text":"引用第三行"})"));
    add(QStringLiteral(R"J({"type":"code","level":0,"language":"python","code":"def greet(name):\n    # 问候\n    return f\"hello {name}\""})J"));
    add(QStringLiteral(R"J({"type":"code","level":0,"language":"js","code":"const sum = (a, b) => a + b;\nconsole.log(sum(1, 2));"})J"));
    add(QStringLiteral(R"({"type":"image","level":0,"id":"debug-picture","file":"","width":640,"height":320,"showHeight":160})"));
    add(QStringLiteral(R"({"type":"line","level":0})"));
    add(QStringLiteral(R"({"type":"text","level":0,"text":"结尾。"})"));
    return out + u']';
}

// Scenes use these blocks by index: 1 is the paragraph with the link, 2 the second heading, 3 to 5
// the numbered items, 9 the table of two rows and eight columns, 13 the last paragraph.
QString BlockEditorDebugPage::fixtureJson() {
    return QStringLiteral(
        R"([{"type":"title","level":1,"text":"季度规划 Quarterly plan"},)"
        R"({"type":"text","level":0,"text":"本季度的目标是把块编辑器做完整：","children":[)"
        R"({"type":"text","level":0,"text":"视图、输入","bold":true},{"type":"text","level":0,"text":"、表格与代码、粘贴与拖入。详见"},)"
        R"({"type":"text","level":0,"text":"设计文档","url":"https://zorvline.example/design"},{"type":"text","level":0,"text":"。"}]},)"
        R"({"type":"title","level":2,"text":"里程碑"},)"
        R"({"type":"text","level":0,"itemType":"oli","text":"编辑器视图与主题"},)"
        R"({"type":"text","level":0,"itemType":"oli","text":"鼠标输入与拖动选择"},)"
        R"({"type":"text","level":0,"itemType":"oli","text":"复制、导出 Markdown 与右键菜单"},)"
        R"({"type":"text","level":0,"itemType":"li","text":"每一步都有测试 ✅"},)"
        R"({"type":"text","level":0,"itemType":"check","checked":true,"text":"拆分出视图库"},)"
        R"({"type":"quote","level":0,"text":"先让它在屏幕上站起来，再让它跑。"},)"
        R"({"type":"table","level":0,"alignments":{"0":"center"},"rows":[)"
        R"([{"type":"text","level":0,"text":"阶段"},{"type":"text","level":0,"text":"负责人"},{"type":"text","level":0,"text":"开始"},)"
        R"({"type":"text","level":0,"text":"结束"},{"type":"text","level":0,"text":"状态"},{"type":"text","level":0,"text":"备注"},)"
        R"({"type":"text","level":0,"text":"风险"},{"type":"text","level":0,"text":"链接"}],)"
        R"([{"type":"text","level":0,"text":"视图"},{"type":"text","level":0,"text":"张三"},{"type":"text","level":0,"text":"一月"},)"
        R"({"type":"text","level":0,"text":"二月"},{"type":"text","level":0,"text":"完成"},{"type":"text","level":0,"text":"宽表格"},)"
        R"({"type":"text","level":0,"text":"低"},{"type":"text","level":0,"text":"#12"}]]},)"
        R"({"type":"code","level":0,"language":"cpp","code":"int main() {\n    return 0; // 代码块\n}"},)"
        R"({"type":"image","level":0,"id":"debug-picture","file":"","width":640,"height":180},)"
        R"({"type":"line","level":0},)"
        R"({"type":"text","level":0,"text":"最后一段：光标停在选区的末尾。"}])");
}

void BlockEditorDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(sceneRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return new BlockEditorDebugPage(); });
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new BlockEditorDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
}

BlockEditorDebugPage::BlockEditorDebugPage(const QString &scene, QWidget *parent)
    : QWidget(parent), _editor(std::make_unique<Editor>()) {
    setObjectName(QStringLiteral("BlockEditorDebugPage"));
    QString brightness;
    _scene = scene;
    if (scene == u"dark" || scene == u"light") {
        brightness = scene;
        _scene.clear();
    } else if (scene.endsWith(QLatin1String("-dark")) || scene.endsWith(QLatin1String("-light"))) {
        // The last dash, because scene names have dashes of their own: "image-size-dark" has it at
        // index 10, which gives "dark" and "image-size".
        const qsizetype dash = scene.lastIndexOf(u'-');
        brightness = scene.mid(dash + 1);
        _scene = scene.left(dash);
    }
    if (!brightness.isEmpty()) {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    // Read after the debug brightness is set, so that the theme below is the scene's and not the
    // stored one.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    const bool dark = app.brightness == Brightness::dark;

    Editor &e = *_editor;
    // Tests _scene, not scene: with the suffix still on, "code-dark" would get the wrong fixture.
    e.doc = editor::jsonToYDoc(isKindsScene(_scene) ? kindsFixtureJson() : fixtureJson());
    editor::EditOptions options;
    options.maxEditWidth = 900;
    options.showTextLength = true;
    e.controller = std::make_unique<YsEditController>(&editor::CopyService::instance(), e.doc, &e.assets, QMarginsF(32, 24, 32, 24),
                                                      std::move(options));
    // The factory drops both the number and the callback it is given, so a blink never fires.
    e.controller->cursorState.timerFactory = [](int, std::function<void()>) {
        return std::unique_ptr<editor::PeriodicTimer>(std::make_unique<BlockEditorDebugStillTimer>());
    };
    e.view = new ZorvEditWidget(e.controller.get(), EditTheme::forBrightness(dark));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(e.view);
    // The viewport is filled with the Base colour it takes from the view's palette, so setting the
    // palette on the view colours both.
    QPalette palette = e.view->palette();
    palette.setColor(QPalette::Base, app.scheme.surface.toQColor());
    e.view->setAutoFillBackground(true);
    e.view->viewport()->setAutoFillBackground(true);
    e.view->viewport()->setBackgroundRole(QPalette::Base);
    e.view->setPalette(palette);
}

BlockEditorDebugPage::~BlockEditorDebugPage() {
    // Popups the scenes opened close with the page; the view goes before the controller it shows.
    if (_editor->view)
        if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(_editor->view))
            for (ui::PopupWindowWidget *popup : overlay->popups())
                popup->close();
    // Without this the view, a child of the page, would be deleted by the QWidget destructor,
    // which runs after _editor is gone. Deleting a null pointer does nothing, so the view may
    // already have been deleted.
    delete _editor->view;
    _brightness.reset();
}

// The scene is played once, at the first show; hiding and showing the page again does not repeat
// it.
void BlockEditorDebugPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    QPointer<BlockEditorDebugPage> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        // Kept to the end of the coroutine, so the capture comes after the scene is set up and
        // logged.
        const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
        if (!self)
            co_return;
        // e points into the page and dangles once it is gone. That is why the tests after a wait
        // ask for self first and for e.view second.
        Editor &e = *self->_editor;
        // The condition is also true when the page is gone, which ends the wait at once. Both
        // fixtures have more than 10 blocks, 14 and 30, so the count tells that the document is
        // loaded.
        const std::function<bool()> laidOut = [self] {
            return !self || (self->_editor->view && self->_editor->view->layoutPasses() > 0 &&
                             self->_editor->controller->blockManager.count() > 10);
        };
        co_await screenshotWaitUntil(self, laidOut);
        if (!self || !e.view)
            co_return;
        YsEditController &c = *e.controller;
        self->window()->activateWindow();
        e.view->setFocus(Qt::OtherFocusReason);
        // Told directly as well, because the window system may not grant the focus asked for
        // above.
        c.onFocusChanged(true);
        // Turns a block index and an offset in that block into a cursor position for the document.
        // An index past the last block throws from blocks.at().
        auto at = [&c](int index, int offset) {
            auto p = c.blockManager.blocks.at(std::size_t(index))->getCursorPosition(editor::TextPosition{offset});
            p.blockIndex = index;
            return p;
        };
        const QString scene = self->_scene;
        if (scene == u"menu") {
            // The caret in the table, the menu open with its table entries.
            c.updateCursor(at(9, 0), false, true);
            // scrollVertical() takes a distance: with the top at 500 and the offset at 100, 500 -
            // 100 - 40 asks for 360 more, to put the table 40 below the view's upper edge.
            const auto &table = c.blockManager.blocks.at(9);
            // The table in view, also in a small window.
            c.scrollVertical(table->top - c.scrollOffset() - 40);
            // The point below reads the scroll offset, so the layout has to settle first.
            e.view->layoutPass();
            const QPointF point(e.view->contentLeft() + c.padding().left() + 60, table->top - c.scrollOffset() + c.padding().top() + 12);
            editor::MenuUtils::showContextMenu(c, point, e.view);
        } else if (scene == u"table" || scene == u"tablebar") {
            // The caret in the table's second cell, the table in view with its toolbar.
            for (int i = 0; i < c.blockManager.count(); ++i)
                if (auto *table = dynamic_cast<editor::TableBlock *>(c.blockManager.blocks[std::size_t(i)].get())) {
                    // std::min() falls back to column 0 in a table with a single column. The
                    // search stops at the first table.
                    c.updateCursor(at(i, table->cellAt(0, std::min(1, table->colCount() - 1))->offset + 1), false, true);
                    c.scrollVertical(table->top - c.scrollOffset() - 48);
                    break;
                }
            e.view->layoutPass();
        } else if (scene == u"link") {
            c.updateCursor(at(1, 3), false, true);
            e.view->layoutPass();
            const auto &block = c.blockManager.blocks.at(1);
            // The opening text has 16 characters, the bold run 5 and the next run 15, so the link
            // covers offsets 36 to 40 and 38 is its middle. Without a rectangle the pointer goes
            // near the block's corner.
            const QRectF r = block->getCursorRect(editor::TextPosition{38}).value_or(QRectF());
            const QMarginsF padding = c.padding();
            editor::EditPointerEvent hover;
            hover.kind = editor::PointerKind::hover;
            // From the block's own coordinates to the controller's: add the padding and the
            // block's top, take off the scroll.
            hover.localPosition = QPointF(padding.left() + r.center().x() + 4, padding.top() + block->top - c.scrollOffset() + r.center().y());
            c.onMouseEvent(hover);
        } else if (scene == u"drag") {
            // Enter and move are sent but no leave or drop, so the view stays in its drag-over
            // state, which reportScene() logs.
            e.dragged.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/图片.png"))});
            const QPoint point(300, 200);
            QDragEnterEvent enter(point, Qt::CopyAction, &e.dragged, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e.view->viewport(), &enter);
            QDragMoveEvent move(point, Qt::CopyAction, &e.dragged, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e.view->viewport(), &move);
        } else if (scene == u"toolbar" || scene == u"font-palette" || scene == u"bg-palette" || scene == u"more") {
            // A selection inside the CJK paragraph: the format toolbar over it.
            c.setSelection(at(1, 3), at(1, 12));
            // Offsets 3 to 12 stay within the first 16 characters, before the bold run begins.
            c.updateCursor(at(1, 12), false, false);
        } else if (scene == u"slash") {
            // "/bt" typed at the end of the last paragraph: the slash menu with the headings.
            const int last = c.blockManager.count() - 1;
            c.updateCursor(at(last, int(c.blockManager.blocks.at(std::size_t(last))->element().getText().size())), false, true);
            for (const QString &ch : {QStringLiteral("/"), QStringLiteral("b"), QStringLiteral("t")}) {
                // Each character is a commit of its own, and the events are run in between, so
                // that the menu opened by "/" is there when the letters come.
                QInputMethodEvent commit;
                commit.setCommitString(ch);
                c.inputManager.inputMethodEvent(commit);
                e.view->layoutPass();
                QCoreApplication::processEvents();
            }
        } else if (scene == u"formula") {
            c.updateCursor(at(2, 0), false, false);
            ui::PopupWindowWidget *popup = editor::FormulaWidget::open(e.view, {std::nullopt, QStringLiteral("x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}"), c.editTheme().textColor}, {});
            e.view->keepPopup(popup);
        } else if (scene == u"code") {
            // The caret in the second code block, its language chooser open.
            c.updateCursor(at(kindsCodeBlock, 2), false, true);
            c.scrollVertical(c.blockManager.blocks.at(kindsCodeBlock)->top - c.scrollOffset() - 120);
        } else if (scene == u"image" || scene == u"image-size") {
            c.updateCursor(at(kindsImageBlock, 1), false, true);
            c.scrollVertical(c.blockManager.blocks.at(kindsImageBlock)->top - c.scrollOffset() - 80);
        } else if (scene == u"kinds") {
            c.updateCursor(at(0, 2), false, true);
        } else {
            // A selection over three blocks, from the first paragraph into the second
            // milestone, the caret at its end.
            c.setSelection(at(1, 6), at(3, 4));
            // A scene name that matches no branch ends here as well. The caret is set after the
            // selection, on its end.
            c.updateCursor(at(3, 4), false, false);
        }
        e.view->layoutPass();
        e.view->viewport()->update();
        if (scene == u"code" || scene == u"image" || scene == u"image-size") {
            // The block's widgets appear with the pass after the caret moved.
            const std::function<bool()> shown = [self, scene] {
                if (!self || !self->_editor->view)
                    return true;
                QWidget *vp = self->_editor->view->viewport();
                if (scene == u"code")
                    return vp->findChildren<editor::CodeLanguageChooser *>().size() >= 2;
                for (auto *bar : vp->findChildren<editor::ImageFloatBar *>())
                    if (bar->isVisible())
                        return true;
                return false;
            };
            co_await screenshotWaitUntil(self, shown, std::chrono::seconds(5));
            if (!self || !e.view)
                co_return;
            QWidget *vp = e.view->viewport();
            if (scene == u"code") {
                auto choosers = vp->findChildren<editor::CodeLanguageChooser *>();
                // findChildren() follows the order of the child objects, not their place on
                // screen; sorted by y, index 1 is the lower block, the one with the caret.
                std::sort(choosers.begin(), choosers.end(), [](auto *a, auto *b) { return a->y() < b->y(); });
                if (choosers.size() >= 2)
                    choosers.at(1)->showPopup();
            } else if (scene == u"image") {
                // The menu takes its card's colour when it opens: once the window's colours
                // follow the scene's brightness.
                const bool dark = AppTheme::build(themeService(), AppTheme::platformBrightness()).brightness == Brightness::dark;
                // ui::appColor() holds its own theme, which may still be the old one here; the
                // menu is opened only when both agree or the time is up.
                const std::function<bool()> themed = [dark] { return ui::appColor().theme().dark == dark; };
                co_await screenshotWaitUntil(self, themed, std::chrono::seconds(5));
                if (!self || !e.view)
                    co_return;
                vp = e.view->viewport();
                for (auto *bar : vp->findChildren<editor::ImageFloatBar *>())
                    if (bar->isVisible())
                        bar->openMenu();
                // This menu shows up in layers(), not in popups(), which the "menu" scene looks
                // at.
                const std::function<bool()> open = [self] {
                    if (!self || !self->_editor->view)
                        return true;
                    ui::PopupOverlay *overlay = ui::PopupOverlay::find(self->_editor->view);
                    return overlay && !overlay->layers().isEmpty();
                };
                co_await screenshotWaitUntil(self, open, std::chrono::seconds(5));
            } else {
                auto image = std::dynamic_pointer_cast<editor::ImageBlock>(c.blockManager.blocks.at(kindsImageBlock));
                if (image)
                    editor::ImageActions::showSizeAdjustmentDialog(image, self->window());
                // A capture holds the main window alone: the dialog shows inside it, centred
                // where the desktop puts it.
                QWidget *window = self->window();
                if (auto *dialog = window->findChild<QDialog *>(QStringLiteral("ImageSizeAdjustmentDialog"))) {
                    // As a plain widget the dialog becomes part of the window. Changing the flags
                    // hides it, hence the show() further down.
                    dialog->setWindowFlags(Qt::Widget);
                    // A child widget does not paint a background by itself, so the editor would
                    // show through.
                    dialog->setAutoFillBackground(true);
                    // At least the minimum and at most the window: a 300 by 200 dialog in a 1000
                    // by 700 window lands at (350, 250).
                    const QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).boundedTo(window->size());
                    dialog->setGeometry(QRect(QPoint((window->width() - size.width()) / 2, (window->height() - size.height()) / 2), size));
                    dialog->show();
                    dialog->raise();
                }
            }
            if (!self || !e.view)
                co_return;
        }
        if (scene == u"menu") {
            const std::function<bool()> open = [self] {
                if (!self || !self->_editor->view)
                    return true;
                ui::PopupOverlay *overlay = ui::PopupOverlay::find(self->_editor->view);
                return overlay && !overlay->popups().isEmpty();
            };
            co_await screenshotWaitUntil(self, open, std::chrono::seconds(5));
            if (!self || !e.view)
                co_return;
            ui::PopupOverlay *overlay = ui::PopupOverlay::find(e.view);
            auto *menu = overlay && !overlay->popups().isEmpty() ? qobject_cast<ui::DropMenuWidget *>(overlay->popups().last()->child())
                                                                : nullptr;
            // Level 0 is the menu itself and row 3 its fourth entry; the size test keeps at(3) in
            // range.
            if (menu && menu->rows(0).size() > 3)
                menu->showChildrenMenu(0, 3, menu->rows(0).at(3));
            // The menu can close during the wait, so it is watched through a QPointer; a second
            // level means that the submenu is open.
            const std::function<bool()> sub = [self, menu = QPointer<ui::DropMenuWidget>(menu)] {
                return !self || !menu || menu->levelCount() > 1;
            };
            co_await screenshotWaitUntil(self, sub, std::chrono::seconds(5));
        } else if (scene == u"font-palette" || scene == u"bg-palette" || scene == u"more") {
            const std::function<bool()> toolbar = [self] {
                return !self || !self->_editor->view || self->_editor->view->viewport()->findChild<editor::EditFloatToolCard *>();
            };
            co_await screenshotWaitUntil(self, toolbar, std::chrono::seconds(5));
            if (!self || !e.view)
                co_return;
            if (auto *card = e.view->viewport()->findChild<editor::EditFloatToolCard *>()) {
                if (scene == u"more")
                    card->showMoreMenu();
                else
                    card->togglePalette(scene == u"font-palette" ? editor::FloatToolButtonKind::fontColor
                                                                 : editor::FloatToolButtonKind::bgColor);
            }
        } else if (scene == u"table" || scene == u"tablebar") {
            // "table": the size picker open under the toolbar's size button, the pointer over square 23.
            auto *bar = e.view->viewport()->findChild<editor::TableToolbar *>();
            // Not awaited: the scene has to go on while the picker is open, to wait for its grid
            // and move the pointer over it.
            if (scene == u"table" && bar && bar->isVisible() && bar->table())
                fireAndForget(editor::showAdjustTableDialog(bar->button(QStringLiteral("size")), &c, bar->table()));
            const std::function<bool()> picker = [self, scene] {
                return !self || !self->window() || scene != u"table" || self->window()->findChild<editor::TableAdjustGridWidget *>();
            };
            co_await screenshotWaitUntil(self, picker, std::chrono::seconds(5));
            if (!self || !e.view)
                co_return;
            auto *grid = self->window()->findChild<editor::TableAdjustGridWidget *>();
            if (grid)
                grid->hoverSquare(23);
            LogUtil::print(QStringLiteral("[BlockEditorDebugPage] table toolbar %1 picker %2 hover %3")
                               .arg(bar && bar->isVisible() ? 1 : 0)
                               .arg(grid && grid->isVisible() ? 1 : 0)
                               .arg(grid ? grid->hoverIndex() : -1));
        } else if (scene == u"link") {
            const std::function<bool()> card = [self] { return !self || !self->_editor->view || self->_editor->view->linkCard(); };
            co_await screenshotWaitUntil(self, card, std::chrono::seconds(5));
        }
        // The branches that end in a wait leave the test for a vanished page to this line.
        if (self && e.view)
            self->reportScene();
    });
}

void BlockEditorDebugPage::reportScene() {
    // What the capture shows, in window coordinates, for the capture's checks.
    Editor &e = *_editor;
    e.view->layoutPass();
    // With no caret shown the rectangle stays empty and is logged as 0,0,0,0 with opacity 0.
    const std::optional<editor::EditCaretView> &caret = e.view->shownCaret();
    QRect rect;
    if (caret) {
        // The caret's rectangle leaves out contentLeft(), so it is added before the point is
        // mapped from viewport to window.
        const QPoint topLeft = e.view->viewport()->mapTo(window(), (caret->rect.topLeft() + QPointF(e.view->contentLeft(), 0)).toPoint());
        // Rounding could lose a thin caret: a width of 0.4 becomes 0 and is raised to 1.
        rect = QRect(topLeft, caret->rect.size().toSize().expandedTo(QSize(1, 1)));
    }
    // 0 is no menu, 1 an open menu, 2 one with its submenu. std::max() below keeps a deeper level
    // already found.
    int menuLevels = 0;
    if (ui::PopupOverlay *overlay = ui::PopupOverlay::find(e.view))
        for (ui::PopupWindowWidget *popup : overlay->popups())
            if (auto *menu = qobject_cast<ui::DropMenuWidget *>(popup->child()))
                menuLevels = menu->levelCount();
    // The picture bar's "more" opens a hover drop-down menu in the window's layer.
    for (editor::HoverDropDownMenu *more : e.view->viewport()->findChildren<editor::HoverDropDownMenu *>())
        if (more->controller() && more->controller()->isOpen())
            menuLevels = std::max(menuLevels, 1);
    // Each arg() fills the lowest marker still open, so the calls have to keep the order of the
    // fields. The scene is logged without its brightness: "code-dark" gives "code".
    LogUtil::print(QStringLiteral("[BlockEditorDebugPage] scene %1 caret %2,%3,%4,%5 opacity %6 blocks %7 menu %8 card %9 dragover %10")
                       .arg(_scene.isEmpty() ? QStringLiteral("plain") : _scene)
                       .arg(rect.x())
                       .arg(rect.y())
                       .arg(rect.width())
                       .arg(rect.height())
                       .arg(caret ? caret->opacity : 0)
                       .arg(e.controller->blockManager.count())
                       .arg(menuLevels)
                       .arg(e.view->linkCard() ? 1 : 0)
                       .arg(e.view->isDragOver() ? 1 : 0));
}

} // namespace zorv
