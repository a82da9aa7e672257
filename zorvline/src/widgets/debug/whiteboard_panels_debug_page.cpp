/*
 * Builds the whiteboard page with the shape panel, a sample board and the inspector, and puts it
 * into the state that a scene name asks for. makePage splits the name into kind and brightness;
 * the widget then builds its parts in the constructor and leaves the scene itself to arrange, on a
 * later turn of the event loop. The page holds the runner's capture from construction until settle
 * finds the scene on screen or stops waiting. A theme change rebuilds the board, so applyTheme has
 * to repeat the scene's selection or text edit.
 */
#include "widgets/debug/whiteboard_panels_debug_page.h"

#include "theme/desktop_theme_context.h"
#include "widgets/debug/auto_screenshot.h"
#include "widgets/debug/debug_brightness.h"
#include "widgets/debug/screenshot_wait.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_draw/ui/left_shape_panel.h"
#include "zorv_draw/ui/right_inspector_panel.h"
#include "zorv_draw/ui/search_box.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

namespace zorv {

namespace {

using namespace zorv::draw;

// The ids given here are used again by the bindings below and by applyTheme and arrange, which
// select "decide" or "plan" and edit "note". Renaming one means changing it in all those places.
QList<ElementPtr> panelsDebugBoard(bool dark) {
    const Argb ink = dark ? 0xFFE5E7EB : 0xFF1F2937;
    QList<ElementPtr> list;
    RectElement::Fields plan;
    plan.rect = {60, 60, 260, 170};
    plan.strokeStyle = PaintStyle{0xFF2563EB, 2, 1, StrokeJoin::round, PaintingStyle::stroke};
    plan.fillStyle = PaintStyle{dark ? 0xFF1E3A8Au : 0xFFDBEAFEu, 0, 1, StrokeJoin::round, PaintingStyle::fill};
    plan.borderRadius = 8;
    plan.label.label = QStringLiteral("需求分析");
    plan.label.labelStyle.color = ink;
    list << RectElement::create(QStringLiteral("plan"), plan);
    DrawioShapeElement::Fields decide;
    decide.shapeKey = QStringLiteral("flowchart.decision");
    decide.rect = {360, 40, 580, 190};
    decide.strokeStyle = PaintStyle{0xFFF59E0B, 3, 1, StrokeJoin::round, PaintingStyle::stroke};
    decide.fillStyle = PaintStyle{dark ? 0xFF78350Fu : 0xFFFEF3C7u, 0, 1, StrokeJoin::round, PaintingStyle::fill};
    decide.label.label = QStringLiteral("是否上线？");
    decide.label.labelStyle.color = ink;
    decide.label.labelStyle.fontSize = 20;
    list << DrawioShapeElement::create(QStringLiteral("decide"), decide);
    LineElement::Fields line;
    // The ends lie on the shapes they bind to. The rectangles are left, top, right, bottom, so the
    // right edge of "plan" is x = 260 and its middle is y = (60 + 170) / 2 = 115; "decide" starts
    // at x = 360 and has its middle at (40 + 190) / 2 = 115.
    line.start = {260, 115};
    line.end = {360, 115};
    line.style = PaintStyle{ink, 2, 1, StrokeJoin::round, PaintingStyle::stroke};
    line.arrowStyle.end = LineArrowType::normal;
    line.startBinding = SnapBinding{QStringLiteral("plan"), QStringLiteral("right")};
    line.endBinding = SnapBinding{QStringLiteral("decide"), QStringLiteral("left")};
    list << LineElement::create(QStringLiteral("flow"), line);
    TextElement::Fields note;
    note.position = {80, 260};
    note.text = QStringLiteral("上线前检查清单：性能、兼容性 ✓");
    note.style = TextStyle::withDefaults(20);
    note.style.color = ink;
    note.maxWidth = 360;
    note.boxSize = QSizeF(360, 60);
    list << TextElement::create(QStringLiteral("note"), note);
    return list;
}

class WhiteboardPanelsDebugWidget : public QWidget {
public:
    WhiteboardPanelsDebugWidget(const QString &kind, const QString &brightness) : _brightness(brightness), _kind(kind) {
        setObjectName(QStringLiteral("WhiteboardPanelsDebugPage"));
        const bool dark = currentDesktopTheme().isDark();
        _canvas = new CanvasController(this);
        _view = new InfiniteCanvasController(_canvas, this);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        _left = new LeftShapePanel(_canvas, [] {}, this);
        connect(_canvas, &CanvasController::changed, _left, &LeftShapePanel::refresh);
        row->addWidget(_left);
        _board = new InfiniteCanvasWidget(_view, InfiniteCanvasConfig::desktopEditor(dark ? 0xFF1B1D22 : 0xFFFBFCFD, dark), this);
        // The stretch factor gives the board the width that the two side panels leave.
        row->addWidget(_board, 1);
        _right = new RightInspectorPanel(_canvas, this);
        row->addWidget(_right);
        _canvas->replaceElements(panelsDebugBoard(dark));
        _canvas->setTool(QStringLiteral("select"));
        // The brightness of the scene arrives after the page is made.
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyTheme(); });
        // Taken before the first turn of the event loop, so the runner cannot capture the page
        // while arrange is still pending.
        _hold = AutoScreenshotRunner::holdCapture();
        QPointer<WhiteboardPanelsDebugWidget> self(this);
        // The zero timer fires once control is back in the event loop. arrange needs that delay
        // because it reads the board's size and position, which the layout has not set inside the
        // constructor.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->arrange();
        });
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        // A narrow window keeps the board: the inspector goes first, then the shape panel.
        _right->setVisible(width() >= 900);
        _left->setVisible(width() >= 560);
    }

