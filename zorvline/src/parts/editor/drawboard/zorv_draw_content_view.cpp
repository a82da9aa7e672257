/*
 * Builds the drawing page: a canvas with its minimap and zoom pill, a floating toolbar, and two
 * optional side panels. Data flows one way. Buttons, handles and menu entries call the controller
 * or the canvas, and build() and the changed signals read the state back into the widgets. build()
 * is the entry point and can run repeatedly: it replaces the stage when the canvas controller
 * changes, syncs the panels, shows a load error, refreshes the buttons and then lays out.
 * Positions on the stage come from a pure calculation on its size and the text scale. History,
 * details and PNG export run as coroutines that watch for the page closing.
 */
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "moc_zorv_draw_content_view.cpp"
#include "kit/theme/text_scale.h"

#include "kit/theme/desktop_theme_context.h"
#include "features/note/desktop/history/desktop_note_history_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "parts/editor/drawboard/shared/zorv_line_drawboard_png_export.h"
#include "parts/editor/provider/zorv_doc_note_provider.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "parts/editor/provider/note_item_provider.h"
#include "parts/editor/widget/note_info_dialog.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/infinite_canvas/minimap_widget.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/ui/editor_theme.h"
#include "zorv_draw/ui/floating_pill.h"
#include "zorv_draw/ui/left_shape_panel.h"
#include "zorv_draw/ui/right_inspector_panel.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/mindmap/mindmap_canvas_views.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

namespace {

// Shared by all drawing pages in the process. placeStageParts() reads it at the next layout;
// setting it does not lay anything out by itself.
double gDrawboardTextScale = 1.0;

// HexArgb keeps the alpha, which the style sheets need for translucent grounds: the pill's alpha
// of 235 comes out as a colour starting with "#eb".
QString drawboardColourCss(const QColor &c) { return c.name(QColor::HexArgb); }

// The strip between a side panel and the canvas: a hairline in its middle, stronger while
// hovered or dragged; a drag reports the horizontal distance from the press.
class DrawboardPanelResizeHandle : public QWidget {
public:
    // onDrag gets signed steps in pixels, positive to the right. The owner decides what that means
    // for its panel, so one class serves both sides.
    explicit DrawboardPanelResizeHandle(std::function<void(double)> onDrag, QWidget *parent = nullptr)
        : QWidget(parent), _onDrag(std::move(onDrag)) {
        setFixedWidth(8);
        setCursor(Qt::SplitHCursor);
        setObjectName(QStringLiteral("DrawboardPanelResizeHandle"));
    }
    bool hovering = false;
    bool dragging = false;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The colour is read at each paint. Hovering or dragging raises the line's opacity from
        // 0.12 to 0.48. With the fixed width of 8 the line covers x from 3.5 to 4.5, the middle of
        // the strip.
        QColor line = DesktopLayoutTokens::drawboardPanelBorderColor(currentDesktopTheme());
        line.setAlphaF(hovering || dragging ? 0.48 : 0.12);
        p.fillRect(QRectF(width() / 2.0 - 0.5, 0, 1, height()), line);
    }
    void enterEvent(QEnterEvent *) override {
        hovering = true;
        update();
    }
    void leaveEvent(QEvent *) override {
        // During a drag the pointer may run ahead of the strip; keeping hovering set then stops
        // the line from fading in mid-drag. mouseReleaseEvent() works the flag out again.
        if (!dragging)
            hovering = false;
        update();
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton)
            return;
        dragging = true;
        // Global coordinates are needed because the strip itself moves when its panel changes
        // width; a local x would shift along with it and distort the distance.
        _last = e->globalPosition().x();
        update();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!dragging)
            return;
        const double x = e->globalPosition().x();
        // Each call reports the step since the previous move, not the total since the press: a
        // press at 500 followed by moves to 503 and 510 reports 3 and then 7. The receivers add
        // the step to the current width, so passing totals would count the same distance
        // repeatedly.
        const double delta = x - _last;
        _last = x;
        if (delta != 0 && _onDrag)
            _onDrag(delta);
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        dragging = false;
        // The pointer may have left the strip during the drag, when leaveEvent() kept hovering
        // set, so the real position is asked for here.
        hovering = underMouse();
        update();
    }

private:
    std::function<void(double)> _onDrag;
    // Global x of the press or of the latest move; it has a meaning only while dragging is true.
    double _last = 0;
};

// The selected state is passed as a function and asked for whenever the style is computed, so a
// tool change needs a repaint but no new button. An empty function means the button has no
// selected state, as with undo or save.
DesktopButton *drawboardToolButton(const QString &icon, const QString &tooltip, std::function<void()> action,
                                   std::function<bool()> selected, QWidget *parent) {
    auto *button = new DesktopButton(
        {.icon = icon,
         .tooltip = tooltip,
         .style =
             [selected](const DesktopTheme &c) {
                 DesktopButtonStyle s = DesktopLayoutTokens::drawboardToolbarIconButtonStyle(c, selected && selected());
                 s.fixedSize = QSizeF(DrawboardLayoutSpec::floatingToolbarButtonSize, DrawboardLayoutSpec::floatingToolbarButtonSize);
                 return s;
             },
         .onPressed = std::move(action),
         .iconSize = 18},
        parent);
    button->setObjectName(QStringLiteral("DrawboardToolbarButton"));
    return button;
}

// Returns a holder with a line of 1 by 18 in its centre; margin is the space on either side, so a
// margin of 4 gives a holder 9 wide. The colour is fixed at creation, which is one reason why a
// theme change rebuilds the toolbar and the pill.
QWidget *drawboardDivider(QWidget *parent, double margin) {
    auto *holder = new QWidget(parent);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(int(margin), 0, int(margin), 0);
    auto *line = new QWidget(holder);
    line->setFixedSize(1, 18);
    // A plain QWidget does not paint its palette's Window colour unless this is set; without it
    // the line would be invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, DesktopLayoutTokens::drawboardPanelBorderColor(currentDesktopTheme()));
    line->setPalette(pal);
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return holder;
}

