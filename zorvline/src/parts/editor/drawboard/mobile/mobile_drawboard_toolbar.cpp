/*
 * Draws the phone's drawboard toolbar: a row of tool buttons that scrolls sideways, a colour
 * button and one that opens the tool sheet. Presses go to the controller or the canvas brush, and
 * the canvas's changed signal brings the result back through refresh, which alone sets the
 * buttons' selection marks. The colour popup is a layer in the window's overlay rather than a
 * child of the bar, so the bar tracks it in _colorPopupEntry and must take it down itself. Choices
 * dismiss the popup before they touch the canvas, since a change arriving while it is open builds
 * it anew.
 */
#include "parts/editor/drawboard/mobile/mobile_drawboard_toolbar.h"
#include "moc_mobile_drawboard_toolbar.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_text_editor_dialog.h"
#include "parts/editor/drawboard/mobile/mobile_drawboard_tool_sheets.h"
#include "parts/editor/drawboard/zorv_draw_content_controller.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/tools/canvas_tool.h"
#include "zorv_draw/ui/color_picker_dialog.h"
#include "zorv_ui/pointer_down_watcher.h"
#include "zorv_ui/popup_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScroller>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace zorv {

namespace {

// id is what setCanvasTool receives and what refresh compares with the current tool's id; label is
// also the key for toolButton, so both must stay unique in the table.
struct MobileToolbarTool {
    const char *icon;
    const char *label;
    const char *id;
};

constexpr MobileToolbarTool kMobileToolbarTools[] = {
    {"mouse-pointer-2", "选择", "select"}, {"hand", "拖动画布", "pan"}, {"pen-line", "画笔", "pen"},
    {"heading", "文字", "text"},           {"brush", "荧光笔", "highlighter"}, {"slash", "直线", "line"},
    {"eraser", "橡皮", "eraser"},
};

// A dark colour takes a white check mark, a light one a black one.
bool toolbarColourIsDark(draw::Argb argb) {
    // Weighs the channels by perceived brightness and ignores alpha: pure red gives 0.299 and
    // counts as dark, pure green gives 0.587 and counts as light.
    const QColor c = QColor::fromRgba(argb);
    return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF() < 0.55;
}

class ToolbarColorSwatch : public QWidget {
public:
    ToolbarColorSwatch(draw::Argb colour, bool selected, std::function<void()> tap, QWidget *parent)
        : QWidget(parent), _colour(colour), _selected(selected), _tap(std::move(tap)) {
        setObjectName(QStringLiteral("mobile-toolbar-swatch-%1").arg(colour));
        setAccessibleName(QStringLiteral("选择绘图颜色"));
        setProperty("argb", QVariant::fromValue<quint32>(colour));
        setProperty("selected", selected);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap) {
            // Runs a local copy, because the tap takes down the popup this swatch belongs to and
            // the running function must not depend on the swatch's member.
            const std::function<void()> tap = _tap;
            tap();
        }
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        const double border = _selected ? 2.5 : 1;
        p.setPen(QPen(_selected ? DesktopLayoutTokens::textColor(t) : DesktopLayoutTokens::line(t, 0.18), border));
        p.setBrush(QColor::fromRgba(_colour));
        p.drawEllipse(QRectF(rect()).adjusted(border / 2 + 1, border / 2 + 1, -border / 2 - 1, -border / 2 - 1));
        if (_selected)
            LucideIconRenderer::paint(p, QRectF(7, 7, 18, 18),
                                      {QStringLiteral("check"), 18, toolbarColourIsDark(_colour) ? QColor(Qt::white) : QColor(Qt::black)});
    }

private:
    draw::Argb _colour;
    bool _selected;
    std::function<void()> _tap;
};

