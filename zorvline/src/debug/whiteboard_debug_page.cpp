/*
 * Builds a sample whiteboard, arranges it at the zoom named in the scene and delays the screenshot
 * until its slow parts are ready. The widget's constructor creates the canvas, view and overlays,
 * then applyTheme fills the board through whiteboardDebugElements and decorate. Once the event
 * loop runs, arrange sets the viewport and polls for the decoded picture and the snapshot card
 * before it drops the capture hold. A change of brightness goes through applyTheme again, which
 * rebuilds the board because the element colours are fixed when the elements are made.
 */
#include "debug/whiteboard_debug_page.h"
#include "core/screenshot/screenshot_wait.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "core/screenshot/auto_screenshot.h"
#include "kit/theme/debug_brightness.h"
#include "core/screenshot/screenshot_registry.h"
#include "debug/whiteboard_panels_debug_page.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/connector_elements.h"
#include "zorv_draw/elements/image_element.h"
#include "zorv_draw/elements/shape_elements.h"
#include "zorv_draw/elements/text_element.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "zorv_draw/infinite_canvas/minimap_widget.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/widgets/canvas_widget_layer.h"
#include "zorv_draw/widgets/widget_element_registry.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <numbers>
#include <type_traits>

namespace zorv {

namespace {

using namespace zorv::draw;

// A card with a title bar and lines, the embedded view of the sample board.
class WhiteboardDebugCard : public CanvasEmbeddedView {
public:
    WhiteboardDebugCard(QString title, QColor accent) : _title(std::move(title)), _accent(accent) {}
    void paint(QPainter &p, QSizeF size) override {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xD0, 0xD5, 0xDD), 1));
        // The half-pixel inset keeps the 1-pixel outline inside the card's area; centred on the
        // very edge, half of it would fall outside.
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), size - QSizeF(1, 1)), 8, 8);
        p.setPen(Qt::NoPen);
        p.setBrush(_accent);
        // The bar is rounded on all four corners, then the plain rectangle over its lower half
        // squares the bottom ones, so just the top corners follow the card's outline.
        p.drawRoundedRect(QRectF(0, 0, size.width(), 30), 8, 8);
        p.drawRect(QRectF(0, 15, size.width(), 15));
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(14);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(10, 0, size.width() - 20, 30), Qt::AlignVCenter | Qt::AlignLeft, _title);
        p.setBrush(QColor(0xE5, 0xE7, 0xEB));
        // For a card 250 wide the lines are 200, 162.5 and 125 wide, at y 44, 62 and 80.
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(10, 44 + i * 18, size.width() * (0.8 - i * 0.15), 8), 4, 4);
    }

private:
    QString _title;
    QColor _accent;
};

// Makes the view for elements of type "debug_card". The accent tells the two render modes apart in
// the picture: blue for live, green for snapshot.
class WhiteboardDebugCardBuilder : public WidgetElementBuilder {
public:
    std::unique_ptr<CanvasEmbeddedView> build(const CanvasWidgetElement &e, const CanvasWidgetBuildContext &) override {
        const Json &data = e.widgetData();
        // The key is checked before it is read, because operator[] on a const object needs it to
        // exist, and the type because get would throw on a non-string. Without a usable title the
        // card has an empty one.
        const QString title = data.contains("title") && data["title"].is_string()
                                  ? QString::fromStdString(data["title"].get<std::string>())
                                  : QString();
        return std::make_unique<WhiteboardDebugCard>(title, e.fields().renderMode == CanvasWidgetRenderMode::live
                                                                ? QColor(0x25, 0x63, 0xEB)
                                                                : QColor(0x10, 0xB9, 0x81));
    }
    bool wantsSelectionFrame() const override { return true; }
};

PaintStyle whiteboardDebugStroke(Argb color, double width = 2) {
    PaintStyle s;
    s.color = color;
    s.strokeWidth = width;
    return s;
}

PaintStyle whiteboardDebugFill(Argb color) {
    PaintStyle s;
    s.color = color;
    s.paintingStyle = PaintingStyle::fill;
    s.strokeWidth = 0;
    return s;
}

ShapeLabel whiteboardDebugLabel(const QString &text, Argb color) {
    ShapeLabel l;
    l.label = text;
    l.labelStyle.color = color;
    return l;
}