// A side panel: a 36-high header (icon, bold title, close button) over the content, clipped,
// with a border on its side towards the canvas. It starts below the floating toolbar, which
// spans the whole page so that a panel opening or closing never moves a tool.
QWidget *drawboardPanelFrame(bool left, QWidget *content, DrawboardPanelIconType icon, DrawboardPanelIconType closeIcon,
                             double width, std::function<void()> close, const QString &title, QWidget *parent) {
    const DesktopTheme &theme = currentDesktopTheme();
    auto *frame = new QFrame(parent);
    // The style sheet below selects by this name, so the background and border apply to the frame
    // and do not spread to the widgets inside it. The name has to be set before it is read into
    // the sheet.
    frame->setObjectName(left ? QStringLiteral("DrawboardLeftPanel") : QStringLiteral("DrawboardRightPanel"));
    frame->setFixedWidth(int(width));
    frame->setStyleSheet(QStringLiteral("#%1 { background: %2; border: none; border-%3: 1px solid %4; }")
                             .arg(frame->objectName(),
                                  drawboardColourCss(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)),
                                  left ? QStringLiteral("right") : QStringLiteral("left"),
                                  drawboardColourCss(DesktopLayoutTokens::drawboardPanelBorderColor(theme))));
    auto *column = new QVBoxLayout(frame);
    // The top margin keeps the header clear of the toolbar, which layoutArea() stacks above the
    // panels.
    column->setContentsMargins(0, int(DrawboardLayoutSpec::floatingToolbarFrameHeight), 0, 0);
    column->setSpacing(0);
    auto *header = new QWidget(frame);
    header->setFixedHeight(36);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 6, 0);
    row->setSpacing(6);
    auto *iconView = new DrawboardPanelIcon(icon, 16, DesktopLayoutTokens::neutralMutedColor(theme), header);
    row->addWidget(iconView);
    auto *label = new QLabel(title, header);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    label->setObjectName(QStringLiteral("DrawboardPanelTitle"));
    QPalette titlePalette = label->palette();
    titlePalette.setColor(QPalette::WindowText, DesktopLayoutTokens::textColor(theme));
    label->setPalette(titlePalette);
    row->addWidget(label, 1);
    auto *closeButton = new DesktopButton(
        {.icon = DrawboardPanelIcon::iconName(closeIcon),
         .tooltip = QStringLiteral("收起") + title,
         .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::drawboardPanelHeaderIconButtonStyle(c); },
         .onPressed = std::move(close),
         .iconSize = 16},
        header);
    row->addWidget(closeButton);
    column->addWidget(header);
    content->setParent(frame);
    // One pixel is left for the border on the canvas side. A width of 240.7 gives a frame of 240
    // and content of 239.
    content->setFixedWidth(int(width) - 1);
    column->addWidget(content, 1);
    return frame;
}

} // namespace

// ---------------------------------------------------------------- tokens and layout

std::shared_ptr<const draw::EditorTheme> DrawboardTokens::editorTheme() {
    // Built on the first call and shared by every page afterwards; it is const, so no page can
    // alter it for the others.
    static const auto theme = std::make_shared<const draw::EditorTheme>();
    return theme;
}

// The background, the dark flag and the foreground are copied from the theme at the time of the
// call. A config already handed to a canvas does not follow a later theme change, so buildStage()
// asks for a new one.
draw::InfiniteCanvasConfig DrawboardTokens::canvasConfig(DrawboardFormFactor formFactor) {
    const DesktopTheme &theme = currentDesktopTheme();
    const draw::Argb background = DesktopLayoutTokens::drawboardCanvasBackgroundColor(theme).rgba();
    draw::InfiniteCanvasConfig config = formFactor == DrawboardFormFactor::mobile
                                            ? draw::InfiniteCanvasConfig::phoneEditor(background, theme.isDark())
                                            : draw::InfiniteCanvasConfig::desktopEditor(background, theme.isDark());
    // Strokes and texts without a colour of their own are drawn in the theme's text colour.
    config.foregroundColor = DesktopLayoutTokens::textColor(theme).rgba();
    return config;
}

double DrawboardLayoutSpec::canvasControlInsetFor(QSizeF stage) {
    // Both sides must be large enough for the wide inset: 420 by 320 gives 18, while 800 by 300
    // gives 10.
    return stage.width() >= 420 && stage.height() >= 320 ? 18 : 10;
}

QSizeF DrawboardLayoutSpec::minimapSizeFor(QSizeF stage) {
    // The width is 26% of the stage within 96 to 132, and the height keeps the ratio 132 to 84. A
    // stage 400 wide gives 104 by about 66; from about 508 upwards the size stays at 132 by 84.
    const double w = std::clamp(0.26 * stage.width(), 96.0, 132.0);
    return QSizeF(w, w * 84 / 132);
}