// The popup's card: the preset swatches in a row that scrolls sideways, then "自定义颜色".
class ToolbarColorPopupCard : public QWidget {
public:
    ToolbarColorPopupCard(draw::Argb selected, std::function<void(draw::Argb)> choose, std::function<void()> custom,
                          QWidget *parent)
        : QWidget(parent) {
        // The card knows nothing of the toolbar; both results leave through the two callbacks. Its
        // marks are fixed when it is built, which is why the toolbar replaces the card when the
        // brush changes.
        setObjectName(QStringLiteral("mobile-toolbar-color-popup"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 8, 10);
        row->setSpacing(6);
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        QScroller::grabGesture(scroll->viewport(), QScroller::TouchGesture);
        auto *strip = new QWidget;
        strip->setAutoFillBackground(false);
        auto *swatches = new QHBoxLayout(strip);
        swatches->setContentsMargins(0, 0, 0, 0);
        swatches->setSpacing(6);
        for (const draw::Argb colour : drawboardPresetColors()) {
            // The mark needs an exact match of all four channels, so a custom colour that equals
            // no preset leaves the row without one.
            auto *swatch = new ToolbarColorSwatch(colour, colour == selected, [choose, colour] { choose(colour); }, strip);
            swatches->addWidget(swatch);
            _swatches << swatch;
        }
        scroll->setWidget(strip);
        row->addWidget(scroll, 1);
        auto *customButton = new MobileToolbarButton(QStringLiteral("palette"), QStringLiteral("自定义颜色"), this);
        customButton->setObjectName(QStringLiteral("mobile-toolbar-custom-color"));
        customButton->setMinimumSize(32, 32);
        customButton->setFixedSize(32, 32);
        connect(customButton, &QAbstractButton::clicked, this, [custom] { custom(); });
        row->addWidget(customButton);
    }
    QList<QWidget *> swatches() const { return _swatches; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &t = currentDesktopTheme();
        p.setPen(QPen(DesktopLayoutTokens::drawboardPanelBorderColor(t), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(t));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QList<QWidget *> _swatches;
};

// The layer of the popup in the window's overlay: only the card takes input.
class ToolbarColorPopupLayer : public ui::OverlayLayer {
public:
    explicit ToolbarColorPopupLayer(QWidget *card) : _card(card) {
        setObjectName(QStringLiteral("MobileToolbarColorPopupLayer"));
        // The layer becomes the card's parent, so deleting the layer removes the whole popup; the
        // QPointer covers a card that goes first.
        card->setParent(this);
    }
    QRegion inputRegion() const override { return _card ? QRegion(_card->geometry()) : QRegion(); }
    void place(const QRectF &geometry) {
        if (_card)
            _card->setGeometry(geometry.toRect());
        updateInputRegion();
        update();
    }
    QWidget *card() const { return _card; }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_card)
            return;
        // The shadow is painted here because it spreads past the card's own rectangle, where the
        // card cannot draw. The radius of 14 matches the card's corners.
        QPainter p(this);
        paintBoxShadow(p, QRectF(_card->geometry()), 14,
                       elevationShadow(8, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme())));
    }

private:
    QPointer<QWidget> _card;
};

} // namespace

// Closes the popup on a press anywhere but on the card and the colour button (which toggles it).
class MobileToolbarPopupWatch {
public:
    explicit MobileToolbarPopupWatch(MobileDrawboardToolbar *bar) {
        QPointer<MobileDrawboardToolbar> owner(bar);
        // The target can be a swatch or another child deep in the card, so the loop climbs the
        // parents. The colour button is left out because its click toggles: closing on the press
        // would let the click that follows open the popup again. A press with no target widget
        // counts as outside.
        _subscription = ui::PointerDownWatcher::subscribe([owner](QWidget *target, const QPointF &) {
            if (!owner)
                return;
            QWidget *card = owner->colorPopup();
            for (QWidget *w = target; w; w = w->parentWidget())
                if (w == card || w == owner->colorButton())
                    return;
            // After the press reached its target, which it still does.
            QTimer::singleShot(0, owner, [owner] {
                // Dismissing also destroys this watch and its subscription, so waiting a pass
                // keeps that from happening in the middle of the subscription's own callback.
                if (owner)
                    owner->dismissColorPopup();
            });
        });
    }

private:
    std::unique_ptr<ui::PointerDownWatcher::Subscription> _subscription;
};

// ---- buttons ----

MobileToolbarButton::MobileToolbarButton(QString icon, QString label, QWidget *parent)
    : QAbstractButton(parent), _icon(std::move(icon)), _label(std::move(label)), _frameAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("MobileToolbarButton"));
    setToolTip(_label);
    setAccessibleName(_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(44, 44);
    // The frame child lets the mouse through and is given no painting of its own here: it carries
    // the geometry and selected state, while paintEvent draws the outline with _frameOpacity.
    _frame = new QWidget(this);
    _frame->setObjectName(QStringLiteral("mobile-toolbar-selection-") + _label);
    _frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    _frame->setProperty("selected", false);
    _frameAnimation->setDuration(120);
    connect(_frameAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _frameOpacity = v.toDouble();
        update();
    });
}