// Draws the sample picture in memory and returns it as a PNG data URL, so the board depends on no
// image file.
QString whiteboardDebugPicture() {
    // A new QImage holds uninitialised pixels; the gradient below covers the full rectangle, so
    // none of them show.
    QImage image(160, 100, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 160, 100);
    g.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
    g.setColorAt(1, QColor(0xEC, 0x48, 0x99));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(255, 255, 255, 200));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(120, 30), 16, 16);
    p.setBrush(QColor(0x1F, 0x29, 0x37, 180));
    p.drawPolygon(QPolygonF({QPointF(0, 100), QPointF(60, 40), QPointF(110, 100)}));
    // Painting is ended explicitly, since the image is encoded while the painter object is still
    // in scope.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Fills the canvas with the sample board for one brightness. The shapes, text, picture and cards
// go in first with replaceElements; the connectors follow one by one, as they name the shapes in
// their bindings and two of them have their points computed by the canvas. A repeated call starts
// again from the replaced list, with the same element ids.
QList<ElementPtr> whiteboardDebugElements(CanvasController &canvas, bool dark) {
    const Argb ink = dark ? 0xFFE5E7EB : 0xFF1F2937;
    QList<ElementPtr> list;
    // A box shape of the kind: its outline colour, its fill (light and dark) and its label.
    auto box = [&]<typename Element>(const QString &id, Rect rect, Argb stroke, Argb lightFill, Argb darkFill,
                                     const QString &label, const QString &shapeKey = QString()) {
        typename Element::Fields f;
        // The shape key is set for the drawio type alone; the compile-time test keeps this line
        // out of the rectangle and ellipse versions.
        if constexpr (std::is_same_v<Element, DrawioShapeElement>)
            f.shapeKey = shapeKey;
        f.rect = rect;
        f.strokeStyle = whiteboardDebugStroke(stroke);
        f.fillStyle = whiteboardDebugFill(dark ? darkFill : lightFill);
        f.label = whiteboardDebugLabel(label, ink);
        list << Element::create(id, f);
    };
    // The element type appears in no parameter, so it can't be deduced and has to be given through
    // operator(). The rectangle is left, top, right, bottom: this one is 220 wide and 120 high.
    box.operator()<RectElement>(QStringLiteral("plan"), {80, 80, 300, 200}, 0xFF2563EB, 0xFFDBEAFE, 0xFF1E3A8A,
                                QStringLiteral("需求分析"));
    box.operator()<EllipseElement>(QStringLiteral("review"), {480, 60, 680, 200}, 0xFF10B981, 0xFFD1FAE5, 0xFF064E3B,
                                   QStringLiteral("设计评审 ✓"));
    box.operator()<DrawioShapeElement>(QStringLiteral("decide"), {470, 320, 690, 460}, 0xFFF59E0B, 0xFFFEF3C7, 0xFF78350F,
                                       QStringLiteral("是否上线？"), QStringLiteral("rhombus"));
    box.operator()<DrawioShapeElement>(QStringLiteral("store"), {100, 360, 260, 500}, 0xFF8B5CF6, 0xFFEDE9FE, 0xFF4C1D95,
                                       QStringLiteral("数据库"), QStringLiteral("cylinder"));

    TextElement::Fields title;
    title.position = {760, 120};
    title.text = QStringLiteral("旋转的标题 Rotated");
    title.style = TextStyle::withDefaults(22);
    title.style.color = ink;
    // Minus one twelfth of pi is -15 degrees.
    title.rotation = -std::numbers::pi / 12;
    list << TextElement::create(QStringLiteral("title"), title);

    ImageElement::Fields picture;
    picture.rect = {760, 260, 920, 360};
    picture.imageData = whiteboardDebugPicture();
    list << ImageElement::create(QStringLiteral("picture"), picture);

    CanvasWidgetElement::Fields live;
    live.worldRect = {760, 420, 1010, 580};
    live.widgetType = QStringLiteral("debug_card");
    live.widgetData = std::make_shared<const Json>(Json{{"title", "实时视图 Live"}});
    live.renderMode = CanvasWidgetRenderMode::live;
    list << CanvasWidgetElement::create(QStringLiteral("live-card"), live);
    // The copy keeps the type "debug_card", so both cards come from the same builder; the
    // rectangle, the title and the render mode differ.
    CanvasWidgetElement::Fields snap = live;
    snap.worldRect = {1060, 420, 1310, 580};
    snap.widgetData = std::make_shared<const Json>(Json{{"title", "快照视图 Snapshot"}});
    snap.renderMode = CanvasWidgetRenderMode::snapshot;
    list << CanvasWidgetElement::create(QStringLiteral("snapshot-card"), snap);

    canvas.replaceElements(list);
    // Connectors bound to the shapes: a line and two routed polylines.
    LineElement::Fields line;
    // The ends are written out to match the bound anchors: the right side of "plan" is x 300 at
    // mid-height (80 + 200) / 2 = 140, the left side of "review" is x 480 at y 130. If a shape's
    // rectangle changes, these numbers must change with it.
    line.start = {300, 140};
    line.end = {480, 130};
    line.style = whiteboardDebugStroke(0xFF64748B);
    // The default head size is taken from a fresh LineArrowStyle, so that just the arrow types are
    // chosen here: none at the start, normal at the end.
    line.arrowStyle = LineArrowStyle{LineArrowType::none, LineArrowType::normal, LineArrowStyle().headSize};
    line.startBinding = SnapBinding{QStringLiteral("plan"), QStringLiteral("right")};
    line.endBinding = SnapBinding{QStringLiteral("review"), QStringLiteral("left")};
    line.label.label = QStringLiteral("提交");
    line.label.labelStyle.color = ink;
    canvas.addElement(LineElement::create(QStringLiteral("submit"), line));
    auto routed = [&](const QString &id, const QString &from, const QString &fromAnchor, QPointF a, const QString &to,
                      const QString &toAnchor, QPointF b, const QString &label) {
        PolylineElement::Fields f;
        f.startBinding = SnapBinding{from, fromAnchor};
        f.endBinding = SnapBinding{to, toAnchor};
        // The bindings are filled in before this call because the route is computed from them as
        // well as from the two end points.
        f.points = canvas.routeConnector(id, a, f.startBinding, b, f.endBinding);
        f.style = whiteboardDebugStroke(0xFF64748B);
        f.arrowStyle = LineArrowStyle{LineArrowType::none, LineArrowType::normal, LineArrowStyle().headSize};
        f.label.label = label;
        f.label.labelStyle.color = ink;
        canvas.addElement(PolylineElement::create(id, f));
    };
    // The points are again the middles of the bound sides: "review" spans x 480 to 680, so its
    // bottom anchor is (580, 200), straight above the top of "decide" at (580, 320).
    routed(QStringLiteral("to-decide"), QStringLiteral("review"), QStringLiteral("bottom"), {580, 200},
           QStringLiteral("decide"), QStringLiteral("top"), {580, 320}, QString());
    routed(QStringLiteral("to-store"), QStringLiteral("decide"), QStringLiteral("left"), {470, 390}, QStringLiteral("store"),
           QStringLiteral("top"), {180, 360}, QStringLiteral("否"));
    // Read back from the canvas, since the local list lacks the connectors.
    return canvas.elements();
}