// Works out where the minimap and the zoom pill go without touching a widget, so the same size and
// text scale give the same result. Negative sizes count as zero. At 800 by 600 and scale 1 the
// inset is 18, the minimap sits at (650, 498) and the pill is centred on the same bottom line.
DrawboardStagePlacement DrawboardStagePlacement::compute(QSizeF stage, double textScaleFactor) {
    DrawboardStagePlacement p;
    const double w = std::max(0.0, stage.width()), h = std::max(0.0, stage.height());
    const double c = DrawboardLayoutSpec::canvasControlInsetFor({w, h});
    const QSizeF mini = DrawboardLayoutSpec::minimapSizeFor({w, h});
    p.inset = c;
    p.minimapSize = mini;
    // Large text makes the pill wider, so above a scale of 1.3 the narrow form is used even on a
    // wide stage. placeStageParts() then hides the divider and the reset button.
    p.widePill = w >= 420 && textScaleFactor <= 1.3;
    // The assumed pill width, used to choose the arrangement. The widget itself is sized from its
    // own size hint in placeStageParts(), so a change to the pill's contents should be matched
    // here.
    const double e = p.widePill ? 171 : 132;
    p.pillWidth = e;
    // True if a centred pill ends at least 10 before the minimap with its 12 gap. At width 800 the
    // pill side is 314.5 + 171 + 10 = 495.5 against 638, so both fit side by side. At width 400 it
    // is 134 + 132 + 10 = 276 against 274, so they do not.
    const bool clears = (w - e) / 2 + e + 10 <= w - c - (mini.width() + 12);
    const bool roomForPill = w >= e + 2 * c;
    // The minimap is dropped when the stage is too narrow for it or lower than 240. If it cannot
    // stand beside the pill, there must also be height for stacking the two.
    p.minimapShown = w >= mini.width() + 12 + 2 * c && h >= 240 && (clears || h >= mini.height() + 112 + 2 * c);
    if (p.minimapShown) {
        // Beside the pill the minimap rests on the inset. Otherwise it is lifted over the 46-high
        // pill band with a gap of 10: at 400 by 600 that is 46 + 10 + 10 = 66 from the bottom.
        const double bottom = clears ? c : 46 + c + 10;
        p.minimapRect = QRectF(w - c - mini.width(), h - bottom - mini.height(), mini.width(), mini.height());
    }
    // When the two would collide, the pill moves to the right edge, below the minimap. On a stage
    // too narrow for the pill and both insets it is centred instead, and placeStageParts() cuts it
    // to the band.
    p.pillCentred = clears || !roomForPill;
    p.pillArea = QRectF(c, h - c - 46, std::max(0.0, w - 2 * c), 46);
    return p;
}

// ---------------------------------------------------------------- the page

void ZorvDrawContentView::setTextScaleFactor(double factor) { gDrawboardTextScale = factor > 0 ? factor : 1.0; }
double ZorvDrawContentView::textScaleFactor() { return gDrawboardTextScale; }

// Creates just the lasting skeleton: the themed workspace with a row that holds the canvas area.
// The stage, toolbar and panels depend on the controller's state and are made by build().
ZorvDrawContentView::ZorvDrawContentView(ZorvDrawContentController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ZorvDrawContentView"));
    // The page has to be able to take focus itself, since focusInEvent() is what hands it on to
    // the canvas.
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _workspace = new QWidget;
    _workspace->installEventFilter(this);
    auto *scope = new draw::EditorThemeScope(DrawboardTokens::editorTheme(), _workspace, this);
    outer->addWidget(scope);
    auto *row = new QHBoxLayout(_workspace);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _area = new QWidget(_workspace);
    _area->setObjectName(QStringLiteral("DrawboardCanvasArea"));
    // The stage is placed by hand, not by a layout, so eventFilter() must see the resizes of the
    // area and of the workspace to run layoutArea().
    _area->installEventFilter(this);
    // The stretch gives the canvas all the width the side panels leave. syncPanels() inserts the
    // panels around this item.
    row->addWidget(_area, 1);
    // The stage, the toolbar and the panels take their colours when built: a new brightness
    // builds them again.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        // With the key cleared, the comparison in build() no longer matches the current canvas
        // controller, so the stage and toolbar are replaced there even though the board is the
        // same.
        _stageCanvasKey = nullptr;
        delete _leftPanel;
        delete _leftHandle;
        delete _rightPanel;
        delete _rightHandle;
        // syncPanels() creates a panel only where the pointer is null, and the deleted widgets
        // must not be reached through the old pointers.
        _leftPanel = _leftHandle = _rightPanel = _rightHandle = nullptr;
        if (drawController())
            drawController()->updateView();
    });
}

ZorvDrawContentView::~ZorvDrawContentView() = default;

// Gives null when there is no controller or it has another type. buildStage() and syncPanels() do
// not check for that; they rely on build() having done so.
ZorvDrawContentController *ZorvDrawContentView::drawController() const {
    return qobject_cast<ZorvDrawContentController *>(controller());
}

