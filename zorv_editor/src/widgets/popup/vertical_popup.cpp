/*
 * Shows a panel of a set size beside a button for as long as its controller says so.
 * showingChanged creates and closes the panel, while a press outside only asks the controller to
 * hide. The panel is a layer in the window's overlay rather than a child of the widget, so it is
 * placed from the button's rectangle in overlay coordinates and has to be closed when the widget
 * is destroyed.
 */
#include "zorv_editor/widgets/popup/vertical_popup.h"

#include "zorv_ui/popup_placement.h"
#include "zorv_ui/popup_card_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::editor {

namespace {

constexpr double kPanelElevation = 2;

// The panel's card: square corners on the surface colour, a soft shadow of elevation 2.
class VerticalPopupCard : public QWidget {
public:
    VerticalPopupCard() {
        setObjectName(QStringLiteral("VerticalPopupCard"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *box = new QVBoxLayout(this);
        // The margin leaves room around the body for the shadow. Painting, cardBody and relayout
        // all count on this same margin.
        box->setContentsMargins(ui::kPopupCardMargin, ui::kPopupCardMargin, ui::kPopupCardMargin,
                                ui::kPopupCardMargin);
        box->setSpacing(0);
    }
    void setContent(QWidget *content) {
        if (content)
            layout()->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        QPainterPath body;
        const int m = ui::kPopupCardMargin;
        body.addRect(QRectF(rect()).adjusted(m, m, -m, -m));
        // The shadow is painted first, so that the body covers the part lying under it.
        ui::paintPopupShadow(p, body, kPanelElevation);
        p.fillPath(body, palette().color(QPalette::Base));
    }
};

} // namespace

// The panel's layer in the window's popup layer: takes input only on its card.
class VerticalPopupPanel : public ui::OverlayLayer {
public:
    VerticalPopupPanel(VerticalPopupWidget *owner) : _owner(owner), _card(new VerticalPopupCard) {
        setObjectName(QStringLiteral("VerticalPopupPanel"));
        _card->setParent(this);
        if (owner->_settings.popupBuilder)
            _card->setContent(owner->_settings.popupBuilder(_card, owner->_controller));
        QPointer<VerticalPopupPanel> self(this);
        _outside = ui::PointerDownWatcher::subscribe([self](QWidget *, const QPointF &globalPos) {
            if (!self || !self->_owner || self->isClosing())
                return;
            // Both rectangles are compared in the layer's coordinates, though _buttonRect is
            // recorded in the overlay's, so the layer has to lie at the overlay's origin. A press
            // on the button is left alone because hiding here would let the button's toggle open
            // the panel again.
            const QPointF inLayer = self->mapFromGlobal(globalPos);
            if (self->cardBody().contains(inLayer))
                return;
            // The button's own tap decides.
            if (const std::optional<QRectF> button = self->_owner->_buttonRect; button && button->contains(inLayer))
                return;
            // Hiding goes through the controller, so its state and the panel change together;
            // showingChanged then closes the panel.
            self->_owner->_controller->hide();
        });
    }

    QWidget *card() const { return _card; }
    QRectF cardBody() const {
        const int m = ui::kPopupCardMargin;
        return QRectF(_card->geometry()).adjusted(m, m, -m, -m);
    }
    void close() { retire(); }

    // Empty while closing, so presses reach what lies below. The region includes the shadow's
    // margin, whereas cardBody leaves it out, so a press on the shadow counts as outside.
    QRegion inputRegion() const override { return isClosing() ? QRegion() : QRegion(_card->geometry()); }
    void relayout() override {
        if (!_owner)
            return;
        // Read again at each layout, so the panel follows a button that has moved.
        _owner->recordButtonRect();
        const QRectF button = _owner->_buttonRect.value_or(QRectF());
        const QRectF r = verticalPopupRect(button, QSizeF(_owner->_settings.width, _owner->_settings.height),
                                           QSizeF(size()));
        const int m = ui::kPopupCardMargin;
        // The computed rectangle is the body, and the card is larger by the margin on each side.
        // With a margin of 10, a body at 100 with width 270 gives a card at 90 with width 290.
        _card->setGeometry(int(std::lround(r.x())) - m, int(std::lround(r.y())) - m, int(std::lround(r.width())) + 2 * m,
                           int(std::lround(r.height())) + 2 * m);
        updateInputRegion();
    }

private:
    // Guarded, because the layer can outlive the widget that opened it.
    QPointer<VerticalPopupWidget> _owner;
    VerticalPopupCard *_card;
    std::unique_ptr<ui::PointerDownWatcher::Subscription> _outside;
};

VerticalPopupWidget::VerticalPopupWidget(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _controller(new PopupPortalController(this)) {
    setObjectName(QStringLiteral("VerticalPopupWidget"));
    if (_settings.buttonBuilder) {
        _button = _settings.buttonBuilder(this, _controller);
        if (_button)
            _button->setParent(this);
    }
    connect(_controller, &PopupPortalController::showingChanged, this, &VerticalPopupWidget::showingChanged);
}

VerticalPopupWidget::~VerticalPopupWidget() {
    if (_panel)
        _panel->close();
}

// A panel that is closing already counts as none, though its object still exists.
QWidget *VerticalPopupWidget::panel() const { return _panel && !_panel->isClosing() ? _panel->card() : nullptr; }

QRectF VerticalPopupWidget::panelRect() const { return panel() ? _panel->cardBody() : QRectF(); }

QSize VerticalPopupWidget::sizeHint() const { return _button ? _button->sizeHint() : QWidget::sizeHint(); }

void VerticalPopupWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (_button)
        _button->setGeometry(rect());
}

// Without an overlay or a visible button the last known rectangle stays, so an open panel keeps
// its place. If there is no button widget, this widget itself serves as the button.
void VerticalPopupWidget::recordButtonRect() {
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(this);
    QWidget *box = _button ? _button : this;
    if (!overlay || !box->isVisible())
        return;
    _buttonRect = QRectF(QPointF(overlay->mapFromGlobal(box->mapToGlobal(QPoint(0, 0)))), QSizeF(box->size()));
}

void VerticalPopupWidget::showingChanged(bool showing) {
    if (!showing) {
        if (_panel)
            _panel->close();
        _panel = nullptr;
        return;
    }
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(this);
    if (!overlay) {
        // Puts the controller back to hidden, so it doesn't claim to show a panel that could not
        // be made.
        _controller->hide();
        return;
    }
    // The panel needs the button's place: taken now, when it shows.
    recordButtonRect();
    auto *panel = new VerticalPopupPanel(this);
    _panel = panel;
    overlay->addLayer(panel);
    // Comes after addLayer, because the placement uses the layer's own size and the overlay.
    panel->relayout();
}

} // namespace zorv::editor