// The page itself: the canvas fills the layout, while the minimap and the zoom bar are children
// outside it that placeOverlays positions by hand.
class WhiteboardDebugPageWidget : public QWidget {
public:
    explicit WhiteboardDebugPageWidget(const QString &scene) : _brightness(scene.section(u'-', 1, 1)) {
        setObjectName(QStringLiteral("WhiteboardDebugPage"));
        bool ok = false;
        // "0.3-dark" gives zoom 0.3 and brightness "dark". An empty scene, text that is no number,
        // zero or NaN falls back to zoom 1; the negated comparison is what catches NaN.
        _zoom = scene.section(u'-', 0, 0).toDouble(&ok);
        if (!ok || !(_zoom > 0))
            _zoom = 1;
        // Registered before applyTheme creates the cards, so the type is known by the time they
        // need a view.
        WidgetElementRegistry::registerBuilder(QStringLiteral("debug_card"), std::make_shared<WhiteboardDebugCardBuilder>());
        _canvas = new CanvasController(this);
        _view = new InfiniteCanvasController(_canvas, this);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        _widget = new InfiniteCanvasWidget(_view, configFor(currentDesktopTheme().isDark()), this);
        layout->addWidget(_widget);
        _minimap = new MinimapWidget(_view, QSize(200, 130), configFor(currentDesktopTheme().isDark()).backgroundColor, this);
        _zoomBar = new QWidget(this);
        auto *bar = new QHBoxLayout(_zoomBar);
        bar->setContentsMargins(6, 2, 6, 2);
        bar->setSpacing(2);
        auto *out = new ZoomIconButton(QStringLiteral("缩小"), QStringLiteral("circle-minus"), _zoomBar);
        _zoomText = new QLabel(_zoomBar);
        _zoomText->setMinimumWidth(44);
        _zoomText->setAlignment(Qt::AlignCenter);
        auto *in = new ZoomIconButton(QStringLiteral("放大"), QStringLiteral("circle-plus"), _zoomBar);
        auto *reset = new ZoomIconButton(QStringLiteral("重置视图"), QStringLiteral("scan"), _zoomBar);
        _zoomButtons = {out, in, reset};
        bar->addWidget(out);
        bar->addWidget(_zoomText);
        bar->addWidget(in);
        bar->addWidget(reset);
        connect(out, &QToolButton::clicked, this, [this] { _view->zoomOut(); });
        connect(in, &QToolButton::clicked, this, [this] { _view->zoomIn(); });
        connect(reset, &QToolButton::clicked, this, [this] { _view->resetView(); });
        connect(_view, &InfiniteCanvasController::changed, this, [this] { refreshZoomText(); });
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyTheme(); });
        // Taken before the deferred arrange is queued, so the capture is held across the gap until
        // the event loop gets to it.
        _hold = AutoScreenshotRunner::holdCapture();
        // The first call also builds the board, as _built is still false.
        applyTheme();
        QPointer<WhiteboardDebugPageWidget> self(this);
        // Deferred to the event loop because the constructor runs before the widget has its final
        // size, which arrange needs for the viewport.
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->arrange();
        });
    }