// Brings the widgets in line with the controller. The order matters: the stage and panels must
// exist before the button states and positions are worked out, and the error text must be set
// before layoutArea() measures its label.
void ZorvDrawContentView::build() {
    ZorvDrawContentController *c = drawController();
    if (!c)
        return;
    QPalette pal = _workspace->palette();
    pal.setColor(QPalette::Window, DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
    _workspace->setAutoFillBackground(true);
    _workspace->setPalette(pal);
    // A new canvas controller means another board, and the old widgets are bound to the previous
    // one. While the controller has no canvas, buildStage() leaves _stage null, so each later
    // build() tries again.
    if (!_stage || c->canvasController() != _stageCanvasKey.data())
        buildStage();
    syncPanels();
    // There is no label until a stage exists. A failed load shows the message and disables canvas
    // and toolbar; a later successful load on the same stage undoes all of this.
    if (_errorLabel) {
        const bool failed = c->loadFailed();
        _errorLabel->setVisible(failed);
        _errorLabel->setText(c->loadErrorMessage().value_or(QString()));
        if (_canvas)
            _canvas->setEnabled(!failed);
        if (_toolbar)
            _toolbar->setEnabled(!failed);
    }
    refreshToolbar();
    layoutArea();
}

// Drops the current stage and toolbar and creates new ones for the present canvas. It leaves
// everything null when the canvas or view controller is missing, so the other methods test these
// pointers before use.
void ZorvDrawContentView::buildStage() {
    ZorvDrawContentController *c = drawController();
    // deleteLater() lets a widget finish the event it may be handling. The children go with these
    // two, so every pointer into them has to be cleared below.
    for (QWidget *w : {_stage, _toolbar})
        if (w)
            w->deleteLater();
    _stage = nullptr;
    _toolbar = nullptr;
    _canvas = nullptr;
    _mindmapViews = nullptr;
    _minimapFrame = _pill = _pillReset = nullptr;
    _pillScale = _errorLabel = nullptr;
    // The buttons belong to the toolbar just given up; refreshToolbar() and toolbarButton() would
    // otherwise walk over deleted widgets.
    _toolbarButtons.clear();
    // Stored before the early return, so the key matches the controller even when no stage can be
    // built yet.
    _stageCanvasKey = c->canvasController();
    if (!c->canvasController() || !c->viewController())
        return;
    const draw::InfiniteCanvasConfig config = DrawboardTokens::canvasConfig();
    _stage = new QWidget(_area);
    _stage->setObjectName(QStringLiteral("DrawboardCanvasStage"));
    _stage->installEventFilter(this);
    _canvas = new draw::InfiniteCanvasWidget(c->viewController(), config, _stage);
    _canvas->setObjectName(QStringLiteral("DrawboardCanvas"));
    // eventFilter() blocks input by comparing the watched object with the viewport, so the filter
    // has to be installed there and not just on the canvas.
    _canvas->viewport()->installEventFilter(this);
    _mindmapViews = new draw::MindmapCanvasViews(_canvas);

    // The minimap in a framed box in the panel colours.
    const DesktopTheme &theme = currentDesktopTheme();
    _minimapFrame = new QFrame(_stage);
    _minimapFrame->setObjectName(QStringLiteral("DrawboardMinimap"));
    _minimapFrame->setStyleSheet(QStringLiteral("#DrawboardMinimap { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                     .arg(drawboardColourCss(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)),
                                          drawboardColourCss(DesktopLayoutTokens::drawboardPanelBorderColor(theme))));
    auto *miniLayout = new QVBoxLayout(_minimapFrame);
    miniLayout->setContentsMargins(4, 4, 4, 4);
    // 124 by 76 is the largest frame of 132 by 84 less the layout's margins of 4 on each side;
    // placeStageParts() adjusts it for smaller stages.
    auto *minimap = new draw::MinimapWidget(c->viewController(), QSize(124, 76), config.backgroundColor, _minimapFrame);
    minimap->setObjectName(QStringLiteral("DrawboardMinimapView"));
    miniLayout->addWidget(minimap);

    // The zoom pill.
    auto *pillRow = new QWidget;
    auto *pillLayout = new QHBoxLayout(pillRow);
    pillLayout->setContentsMargins(4, 2, 4, 2);
    pillLayout->setSpacing(0);
    // The view controller is not owned by the pill, so the three button handlers check this
    // guarded pointer before they use it.
    QPointer<draw::InfiniteCanvasController> view = c->viewController();
    auto *zoomOut = new draw::ZoomIconButton(QStringLiteral("缩小"), QStringLiteral("circle-minus"), pillRow);
    connect(zoomOut, &QToolButton::clicked, pillRow, [view] {
        if (view)
            view->zoomOut();
    });
    _pillScale = new QLabel(pillRow);
    _pillScale->setObjectName(QStringLiteral("DrawboardZoomScale"));
    _pillScale->setFixedSize(56, 30);
    _pillScale->setAlignment(Qt::AlignCenter);
    QFont scaleFont = _pillScale->font();
    scaleFont.setPixelSize(scaledTextPixels(12));
    scaleFont.setWeight(QFont::ExtraBold);
    _pillScale->setFont(scaleFont);
    auto *zoomIn = new draw::ZoomIconButton(QStringLiteral("放大"), QStringLiteral("circle-plus"), pillRow);
    connect(zoomIn, &QToolButton::clicked, pillRow, [view] {
        if (view)
            view->zoomIn();
    });
    // The divider and the reset button share one holder, so placeStageParts() can hide both with a
    // single call in the narrow form.
    auto *reset = new QWidget(pillRow);
    auto *resetLayout = new QHBoxLayout(reset);
    resetLayout->setContentsMargins(0, 0, 0, 0);
    resetLayout->setSpacing(0);
    resetLayout->addWidget(drawboardDivider(reset, 4));
    auto *resetButton = new draw::ZoomIconButton(QStringLiteral("重置视图"), QStringLiteral("scan"), reset);
    connect(resetButton, &QToolButton::clicked, pillRow, [view] {
        if (view)
            view->resetView();
    });
    resetLayout->addWidget(resetButton);
    _pillReset = reset;
    pillLayout->addWidget(zoomOut);
    pillLayout->addWidget(_pillScale);
    pillLayout->addWidget(zoomIn);
    pillLayout->addWidget(reset);
    _pill = new draw::FloatingPill(pillRow, _stage);
    _pill->setObjectName(QStringLiteral("DrawboardZoomPill"));
    // The pill in the page's colours, like the toolbar: its own ground, the toolbar's icon
    // colour and the text colour for the scale, so it reads on the dark stage too.
    {
        QColor ground = DesktopLayoutTokens::neutralSurfaceRaisedColor(theme);
        ground.setAlpha(235);
        _pill->setStyleSheet(QStringLiteral("#DrawboardZoomPill { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                 .arg(drawboardColourCss(ground), drawboardColourCss(DesktopLayoutTokens::drawboardPanelBorderColor(theme))));
        for (draw::ZoomIconButton *b : {zoomOut, zoomIn, resetButton})
            b->setIconColor(DesktopLayoutTokens::mutedColor(theme));
        QPalette scalePalette = _pillScale->palette();
        scalePalette.setColor(QPalette::WindowText, DesktopLayoutTokens::textColor(theme));
        _pillScale->setPalette(scalePalette);
    }
    // The pill is the context object, so the connection ends when the pill is deleted and
    // rebuilding the stage does not pile up handlers.
    connect(c->viewController(), &draw::InfiniteCanvasController::changed, _pill, [this] { refreshPill(); });

    // The message of a board that could not be read, over the canvas that then takes no input.
    _errorLabel = new QLabel(_stage);
    _errorLabel->setObjectName(QStringLiteral("DrawboardLoadError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    _errorLabel->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 14px 18px; }")
                                   .arg(drawboardColourCss(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)),
                                        drawboardColourCss(DesktopLayoutTokens::textColor(theme)),
                                        drawboardColourCss(DesktopLayoutTokens::drawboardPanelBorderColor(theme))));
    _errorLabel->hide();

    buildToolbar();
    // _toolbar is the context object here, so buildToolbar() has to run first; the connection goes
    // away with the toolbar.
    connect(c->canvasController(), &draw::CanvasController::changed, _toolbar, [this] { refreshToolbar(); });
    // Qt does not show a child added to a parent that is already visible, so the new stage and
    // toolbar need an explicit show().
    _stage->show();
    _toolbar->show();
    _toolbar->raise();
    refreshPill();
}

// Creates the bar as a scroll area around one row of buttons. Undo, redo, save and the menu button
// are later found again by the tooltip texts given here, so a changed text must also be changed in
// refreshToolbar() or showMoreMenu().
void ZorvDrawContentView::buildToolbar() {
    ZorvDrawContentController *c = drawController();
    QPointer<ZorvDrawContentController> owner(c);
    // Over the whole page, panels included: opening a panel moves no tool.
    _toolbar = new QWidget(_workspace);
    _toolbar->setObjectName(QStringLiteral("DrawboardToolbar"));
    auto *frame = new QFrame(_toolbar);
    frame->setObjectName(QStringLiteral("DrawboardToolbarBar"));
    const DesktopTheme &theme = currentDesktopTheme();
    frame->setStyleSheet(QStringLiteral("#DrawboardToolbarBar { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(drawboardColourCss(DesktopLayoutTokens::neutralSurfaceRaisedColor(theme)),
                                  drawboardColourCss(DesktopLayoutTokens::drawboardPanelBorderColor(theme))));
    auto *scroll = new QScrollArea(frame);
    // A click on a button would otherwise give the focus to the scroll area around it, and the
    // canvas's shortcuts (undo, delete, arrows) would stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its natural width, and a narrow page shows part of it instead of squeezing the
    // buttons. Both scroll bars stay hidden.
    scroll->setWidgetResizable(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    _toolbarRow = new QWidget;
    auto *row = new QHBoxLayout(_toolbarRow);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    // Adds a button for one canvas tool. The same id is used to switch to the tool and to decide
    // whether the button is lit, so it must equal what the tool's id() returns.
    auto tool = [&](const QString &icon, const QString &tooltip, const QString &toolId) {
        auto *b = drawboardToolButton(
            icon, tooltip,
            [owner, toolId] {
                if (owner)
                    owner->setCanvasTool(toolId);
            },
            [owner, toolId] {
                return owner && owner->canvasController() && owner->canvasController()->currentTool() &&
                       owner->canvasController()->currentTool()->id() == toolId;
            },
            _toolbarRow);
        row->addWidget(b);
        _toolbarButtons << b;
    };
    // Adds a button that runs a function. Leaving selected out gives a button that is never lit;
    // the button is returned so that the panel toggles can be marked.
    auto action = [&](const QString &icon, const QString &tooltip, std::function<void()> run, std::function<bool()> selected = {}) {
        auto *b = drawboardToolButton(icon, tooltip, std::move(run), std::move(selected), _toolbarRow);
        row->addWidget(b);
        _toolbarButtons << b;
        return b;
    };
    auto divider = [&] { row->addWidget(drawboardDivider(_toolbarRow, 2)); };
    // The property marks the button as the left toggle. refreshToolbar() looks for it to switch
    // the tooltip between show and hide, so it does not depend on the text in view.
    action(DrawboardPanelIcon::iconName(DrawboardPanelIconType::panelLeftClose), QStringLiteral("显示图元库"), [owner] { if (owner) owner->toggleLeftPanel(); },
           [owner] { return owner && owner->isLeftPanelVisible(); })
        ->setProperty("drawboardToggle", QStringLiteral("left"));
    action(DrawboardPanelIcon::iconName(DrawboardPanelIconType::panelRightClose), QStringLiteral("显示检查器"), [owner] { if (owner) owner->toggleRightPanel(); },
           [owner] { return owner && owner->isRightPanelVisible(); })
        ->setProperty("drawboardToggle", QStringLiteral("right"));
    divider();
    tool(QStringLiteral("mouse-pointer-2"), QStringLiteral("选择"), QStringLiteral("select"));
    tool(QStringLiteral("hand"), QStringLiteral("拖动画布"), QStringLiteral("pan"));
    divider();
    tool(QStringLiteral("pen-line"), QStringLiteral("画笔"), QStringLiteral("pen"));
    tool(QStringLiteral("brush"), QStringLiteral("荧光笔"), QStringLiteral("highlighter"));
    tool(QStringLiteral("circle-minus"), QStringLiteral("直线"), QStringLiteral("line"));
    tool(QStringLiteral("activity"), QStringLiteral("折线"), QStringLiteral("polyline"));
    tool(QStringLiteral("git-branch"), QStringLiteral("曲线"), QStringLiteral("curve"));
    divider();
    // One button stands for all shape tools: it is lit whenever the current tool's id is a shape
    // id, whichever shape was picked.
    action(QStringLiteral("shapes"), QStringLiteral("图形"), [owner] { if (owner) owner->openShapeLibraryFromToolbar(); },
           [owner] {
               return owner && owner->canvasController() && owner->canvasController()->currentTool() &&
                      ZorvDrawContentController::isShapeToolId(owner->canvasController()->currentTool()->id());
           });
    tool(QStringLiteral("heading"), QStringLiteral("文字"), QStringLiteral("text"));
    tool(QStringLiteral("eraser"), QStringLiteral("橡皮擦"), QStringLiteral("eraser"));
    divider();
    action(QStringLiteral("undo-2"), QStringLiteral("撤销"), [owner] {
        if (owner && owner->canvasController())
            owner->canvasController()->undo();
    });
    action(QStringLiteral("redo-2"), QStringLiteral("重做"), [owner] {
        if (owner && owner->canvasController())
            owner->canvasController()->redo();
    });
    divider();
    action(QStringLiteral("network"), QStringLiteral("插入思维导图"), [owner] { if (owner) owner->addMindmap(); });
    action(QStringLiteral("file-text"), QStringLiteral("插入笔记卡片"), [owner] {
        if (owner)
            fireAndForget(owner->insertNoteCardFromPicker());
    });
    action(QStringLiteral("save"), QStringLiteral("保存数据"), [owner] {
        if (owner)
            fireAndForget(owner->saveNote());
    });
    divider();
    QPointer<ZorvDrawContentView> self(this);
    action(QStringLiteral("ellipsis"), QStringLiteral("更多"), [self] {
        if (self)
            self->showMoreMenu();
    });
    // Measured once every button is in the row, because the scroll area does not resize its widget
    // to follow later changes.
    _toolbarRow->adjustSize();
    scroll->setWidget(_toolbarRow);
    auto *frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(scroll);
    frame->setFixedHeight(int(DrawboardLayoutSpec::floatingToolbarHeight));
    auto *outer = new QHBoxLayout(_toolbar);
    outer->setContentsMargins(8, 8, 8, 0);
    outer->addWidget(frame, 0, Qt::AlignHCenter | Qt::AlignTop);
    // The extra 2 are the bar's border, 1 on each side. layoutArea() sets this limit again with
    // the page width taken into account.
    frame->setMaximumWidth(_toolbarRow->sizeHint().width() + 2);
}

// Compares the widget's current tooltip as well as the one from its settings, since
// refreshToolbar() sets new tooltips on the panel toggles. The first match wins, and null means no
// such button.
DesktopButton *ZorvDrawContentView::toolbarButton(const QString &tooltip) const {
    for (DesktopButton *b : _toolbarButtons)
        if (b->toolTip() == tooltip || b->settings().tooltip == tooltip)
            return b;
    return nullptr;
}

// Runs on each change of the canvas and at the end of build(). It updates the toggle tooltips and
// the enabled states, then repaints the buttons so that the selected tool is drawn anew.
void ZorvDrawContentView::refreshToolbar() {
    ZorvDrawContentController *c = drawController();
    if (!c || !c->canvasController())
        return;
    for (DesktopButton *b : _toolbarButtons) {
        const QString toggle = b->property("drawboardToggle").toString();
        if (toggle == QLatin1String("left"))
            b->setToolTip(c->isLeftPanelVisible() ? QStringLiteral("隐藏图元库") : QStringLiteral("显示图元库"));
        else if (toggle == QLatin1String("right"))
            b->setToolTip(c->isRightPanelVisible() ? QStringLiteral("隐藏检查器") : QStringLiteral("显示检查器"));
        // Undo, redo and save are recognised by the text they were built with. If the whole
        // toolbar is disabled after a failed load, Qt keeps its children disabled, so enabling a
        // button here has no visible effect until the toolbar is enabled again.
        const QString tip = b->settings().tooltip;
        if (tip == u"撤销")
            b->setEnabled(c->canvasController()->canUndo());
        else if (tip == u"重做")
            b->setEnabled(c->canvasController()->canRedo());
        else if (tip == u"保存数据")
            b->setEnabled(c->isCache());
        b->update();
    }
}

void ZorvDrawContentView::refreshPill() {
    ZorvDrawContentController *c = drawController();
    if (!_pillScale || !c || !c->viewController())
        return;
    // Rounded to the nearest whole percent: a scale of 0.666 reads 67%.
    _pillScale->setText(QString::number(std::lround(c->viewController()->transform().scale() * 100)) + u'%');
}

// Creates, replaces or removes the side panels to match the controller. Called from build(), which
// has already checked that the controller exists.
void ZorvDrawContentView::syncPanels() {
    ZorvDrawContentController *c = drawController();
    // The cast holds because the constructor gives the workspace a QHBoxLayout; another kind of
    // layout there would break it.
    auto *row = static_cast<QHBoxLayout *>(_workspace->layout());
    // A panel needs a canvas to work on and a positive width as well as its visible flag.
    const bool wantLeft = c->isLeftPanelVisible() && c->leftPanelWidth() > 0 && c->canvasController();
    const bool wantRight = c->isRightPanelVisible() && c->rightPanelWidth() > 0 && c->canvasController();
    QPointer<ZorvDrawContentController> owner(c);
    // A panel is replaced when it is no longer wanted, when its width differs, or when it was
    // built for another canvas. Widths are compared as whole pixels, as the frame has them: going
    // from 240.2 to 240.9 keeps the panel, going to 241 replaces it.
    const bool leftStale = _leftPanel && (!wantLeft || _leftPanel->width() != int(c->leftPanelWidth()) ||
                                          _leftPanel->property("drawboardCanvas").value<QObject *>() != c->canvasController());
    if (leftStale) {
        delete _leftPanel;
        delete _leftHandle;
        _leftPanel = _leftHandle = nullptr;
    }
    if (wantLeft && !_leftPanel) {
        auto *content = new draw::LeftShapePanel(c->canvasController(), [owner] {
            if (owner)
                owner->insertStickyNote();
        });
        _leftPanel = drawboardPanelFrame(true, content, DrawboardPanelIconType::shapeLibrary, DrawboardPanelIconType::panelLeftClose,
                                         c->leftPanelWidth(), [owner] { if (owner) owner->toggleLeftPanel(); },
                                         QStringLiteral("图元库"), _workspace);
        // Records which canvas the panel was built for, so that the check above can tell when the
        // board has been switched.
        _leftPanel->setProperty("drawboardCanvas", QVariant::fromValue<QObject *>(c->canvasController()));
        _leftHandle = new DrawboardPanelResizeHandle([owner](double dx) {
            if (owner)
                owner->setLeftPanelWidth(owner->leftPanelWidth() + dx);
        }, _workspace);
        // The resulting order in the row is left panel, left handle, canvas area, right handle,
        // right panel. The fixed indexes put the left pair in front whether or not a right panel
        // is there.
        row->insertWidget(0, _leftPanel);
        row->insertWidget(1, _leftHandle);
    }
    const bool rightStale = _rightPanel && (!wantRight || _rightPanel->width() != int(c->rightPanelWidth()) ||
                                            _rightPanel->property("drawboardCanvas").value<QObject *>() != c->canvasController());
    if (rightStale) {
        delete _rightPanel;
        delete _rightHandle;
        _rightPanel = _rightHandle = nullptr;
    }
    if (wantRight && !_rightPanel) {
        auto *content = new draw::RightInspectorPanel(c->canvasController());
        _rightPanel = drawboardPanelFrame(false, content, DrawboardPanelIconType::inspector, DrawboardPanelIconType::panelRightClose,
                                          c->rightPanelWidth(), [owner] { if (owner) owner->toggleRightPanel(); },
                                          QStringLiteral("检查器"), _workspace);
        _rightPanel->setProperty("drawboardCanvas", QVariant::fromValue<QObject *>(c->canvasController()));
        _rightHandle = new DrawboardPanelResizeHandle([owner](double dx) {
            if (owner)
                owner->setRightPanelWidth(owner->rightPanelWidth() - dx);
        }, _workspace);
        row->addWidget(_rightHandle);
        row->addWidget(_rightPanel);
    }
}

// Focus given to the page goes on to the canvas, where the keyboard shortcuts work. With no
// canvas, or one that is hidden or disabled after a failed load, the page keeps the focus itself.
void ZorvDrawContentView::focusInEvent(QFocusEvent *event) {
    if (_canvas && _canvas->isEnabled() && _canvas->isVisible()) {
        _canvas->setFocus(event->reason());
        return;
    }
    ui::MvcView::focusInEvent(event);
}

bool ZorvDrawContentView::eventFilter(QObject *watched, QEvent *event) {
    // A board that could not be read takes no input: nothing drawn on it could be kept.
    if (_canvas && watched == _canvas->viewport() && drawController() && drawController()->loadFailed()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        // Paint, resize and other events still pass, so the canvas goes on being drawn under the
        // error message.
        default:
            break;
        }
    }
    // layoutArea() resizes the stage, which can bring the filter back here for the stage's own
    // resize. That second pass sets the same geometry, for which Qt sends no further resize, so it
    // ends there.
    if (event->type() == QEvent::Resize && (watched == _area || watched == _stage || watched == _workspace))
        layoutArea();
    return ui::MvcView::eventFilter(watched, event);
}

// Places what no layout manages: the stage fills the area, and the toolbar spans the top of the
// whole workspace. Called at the end of build() and on each resize.
void ZorvDrawContentView::layoutArea() {
    ZorvDrawContentController *c = drawController();
    const QSize size = _area->size();
    if (c)
        c->restorePendingViewportCenterAfterLayout(QSizeF(size));
    if (_stage)
        _stage->setGeometry(0, 0, size.width(), size.height());
    if (_toolbar) {
        const int width = _workspace->width();
        _toolbar->setGeometry(0, 0, width, int(DrawboardLayoutSpec::floatingToolbarFrameHeight));
        // The 16 are the toolbar's side margins of 8 each. With a row of 700, a page 1000 wide
        // gives a bar of at most 702, and a page 600 wide limits it to 584.
        if (auto *bar = _toolbar->findChild<QFrame *>(QStringLiteral("DrawboardToolbarBar")))
            bar->setMaximumWidth(std::max(0, std::min(width - 16, _toolbarRow->sizeHint().width() + 2)));
        // Panels made after the toolbar are stacked above it as later children of the workspace,
        // so it is raised at every layout.
        _toolbar->raise();
    }
    placeStageParts();
}

// Applies the computed placement to the widgets. The minimap, the pill and the error label are
// siblings and are raised in that order, which leaves the error message on top.
void ZorvDrawContentView::placeStageParts() {
    if (!_stage)
        return;
    const QSizeF size(_stage->size());
    _placement = DrawboardStagePlacement::compute(size, gDrawboardTextScale);
    if (_canvas)
        _canvas->setGeometry(0, 0, _stage->width(), _stage->height());
    if (_mindmapViews) {
        if (auto *layer = _mindmapViews->editingLayer())
            layer->raise();
    }
    if (_minimapFrame) {
        _minimapFrame->setVisible(_placement.minimapShown);
        if (_placement.minimapShown) {
            _minimapFrame->setGeometry(_placement.minimapRect.toRect());
            // The 8 are the frame layout's margins of 4 on each side; a frame of 132 by 84 holds a
            // map of 124 by 76.
            if (auto *mini = _minimapFrame->findChild<draw::MinimapWidget *>())
                mini->setFixedSize(_placement.minimapRect.toRect().size() - QSize(8, 8));
            _minimapFrame->raise();
        }
    }
    if (_pill) {
        // The reset part must be shown or hidden before the pill is measured, or the hint would
        // belong to the other form.
        _pillReset->setVisible(_placement.widePill);
        _pill->adjustSize();
        QSize hint = _pill->sizeHint();
        const QRectF band = _placement.pillArea;
        // Scaled down to fit: a pill wider than its band is clipped to it.
        const int width = std::min(hint.width(), int(band.width()));
        // QRectF::right() is left plus width, so no pixel correction is needed. On a stage 400
        // wide the band runs from 10 to 390, and a right-aligned pill 132 wide starts at 258.
        const double x = _placement.pillCentred ? band.left() + (band.width() - width) / 2 : band.right() - width;
        _pill->setGeometry(int(x), int(band.bottom() - hint.height()), width, hint.height());
        _pill->raise();
    }
    if (_errorLabel) {
        // Leaves 16 on each side and stops at 420: a stage 400 wide gives 368. The width is fixed
        // before adjustSize() because the height of wrapped text depends on it.
        const int w = std::min(_stage->width() - 32, 420);
        _errorLabel->setFixedWidth(std::max(0, w));
        _errorLabel->adjustSize();
        _errorLabel->move((_stage->width() - _errorLabel->width()) / 2, (_stage->height() - _errorLabel->height()) / 2);
        _errorLabel->raise();
    }
}

// ---------------------------------------------------------------- actions

void ZorvDrawContentView::showMoreMenu() {
    QPointer<ZorvDrawContentView> self(this);
    DesktopButton *anchor = toolbarButton(QStringLiteral("更多"));
    fireAndForget([self, anchor = QPointer<DesktopButton>(anchor)]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // The menu opens 4 below the button and starts 152 to the left of its left edge. If no
        // button was found, it opens at the mouse pointer.
        const QPointF at = anchor ? anchor->mapToGlobal(QPointF(-152, anchor->height() + 4)) : QCursor::pos();
        QList<DesktopPopupMenuEntry> entries{desktopPopupMenuItem(QStringLiteral("history"), QStringLiteral("历史版本"), 1),
                                             desktopPopupMenuItem(QStringLiteral("download"), QStringLiteral("导出为图片"), 2),
                                             desktopPopupMenuItem(QStringLiteral("info"), QStringLiteral("详情"), 3)};
        const DesktopMenuPosition position = DesktopMenuPosition::at(self, at);
        const QVariant chosen = co_await showDesktopMenu(self, entries, position);
        // The page may have been closed while the menu was open, so it is checked again after the
        // wait.
        if (!self)
            co_return;
        // The cases match the numbers given to the entries above. An invalid QVariant converts to
        // 0, which matches none of them, so nothing happens.
        switch (chosen.toInt()) {
        case 1:
            self->showHistoryDialog();
            break;
        case 2:
            fireAndForget(self->exportPng());
            break;
        case 3:
            self->showNoteInfo();
            break;
        default:
            break;
        }
    });
}

QString ZorvDrawContentView::contentSizeText(int characters) { return NoteInfoFields::sizeText(characters); }

void ZorvDrawContentView::showNoteInfo() {
    ZorvDrawContentController *c = drawController();
    if (!c)
        return;
    // The note views' details dialog; the size is the board's serialised length now.
    NoteInfoFields fields = NoteInfoFields::of(*c);
    fields.contentLength = c->currentDocumentContentLength();
    // Without loaded note information there is no id to show, so a placeholder takes its place.
    if (!c->noteProvider() || !c->noteProvider()->hasInfo())
        fields.uuid = QStringLiteral("--");
    fireAndForget(showNoteInfoDialog(this, fields));
}

// History needs a provider, an id that is not blank, and a note that is not deleted.
// showHistoryDialog() relies on the first of these when it uses the provider without another
// check.
bool ZorvDrawContentView::canOpenHistory() const {
    ZorvDrawContentController *c = drawController();
    NoteItemProvider *provider = c ? c->noteProvider() : nullptr;
    if (!provider)
        return false;
    const QString uuid = provider->infoUuid().trimmed();
    if (uuid.isEmpty())
        return false;
    // A document page's node carries its own deleted flag.
    if (auto *page = dynamic_cast<ZorvDocNoteProvider *>(provider))
        return !(page->info && page->info->deleted);
    return !provider->infoDeleted();
}

void ZorvDrawContentView::showHistoryDialog() {
    ZorvDrawContentController *c = drawController();
    if (!c)
        return;
    auto toast = [](const QString &text, QWidget *where) {
        // The toast function is an optional hook; where none is set, the message is dropped
        // without an error.
        if (richContentControllerUi().toast)
            richContentControllerUi().toast(text, where);
    };
    if (!canOpenHistory()) {
        toast(QStringLiteral("当前笔记无法查看历史版本"), this);
        return;
    }
    // Stays empty for other kinds of provider; the dialog then has the id and the space id to go
    // by.
    std::optional<ZorvNote> note;
    if (auto *provider = dynamic_cast<ZorvNoteProvider *>(c->noteProvider()))
        note = provider->info;
    // The id and the space id are copied before the coroutine starts, so it does not need the
    // controller or the provider while the dialog is open.
    const QString uuid = c->noteProvider()->infoUuid().trimmed();
    const QString spaceId = c->noteProvider()->spaceId();
    QPointer<ZorvDrawContentView> self(this);
    fireAndForget([self, note, uuid, spaceId, toast]() -> QCoro::Task<> {
        try {
            QWidget *where = self;
            co_await DesktopNoteHistoryDialog::show(where, note, uuid, spaceId);
        } catch (const std::exception &e) {
            toast(QStringLiteral("打开历史版本失败：") + QString::fromUtf8(e.what()), self);
        }
    });
}

QCoro::Task<> ZorvDrawContentView::exportPng() {
    auto toast = [](const QString &text, QWidget *where) {
        if (richContentControllerUi().toast)
            richContentControllerUi().toast(text, where);
    };
    ZorvDrawContentController *c = drawController();
    if (!c || !c->canvasController())
        co_return;
    const auto elements = c->canvasController()->elements();
    // Null and non-exportable elements do not count, so a board with nothing else is reported as
    // empty. An empty list gives the same result, as none_of is true for it.
    if (std::none_of(elements.begin(), elements.end(), [](const draw::ElementPtr &e) { return e && isExportableDrawboardElement(*e); })) {
        toast(QStringLiteral("画布为空，无内容可导出"), this);
        co_return;
    }
    QPointer<ZorvDrawContentView> self(this);
    QString failure;
    try {
        // Title, document and pixel ratio are read before the first wait. After it the code works
        // with these locals, the global hooks and the guarded self, because the page may be gone
        // by then.
        const QString title = c->noteTitle();
        const QString document = c->serializeDocument();
        const double ratio = devicePixelRatioF();
        QByteArray png = co_await exportZorvLineDrawboardPng(*c->canvasController(), document, ratio);
        // A title of nothing but spaces counts as empty and gets the fallback name.
        const QString fileName = buildDrawboardPngFileName(title.trimmed().isEmpty() ? QStringLiteral("未命名笔记") : title);
        std::optional<QString> path;
        if (richContentControllerUi().saveFile) {
            const QStringList extensions{QStringLiteral("png")};
            path = co_await richContentControllerUi().saveFile(fileName, extensions);
        }
        // No save hook, or a dialog that returns no path, ends the export without a file and
        // without a message.
        if (path && !path->isEmpty()) {
            writeExportFile(*path, png);
            // The file is written even if the page has closed in the meantime; just the message
            // needs a page that is still there.
            if (self && self->isMounted())
                toast(QStringLiteral("导出成功：") + *path, self);
        }
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!failure.isEmpty() && self)
        toast(QStringLiteral("导出失败：") + failure, self);
}

} // namespace zorv