void MobileToolbarButton::setSelected(bool selected) {
    // refresh calls this on every canvas change, so an unchanged state must leave at once or the
    // fade would start over each time.
    if (selected == _selected)
        return;
    _selected = selected;
    _frame->setProperty("selected", selected);
    _frameAnimation->stop();
    // Starts from the opacity reached so far. A button deselected when its fade-in stands at 0.4
    // goes from 0.4 to 0 instead of jumping to 1 first.
    _frameAnimation->setStartValue(_frameOpacity);
    _frameAnimation->setEndValue(selected ? 1.0 : 0.0);
    _frameAnimation->start();
    update();
}

void MobileToolbarButton::setIndicatorColor(std::optional<draw::Argb> color) {
    _indicatorColor = color;
    // The child is created with the first colour and then kept, only hidden when the colour is
    // cleared. A set _indicatorColor therefore implies an existing _indicator, which paintEvent
    // uses without a check.
    if (color && !_indicator) {
        _indicator = new QWidget(this);
        _indicator->setObjectName(QStringLiteral("mobile-toolbar-color-indicator"));
        _indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (_indicator) {
        _indicator->setVisible(color.has_value());
        _indicator->setProperty("argb", QVariant::fromValue<quint32>(color.value_or(0)));
    }
    update();
}

void MobileToolbarButton::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MobileToolbarButton::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MobileToolbarButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &t = currentDesktopTheme();
    const QRectF frame((width() - 32) / 2.0, (height() - 32) / 2.0, 32, 32);
    _frame->setGeometry(frame.toRect());
    if (_frameOpacity > 0) {
        QColor border = DesktopLayoutTokens::primaryStrongColor(t);
        border.setAlphaF(border.alphaF() * _frameOpacity);
        p.setPen(QPen(border, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(0.75, 0.75, -0.75, -0.75), 9, 9);
    }
    if (_indicatorColor) {
        const QRectF dot(frame.center().x() - 9, frame.center().y() - 9, 18, 18);
        _indicator->setGeometry(dot.toRect());
        p.setPen(QPen(DesktopLayoutTokens::line(t, 0.18), 1));
        p.setBrush(QColor::fromRgba(*_indicatorColor));
        p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        // A colour dot replaces the icon altogether, which is why the colour button can be created
        // with an empty icon name.
        return;
    }
    QColor colour = DesktopLayoutTokens::mutedColor(t);
    if (_selected)
        colour = DesktopLayoutTokens::primaryStrongColor(t);
    else if (isDown() || _hovered || hasFocus())
        colour = DesktopLayoutTokens::textColor(t);
    const double size = width() <= 32 ? 18 : 20;
    LucideIconRenderer::paint(p, QRectF(frame.center().x() - size / 2, frame.center().y() - size / 2, size, size),
                              {_icon, size, colour});
}

// ---- the bar ----

MobileDrawboardToolbar::MobileDrawboardToolbar(ZorvDrawContentController *controller, QWidget *parent)
    : QWidget(parent), _controller(controller) {
    setObjectName(QStringLiteral("MobileDrawboardToolbar"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MobileDrawboardToolbarTools"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip widens with the bar, where the stretch at its end keeps the tools to the left; on
    // a narrow bar it stays at its minimum width and scrolls.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    QScroller::grabGesture(scroll->viewport(), QScroller::TouchGesture);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *tools = new QHBoxLayout(strip);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(0);
    for (const MobileToolbarTool &tool : kMobileToolbarTools) {
        auto *button = new MobileToolbarButton(QString::fromUtf8(tool.icon), QString::fromUtf8(tool.label), strip);
        const QString id = QString::fromUtf8(tool.id);
        connect(button, &QAbstractButton::clicked, this, [this, id] { selectTool(id); });
        tools->addWidget(button);
        _tools << button;
        _toolIds << id;
    }
    tools->addStretch(1);
    scroll->setWidget(strip);
    row->addWidget(scroll, 1);
    _color = new MobileToolbarButton(QString(), QStringLiteral("颜色"), this);
    _color->setIndicatorColor(draw::kBlack);
    connect(_color, &QAbstractButton::clicked, this, [this] { handleColorPressed(); });
    row->addWidget(_color);
    _more = new MobileToolbarButton(QStringLiteral("layout-grid"), QStringLiteral("更多工具"), this);
    connect(_more, &QAbstractButton::clicked, this, [this] { openMoreSheet(); });
    row->addWidget(_more);
    listen();
    refresh();
}

// The popup belongs to the overlay and would stay on screen after the bar. false skips the
// refresh, as the buttons need no new marks during destruction.
MobileDrawboardToolbar::~MobileDrawboardToolbar() { dismissColorPopup(false); }

void MobileDrawboardToolbar::listen() {
    // Remembers which canvas the connection is on, so setController can cut exactly that one and
    // notice a controller that has switched canvases.
    _canvasKey = _controller ? static_cast<QObject *>(_controller->canvasController()) : nullptr;
    if (_controller && _controller->canvasController())
        connect(_controller->canvasController(), &draw::CanvasController::changed, this, [this] {
            refresh();
            // The open popup follows the brush: its marks are built again.
            if (_colorPopupEntry) {
                dismissColorPopup(false);
                showColorPopup();
            }
        });
}

void MobileDrawboardToolbar::setController(ZorvDrawContentController *controller) {
    // The same controller with a different canvas still counts as a change; only when both match
    // is there nothing to do. The old canvas is disconnected before listen makes the new
    // connection, and the popup goes because it shows the old brush.
    QObject *canvas = controller ? static_cast<QObject *>(controller->canvasController()) : nullptr;
    if (controller == _controller && canvas == _canvasKey)
        return;
    if (_canvasKey)
        disconnect(_canvasKey, nullptr, this, nullptr);
    dismissColorPopup(false);
    _controller = controller;
    listen();
    refresh();
}

MobileToolbarButton *MobileDrawboardToolbar::toolButton(const QString &label) const {
    for (MobileToolbarButton *b : _tools)
        if (b->label() == label)
            return b;
    return nullptr;
}

QWidget *MobileDrawboardToolbar::colorPopup() const {
    auto *layer = static_cast<ToolbarColorPopupLayer *>(_colorPopupEntry.data());
    return layer ? layer->card() : nullptr;
}

void MobileDrawboardToolbar::refresh() {
    draw::CanvasController *canvas = _controller ? _controller->canvasController() : nullptr;
    const draw::CanvasTool *tool = canvas ? canvas->currentTool() : nullptr;
    // Without a canvas or tool this stays empty and matches no id. The bar is also left without a
    // mark when a tool from the sheet is active that has no button here, such as polyline.
    const QString active = tool ? tool->id() : QString();
    for (int i = 0; i < _tools.size(); ++i)
        _tools[i]->setSelected(_toolIds[i] == active);
    _color->setIndicatorColor(canvas ? draw::Argb(canvas->brushSettings().color) : draw::kBlack);
    _color->setSelected(_colorPopupEntry != nullptr);
    _more->setSelected(_moreSheetOpen);
}

void MobileDrawboardToolbar::selectTool(const QString &toolId) {
    // Closed first, so a change signalled by the new tool does not find the popup open and build
    // it again.
    dismissColorPopup();
    if (_controller)
        _controller->setCanvasTool(toolId);
}

void MobileDrawboardToolbar::handleColorPressed() {
    if (_colorPopupEntry)
        dismissColorPopup();
    else
        showColorPopup();
}

QRectF MobileDrawboardToolbar::colorPopupGeometry(QSizeF overlay, QRectF button) {
    // Leaves 12 free on each side, up to 336 wide. In an overlay 390 wide with the button centred
    // at 320, the wanted left edge of 152 is pulled back to 390 − 12 − 336 = 42.
    const double width = std::max(0.0, std::min(overlay.width() - 24, 336.0));
    // The inner max keeps the upper bound from falling below 12, which std::clamp requires: an
    // overlay 20 wide would otherwise give 8.
    const double left = std::clamp(button.center().x() - width / 2, 12.0, std::max(12.0, overlay.width() - 12 - width));
    const double top = std::max(0.0, button.top() - 8 - kPopupHeight);
    return QRectF(left, top, width, kPopupHeight);
}

void MobileDrawboardToolbar::showColorPopup() {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(this);
    if (!overlay || !_color->isVisible() || overlay->width() <= 0)
        return;
    const QRectF button(QPointF(overlay->mapFromGlobal(_color->mapToGlobal(QPoint(0, 0)))), QSizeF(_color->size()));
    draw::CanvasController *canvas = _controller ? _controller->canvasController() : nullptr;
    const draw::Argb current = canvas ? draw::Argb(canvas->brushSettings().color) : draw::kBlack;
    QPointer<MobileDrawboardToolbar> self(this);
    auto *card = new ToolbarColorPopupCard(
        current,
        [self](draw::Argb colour) {
            if (self)
                self->applyDrawingColor(colour);
        },
        [self] {
            if (self)
                self->openCustomColor();
        },
        nullptr);
    auto *layer = new ToolbarColorPopupLayer(card);
    overlay->addLayer(layer);
    layer->place(colorPopupGeometry(QSizeF(overlay->size()), button));
    layer->show();
    _colorPopupEntry = layer;
    if (!_popupWatch)
        _popupWatch = std::make_unique<MobileToolbarPopupWatch>(this);
    refresh();
}

void MobileDrawboardToolbar::dismissColorPopup(bool rebuild) {
    _popupWatch.reset();
    if (!_colorPopupEntry)
        return;
    QPointer<QWidget> layer = _colorPopupEntry;
    // Cleared before the refresh so the colour button loses its mark. deleteLater is needed
    // because this can run inside the mouse release of a swatch in the same layer.
    _colorPopupEntry = nullptr;
    layer->hide();
    layer->deleteLater();
    if (rebuild)
        refresh();
}

void MobileDrawboardToolbar::applyDrawingColor(draw::Argb color) {
    dismissColorPopup();
    draw::CanvasController *canvas = _controller ? _controller->canvasController() : nullptr;
    if (!canvas)
        return;
    // The brush fill is the same colour at 12 percent opacity, about 31 of 255, whatever alpha the
    // chosen colour had; the stroke colour keeps its own.
    QColor fill = QColor::fromRgba(color);
    fill.setAlphaF(0.12);
    canvas->updateBrushSettings(canvas->brushSettings().copyWith(color, fill.rgba()));
}

void MobileDrawboardToolbar::openCustomColor() {
    dismissColorPopup();
    draw::CanvasController *canvas = _controller ? _controller->canvasController() : nullptr;
    const draw::Argb current = canvas ? draw::Argb(canvas->brushSettings().color) : draw::kBlack;
    QPointer<MobileDrawboardToolbar> self(this);
    // Captures nothing and takes its values as parameters, which are copied into the coroutine's
    // frame. The lambda object itself is gone once this function returns, while the dialog is
    // still open, so captures would be lost.
    auto pick = [](QPointer<MobileDrawboardToolbar> self, draw::Argb current) -> QCoro::Task<> {
        const std::optional<draw::Argb> chosen =
            co_await draw::ColorPickerDialog::pick(self, current, drawboardPresetColors(), draw::ColorPickerTexts::chinese());
        // A cancelled dialog returns no colour and the brush stays as it was. applyDrawingColor
        // looks the canvas up again, so a controller swapped in the meantime gets the colour.
        if (chosen && self)
            self->applyDrawingColor(*chosen);
    };
    fireAndForget(pick(self, current));
}

void MobileDrawboardToolbar::openMoreSheet() {
    // The flag blocks a second sheet and feeds the mark of the more button, so it must be set
    // before the refresh and cleared on both ways out of the wait.
    if (_moreSheetOpen)
        return;
    dismissColorPopup();
    _moreSheetOpen = true;
    refresh();
    QPointer<MobileDrawboardToolbar> self(this);
    auto open = [](QPointer<MobileDrawboardToolbar> self, QPointer<ZorvDrawContentController> controller) -> QCoro::Task<> {
        try {
            co_await showMobileDrawboardToolSheet(self, controller);
        } catch (...) {
            // A failure clears the flag as a normal close does, or the button would stay marked
            // and blocked; the exception then travels on to fireAndForget.
            if (self) {
                self->_moreSheetOpen = false;
                self->refresh();
            }
            throw;
        }
        if (self) {
            self->_moreSheetOpen = false;
            self->refresh();
        }
    };
    fireAndForget(open(self, _controller));
}

void MobileDrawboardToolbar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &t = currentDesktopTheme();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(DesktopLayoutTokens::drawboardPanelBorderColor(t), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(t));
    p.drawRoundedRect(r, 14, 14);
}

} // namespace zorv