protected:
    // The overlays aren't in the layout, so they have to be moved whenever the size changes.
    void resizeEvent(QResizeEvent *event) override {
        QWidget::resizeEvent(event);
        placeOverlays();
    }

private:
    static InfiniteCanvasConfig configFor(bool dark) {
        return InfiniteCanvasConfig::desktopEditor(dark ? 0xFF1B1D22 : 0xFFFBFCFD, dark);
    }

    void applyTheme() {
        const bool dark = currentDesktopTheme().isDark();
        const InfiniteCanvasConfig config = configFor(dark);
        _widget->setConfig(config);
        _minimap->setBackgroundColor(dark ? 0xFF2A2D33 : 0xFFF1F3F6);
        for (ZoomIconButton *button : _zoomButtons)
            button->setIconColor(dark ? QColor(0xE5, 0xE7, 0xEB) : QColor(0x37, 0x41, 0x51));
        _zoomBar->setStyleSheet(dark ? QStringLiteral("background: #2A2D33; color: #E5E7EB; border-radius: 8px;")
                                     : QStringLiteral("background: #FFFFFF; color: #1F2937; border-radius: 8px;"));
        // The board is rebuilt when the brightness really changed. _built is needed for the first
        // call in light mode, where _dark already equals dark and the board would otherwise stay
        // empty.
        if (_dark != dark || !_built) {
            _dark = dark;
            _built = true;
            whiteboardDebugElements(*_canvas, dark);
            decorate();
        }
    }

    // The selection, the marquee and the snap marker the page shows.
    void decorate() {
        _canvas->setTool(QStringLiteral("select"));
        _canvas->select(QStringLiteral("plan"));
        // The marquee surrounds "decide" with 30 units to spare at the sides and 20 above and
        // below.
        _canvas->setSelectionRect(Rect{440, 300, 720, 480});
        // The marker sits on the right anchor of "store": x 260, y (360 + 500) / 2 = 430.
        _canvas->setSnapPreview(SnapResult{SnapPoint{QStringLiteral("store"), QStringLiteral("right"), {260, 430}}, 0});
    }

    void arrange() {
        // The real viewport size is handed over first, because placing a board point at the middle
        // of the view depends on it.
        _view->setViewportSize(_widget->viewport()->size());
        // The board's middle at the view's middle, at the scene's zoom.
        _view->applyViewport(DocumentViewport{_zoom, 690.0, 330.0});
        placeOverlays();
        refreshZoomText();
        // Once the picture is decoded and the snapshot card captured.
        QPointer<WhiteboardDebugPageWidget> self(this);
        // The check holds itself only weakly: the step it schedules keeps it, and it goes once
        // no step is pending (a strong capture of itself would keep it for ever).
        auto check = std::make_shared<std::function<void(int)>>();
        *check = [self, weak = std::weak_ptr<std::function<void(int)>>(check)](int tries) {
            if (!self)
                return;
            const auto picture = elementCast<ImageElement>(self->_canvas->elementById(QStringLiteral("picture")));
            // Below zoom 1 the snapshot card isn't waited for, so there the decoded picture alone
            // decides.
            const bool ready = picture && !picture->image().isNull() &&
                               (self->_zoom < 1 || self->_widget->layer().hasSnapshot(QStringLiteral("snapshot-card")));
            // With 50 ms between tries the wait gives up after about 5 seconds and lets the
            // capture go ahead with what is there, so a picture that fails to decode can't block
            // it for good.
            if (ready || tries > 100) {
                // The repaint is requested before the hold is dropped, so the capture can include
                // what has just become ready.
                self->_widget->viewport()->update();
                self->_hold.reset();
                return;
            }
            // The lock succeeds during a running step: the first is owned by the local in arrange,
            // later ones by the capture of the scheduled call. The captured copy then keeps the
            // function alive until the next try.
            if (const auto again = weak.lock())
                screenshotLater(std::chrono::milliseconds(50), self, [again, tries] { (*again)(tries + 1); });
        };
        (*check)(0);
    }

    void placeOverlays() {
        const int margin = 12;
        // Bottom right corner: in a 1200 x 800 window a 200 x 130 minimap lands at (988, 658).
        _minimap->move(width() - _minimap->width() - margin, height() - _minimap->height() - margin);
        // The bar's size is settled before its position, because y is computed from its height.
        _zoomBar->adjustSize();
        _zoomBar->move(margin, height() - _zoomBar->height() - margin);
        // Too small a window shows the canvas alone.
        _minimap->setVisible(width() >= 480 && height() >= 360);
        _minimap->raise();
        _zoomBar->raise();
    }

    // A scale of 0.3 reads "30%". Just "%1" is a placeholder; the last percent sign stays as text.
    void refreshZoomText() { _zoomText->setText(QStringLiteral("%1%").arg(qRound(_view->transform().scale() * 100))); }

    DebugBrightness _brightness;
    double _zoom = 1;
    bool _dark = false;
    bool _built = false;
    CanvasController *_canvas = nullptr;
    InfiniteCanvasController *_view = nullptr;
    InfiniteCanvasWidget *_widget = nullptr;
    MinimapWidget *_minimap = nullptr;
    QWidget *_zoomBar = nullptr;
    QLabel *_zoomText = nullptr;
    QList<ZoomIconButton *> _zoomButtons;
    // Shared with the screenshot runner's hold: reset by arrange once the board is ready, or
    // released with the widget if it is deleted earlier.
    std::shared_ptr<void> _hold;
};

} // namespace

QWidget *WhiteboardDebugPage::makePage(const QString &scene) { return new WhiteboardDebugPageWidget(scene); }

void WhiteboardDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    RouteTable::addExtraRoute(sceneRoute);
    Routes::setBuilder(route, [](QWidget *, const RouteState &) -> QWidget * { return makePage(QString()); });
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        // The panels test comes before the zoom parsing, which would take "panels-dark" for an
        // invalid zoom and show the plain board. The prefix is cut off, so the panels page
        // receives "-dark".
        const QString scene = state.pathParameters.value(QStringLiteral("scene"));
        // "panels…": the editor's side panels beside a board.
        if (scene.startsWith(QLatin1String("panels")))
            return WhiteboardPanelsDebugPage::makePage(scene.mid(6));
        return makePage(scene);
    });
    ScreenshotRegistry::registerComponent(QStringLiteral("whiteboard"), {QStringLiteral("白板画布"), 1200, 800,
                                                                         [](QWidget *) { return makePage(QString()); }});
}

} // namespace zorv
