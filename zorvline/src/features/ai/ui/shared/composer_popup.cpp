/*
 * Shows a card in the popup layer of the context's window, at a place that a pair of callbacks
 * works out from the layer's size. A host widget asks them again on every resize, keeps the card
 * inside the layer and paints its shadow. For cards that take the keyboard, the popup's focus is
 * then followed so that closing it can return the keyboard to the composer's text.
 * composerPopupAbove supplies the usual placement next to an anchor.
 */
#include "features/ai/ui/shared/composer_popup.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/popup_stack.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include <algorithm>
#include <memory>

namespace zorv {
namespace {

class ComposerPopupHost : public QWidget {
public:
    ComposerPopupHost(QWidget *card, ComposerPopupPlacement placement)
        : _card(card), _stack(new ui::PopupStack(this)), _placement(std::move(placement)) {
        setAttribute(Qt::WA_TranslucentBackground);
        // A provisional place for a layer of 1600 x 1000, replaced at the first resizeEvent.
        _stack->addPopup(card, position(QSizeF(1600, 1000)));
        // The shadow is painted from the card's geometry, so the host repaints once the stack has
        // moved or resized the card.
        connect(_stack, &ui::PopupStack::laidOut, this, qOverload<>(&QWidget::update));
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        _stack->setGeometry(rect());
        _stack->setPopupPosition(_card, position(QSizeF(size())));
    }
    void paintEvent(QPaintEvent *) override {
        if (!_card)
            return;
        QPainter p(this);
        const DesktopTheme &c = currentDesktopTheme();
        paintBoxShadow(p, QRectF(_card->geometry()), DesktopLayoutTokens::popupRadius,
                       elevationShadow(8, DesktopLayoutTokens::popupShadowColor(c)));
    }

private:
    ui::PopupPosition position(QSizeF layer) const {
        QSizeF card = _placement.size ? _placement.size(layer) : QSizeF(_card->sizeHint());
        // Leaves 4 px free on each side: in a layer 300 wide the card gets at most 292. The floor
        // of 40 keeps the limit positive in a tiny layer.
        card = QSizeF(std::min(card.width(), std::max(40.0, layer.width() - 8)), std::min(card.height(), std::max(40.0, layer.height() - 8)));
        QPointF bottomLeft = _placement.bottomLeft ? _placement.bottomLeft(layer, card) : QPointF(8, card.height() + 8);
        // In a layer 1000 wide a card of 300 wanted at x = 800 lands at 696. The inner max keeps
        // the upper bound from falling below 4, which std::clamp requires.
        const double left = std::clamp(bottomLeft.x(), 4.0, std::max(4.0, layer.width() - card.width() - 4));
        const double top = std::clamp(bottomLeft.y() - card.height(), 4.0, std::max(4.0, layer.height() - card.height() - 4));
        ui::PopupPosition p;
        p.size = card;
        p.topLeft = QPointF(left, top);
        return p;
    }

    QPointer<QWidget> _card;
    ui::PopupStack *_stack;
    ComposerPopupPlacement _placement;
};

// The text of the composer around the context, where the keyboard goes back to.
QWidget *composerPopupTextOf(QWidget *context) {
    for (QWidget *w = context; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("ChatInputEditor"))
            return w->findChild<QWidget *>(QStringLiteral("ChatInputEditorView"));
    return nullptr;
}

// The widget of the card the keyboard starts on; none: the popup holds it, and Tab enters the card.
QWidget *composerPopupFirstStop(QWidget *card) {
    // isVisibleTo asks about visibility relative to the card, so it doesn't depend on the card's
    // window being on screen yet.
    for (QWidget *w : card->findChildren<QWidget *>())
        if (w->property("zorvInitialFocus").toBool() && w->isVisibleTo(card) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    return nullptr;
}

} // namespace

ui::PopupWindowWidget *showComposerPopup(QWidget *context, QWidget *card, ComposerPopupPlacement placement) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay) {
        // The card is taken over in every case, so it is deleted here when it can't be shown.
        delete card;
        return nullptr;
    }
    // Read before the placement is moved into the host.
    const bool takesKeyboard = placement.takesKeyboard;
    auto *host = new ComposerPopupHost(card, std::move(placement));
    ui::PopupWindowWidget *popup = overlay->showPopup(host, false, takesKeyboard);
    if (!takesKeyboard || !popup)
        return popup;
    // The keyboard is on the card while it shows (whether a key or a click opened it) and back in
    // the composer's text once it closes with the keyboard inside.
    const QPointer<QWidget> text = composerPopupTextOf(context);
    if (QWidget *first = composerPopupFirstStop(card))
        first->setFocus(Qt::PopupFocusReason);
    // Shared by the two handlers below: the first records whether the focus is inside the popup,
    // the second reads it on closing. A change to no widget at all, as when the application loses
    // the focus, leaves the last answer standing.
    auto held = std::make_shared<bool>(true);
    QObject::connect(qApp, &QApplication::focusChanged, popup, [popup, held](QWidget *, QWidget *now) {
        // Changes while it closes are its own handing back.
        if (!popup->isClosed() && now)
            *held = popup->holdsFocusOf(now);
    });
    QObject::connect(popup, &ui::PopupWindowWidget::closed, popup, [text, held] {
        if (*held && text && text->isVisible() && text->isEnabled())
            text->setFocus(Qt::PopupFocusReason);
    });
    return popup;
}

ComposerPopupPlacement composerPopupAbove(QWidget *anchor, QWidget *layerContext) {
    // The callback runs again at later resizes, when the anchor or the layer may be gone; guarded
    // pointers let it fall back to the lower-level default of 8 px from the left and top.
    QPointer<QWidget> a(anchor);
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(layerContext);
    QPointer<QWidget> layer(overlay);
    ComposerPopupPlacement placement;
    placement.bottomLeft = [a, layer](QSizeF, QSizeF card) {
        if (!a || !layer)
            return QPointF(8, card.height() + 8);
        const QPointF top = QPointF(layer->mapFromGlobal(a->mapToGlobal(QPoint(0, 0))));
        // The y here is the card's bottom edge. For an anchor at y = 100, 30 high, and a card of
        // 200, there is no room above, as 100 - 4 - 200 is under 4; below, the bottom is 334,
        // which is taken if the layer is at least 338 high.
        const QPointF below = top + QPointF(0, a->height() + 4 + card.height());
        // Below the anchor when the card does not fit above it.
        if (top.y() - 4 - card.height() < 4 && below.y() <= layer->height() - 4)
            return below;
        // Also reached when neither side has room; the host then moves the card inside the layer,
        // where it may cover the anchor.
        return QPointF(top.x(), top.y() - 4);
    };
    return placement;
}

} // namespace zorv