private:
    void applyTheme() {
        const bool dark = currentDesktopTheme().isDark();
        // _dark is empty until the first call, and an empty optional equals neither true nor
        // false, so the first call gets past this test. Later calls with the same brightness stop
        // here and keep the board.
        if (dark == _dark)
            return;
        _dark = dark;
        _board->setConfig(InfiniteCanvasConfig::desktopEditor(dark ? 0xFF1B1D22 : 0xFFFBFCFD, dark));
        _canvas->replaceElements(panelsDebugBoard(dark));
        // The scene's selection or edit again on the new board.
        if (_kind == u"inspector")
            _canvas->select(QStringLiteral("decide"));
        else if (_kind == u"picker")
            _canvas->select(QStringLiteral("plan"));
        else if (_kind == u"text")
            _canvas->beginTextEditing(QStringLiteral("note"));
    }

    void arrange() {
        // Comes first because it may replace the elements; a selection or edit made before it
        // would belong to the old ones.
        applyTheme();
        _view->setViewportSize(_board->viewport()->size());
        _view->applyViewport(DocumentViewport{1.0, 320.0, 180.0});
        if (_kind == u"inspector") {
            _canvas->select(QStringLiteral("decide"));
        } else if (_kind == u"search") {
            _left->searchBox()->setText(QStringLiteral("箭头"));
            _canvas->setTool(QStringLiteral("shape:arrows.arrowRight"));
        } else if (_kind == u"picker") {
            _canvas->select(QStringLiteral("plan"));
            // The dialog laid into the page over the board, so that the window's capture holds it.
            auto *picker = new ColorPickerDialog(0xFFDBEAFE, ColorPickerDialog::presets(), ColorPickerTexts::chinese(), this);
            // Qt::Widget makes the dialog an ordinary child of the page. Changing the flags hides
            // a widget, so show() has to come later.
            picker->setWindowFlags(Qt::Widget);
            // A child widget does not fill its background by itself, and the board would show
            // through.
            picker->setAutoFillBackground(true);
            picker->setObjectName(QStringLiteral("PanelsDebugPicker"));
            picker->setStyleSheet(QStringLiteral("#PanelsDebugPicker { border: 1px solid palette(mid); border-radius: 8px; }"));
            picker->adjustSize();
            // Needs the size from adjustSize(). With the board's centre at (500, 300) and a picker
            // of 300 by 200, the corner goes to (350, 200).
            picker->move(_board->geometry().center() - QPoint(picker->width() / 2, picker->height() / 2));
            picker->show();
            picker->raise();
        } else if (_kind == u"text") {
            _canvas->beginTextEditing(QStringLiteral("note"));
        } else {
            _canvas->setTool(QStringLiteral("rect"));
        }
        // The task is not awaited: it runs on by itself while arrange returns.
        settle(this);
    }

    // Holds the capture until what the scene shows is there.
    static QCoro::Task<> settle(QPointer<WhiteboardPanelsDebugWidget> self) {
        std::function<bool()> ready = [self] {
            if (!self || !self->isVisible())
                return false;
            if (self->_kind == u"picker") {
                auto *picker = self->findChild<ColorPickerDialog *>();
                return picker && picker->isVisible();
            }
            if (self->_kind == u"text")
                return self->_board->overlay() && self->_board->overlay()->isVisible();
            if (self->_kind == u"search")
                return !self->_left->resultTiles().isEmpty() || !self->_left->isVisible();
            return true;
        };
        // The result is not used: after a timeout the hold is released as well, so a scene that
        // does not get ready cannot block the runner for good.
        co_await screenshotWaitUntil(self, ready);
        if (self)
            self->_hold.reset();
    }

    DebugBrightness _brightness;
    QString _kind;
    std::optional<bool> _dark;
    CanvasController *_canvas = nullptr;
    InfiniteCanvasController *_view = nullptr;
    LeftShapePanel *_left = nullptr;
    InfiniteCanvasWidget *_board = nullptr;
    RightInspectorPanel *_right = nullptr;
    // Dropped by settle, or together with the page if that is deleted first.
    std::shared_ptr<void> _hold;
};

} // namespace

QWidget *WhiteboardPanelsDebugPage::makePage(const QString &scene) {
    // "-inspector-light" gives the kind "inspector" and the brightness "light"; "-dark" leaves no
    // kind, and value(0) then returns an empty string. Skipping empty parts removes the one before
    // the leading dash. A kind that arrange does not know ends in its last branch, with the
    // rectangle tool.
    QStringList parts = scene.split(u'-', Qt::SkipEmptyParts);
    QString brightness;
    if (!parts.isEmpty() && (parts.last() == u"dark" || parts.last() == u"light"))
        brightness = parts.takeLast();
    return new WhiteboardPanelsDebugWidget(parts.value(0), brightness);
}

} // namespace zorv
