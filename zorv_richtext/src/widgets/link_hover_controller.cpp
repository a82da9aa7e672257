/*
 * Runs the editor's link hover card and the touch long press that leads to the link menu. Hover
 * reports and the card's own enter and leave calls set two flags and start or stop one hide timer;
 * when it fires, the flags decide whether the card goes. The card is built from the stored hovered
 * link, and built anew when that link or the editor changes. Callbacks that run later hold a
 * guarded pointer to the editor beside the raw private state, and must test the pointer before
 * they touch the state.
 */
#include "widgets/link_hover_controller.h"

#include "widgets/zorv_rich_text_editor_p.h"
#include "zorv_richtext/commands/link_commands.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/widgets/editor_tokens.h"
#include "zorv_richtext/widgets/link_edit_dialog.h"
#include "zorv_richtext/widgets/link_hover_overlay.h"

#include <QLineF>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTimer>

namespace zorv::richtext {

namespace {

class QtOneShotTimer final : public EditorOneShotTimer {
public:
    QtOneShotTimer() {
        _timer.setSingleShot(true);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            // The callback is copied before the call, because it may call start() again and so
            // replace _fire while it is still running.
            if (auto fire = _fire)
                fire();
        });
    }
    void start(int milliseconds, std::function<void()> fire) override {
        _fire = std::move(fire);
        _timer.start(milliseconds);
    }
    void stop() override { _timer.stop(); }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
    std::function<void()> _fire;
};

} // namespace

std::unique_ptr<EditorOneShotTimer> makeQtOneShotTimer() { return std::make_unique<QtOneShotTimer>(); }

// All four parts count, so the same address at another place on screen is another link: when a
// scroll moves it from y 100 to y 80 the rects differ, and handleHover() builds the card at the
// new spot.
bool sameLink(const LinkProbeResult &a, const LinkProbeResult &b) {
    return a.rect == b.rect && a.position == b.position && a.range == b.range && a.url == b.url;
}

LinkHoverController::LinkHoverController(ZorvRichTextEditor::Private &p) : p(p) {
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    // The closing null lets the handler make its own Qt timer; timerFactory cannot have been set
    // yet while this constructor runs. setTimer() can swap the timer later.
    _longPress = std::make_unique<TouchLinkLongPressHandler>(
        p.q.viewport(), [view] { return view && EditorTokens::resolve(view).isMobile; },
        [view, state](QPointF global) {
            if (view && !state->disposed && state->linkHover)
                state->linkHover->handleLongPress(global);
        },
        nullptr);
}

LinkHoverController::~LinkHoverController() {
    if (_hideTimer)
        _hideTimer->stop();
    removeCard();
}

std::unique_ptr<EditorOneShotTimer> LinkHoverController::makeTimer() const {
    return timerFactory ? timerFactory() : makeQtOneShotTimer();
}

ZorvLinkHoverOverlay *LinkHoverController::card() const { return static_cast<ZorvLinkHoverOverlay *>(_card.data()); }

void LinkHoverController::handleHover(const std::optional<LinkProbeResult> &link) {
    if (p.disposed)
        return;
    cancelHide();
    if (!link) {
        _pointerOverLink = false;
        if (_hovered)
            scheduleHide();
        return;
    }
    _pointerOverLink = true;
    if (!_hovered || !sameLink(*_hovered, *link)) {
        _hovered = link;
        showCard();
    }
}

void LinkHoverController::scheduleHide() {
    cancelHide();
    // Made at the first hide, so a timerFactory set after construction still takes effect.
    if (!_hideTimer)
        _hideTimer = makeTimer();
    ZorvRichTextEditor::Private *state = &p;
    QPointer<ZorvRichTextEditor> view(&p.q);
    _hideTimer->start(hideDelayMs, [view, state] {
        if (!view || state->disposed || !state->linkHover)
            return;
        LinkHoverController &self = *state->linkHover;
        // Enter and leave reports may come in either order. On the way from the card back to the
        // link, a late cardHoverExit() starts the timer although the link is hovered again;
        // _pointerOverLink then keeps the card.
        if (self._pointerOverLink || self._pointerOverCard || !self._hovered)
            return;
        self._hovered.reset();
        self.removeCard();
    });
}

void LinkHoverController::cancelHide() {
    if (_hideTimer)
        _hideTimer->stop();
}

void LinkHoverController::cardHoverEnter() {
    _pointerOverCard = true;
    cancelHide();
}

void LinkHoverController::cardHoverExit() {
    _pointerOverCard = false;
    scheduleHide();
}

void LinkHoverController::showCard() {
    removeCard();
    if (!_hovered || p.disposed || p.q.size().isEmpty())
        return;
    // The callbacks take a copy of the link, because dismiss() empties _hovered while editLink()
    // still needs the address.
    const LinkProbeResult link = *_hovered;
    ZorvLinkHoverOverlay::Options options;
    // The link's rect is in global coordinates and the card is a child of the editor, so the
    // corner is mapped and the size kept.
    options.anchor = QRectF(p.q.mapFromGlobal(link.rect.topLeft()), link.rect.size());
    options.containerWidth = p.q.width();
    options.url = link.url;
    options.readOnly = p.settings.readOnly;
    options.gap = cardGap;
    ZorvRichTextEditor::Private *state = &p;
    QPointer<ZorvRichTextEditor> view(&p.q);
    const auto alive = [view, state] { return view && !state->disposed && state->linkHover; };
    options.onEdit = [alive, state, link] {
        if (alive())
            state->linkHover->editLink(link);
    };
    // With no opener set, onOpen stays empty and the card disables its open button.
    if (p.settings.onOpenLink)
        options.onOpen = [alive, state, link] {
            if (alive())
                state->linkHover->openLink(link);
        };
    options.onHoverEnter = [alive, state] {
        if (alive())
            state->linkHover->cardHoverEnter();
    };
    options.onHoverExit = [alive, state] {
        if (alive())
            state->linkHover->cardHoverExit();
    };
    auto *card = new ZorvLinkHoverOverlay(std::move(options), p.settings.theme, &p.q);
    card->setObjectName(QStringLiteral("zorv-richtext-link-hover-card"));
    card->show();
    card->raise();
    _card = card;
}

void LinkHoverController::removeCard() {
    // The call can come from a click on the card itself, so deletion waits for the event loop: the
    // button's handler and the link it captured must last until that handler returns.
    if (QWidget *card = _card.data()) {
        _card.clear();
        card->hide();
        card->deleteLater();
    }
}

void LinkHoverController::syncCard() {
    // Building afresh picks up the current width, theme and read-only state. While the editor's
    // size is empty showCard() leaves no card, but _hovered stays, so a later call brings the card
    // back.
    if (_hovered)
        showCard();
}

void LinkHoverController::openLink(const LinkProbeResult &link) {
    if (p.settings.onOpenLink)
        p.settings.onOpenLink(link.url);
    dismiss();
}

void LinkHoverController::editLink(const LinkProbeResult &link) {
    ZorvRichTextController &controller = *p.settings.controller;
    // The range is fixed here and handed to the command too, so the result does not depend on what
    // is selected when the dialog closes. A link range of 4 to 9 gives a selection from 4 to 9.
    const DocumentSelection whole{link.position.copyWith(link.range.start), link.position.copyWith(link.range.end)};
    controller.setSelection(whole);
    dismiss();
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    _editRoute = showZorvLinkEditDialog(
        &p.q, link.url, true,
        [view, state, whole](const std::optional<QString> &result) {
            if (!view || state->disposed || !result)
                return;
            // An empty address takes the link off the whole range.
            const std::optional<QString> url = result->isEmpty() ? std::nullopt : std::optional<QString>(*result);
            state->settings.controller->execute(std::make_shared<SetLinkCommand>(url, whole));
        },
        p.settings.theme);
}

void LinkHoverController::dismiss() {
    // The flag belongs to the card that is going away; left true, it would make the hide timer
    // spare the next card.
    _pointerOverCard = false;
    cancelHide();
    if (_hovered) {
        _hovered.reset();
        removeCard();
    }
}

void LinkHoverController::handleLongPress(const QPointF &global) {
    if (p.disposed)
        return;
    if (const std::optional<LinkProbeResult> link = probeLinkAtGlobal(p, global))
        showTouchMenu(*link);
}

void LinkHoverController::showTouchMenu(const LinkProbeResult &link) {
    QPointer<ZorvRichTextEditor> view(&p.q);
    ZorvRichTextEditor::Private *state = &p;
    const QString url = link.url;
    _touchMenuRoute = showZorvLinkTouchContextMenu(
        &p.q, link.rect.center().toPoint(), url,
        [view, state, url](std::optional<ZorvLinkTouchMenuAction> action) {
            if (!view || state->disposed)
                return;
            // A menu closed without a choice passes no action, which compares unequal to open.
            // Copying is done by the menu itself, so nothing is left to do for it here.
            if (action == ZorvLinkTouchMenuAction::open && state->settings.onOpenLink)
                state->settings.onOpenLink(url);
        },
        p.settings.theme);
}

// ---- the touch long press ----

TouchLinkLongPressHandler::TouchLinkLongPressHandler(QWidget *viewport, std::function<bool()> enabled,
                                                     std::function<void(QPointF)> onLongPress,
                                                     std::unique_ptr<EditorOneShotTimer> timer)
    : _viewport(viewport), _enabled(std::move(enabled)), _onLongPress(std::move(onLongPress)),
      _timer(timer ? std::move(timer) : makeQtOneShotTimer()) {
    if (_viewport)
        _viewport->installEventFilter(this);
}

TouchLinkLongPressHandler::~TouchLinkLongPressHandler() {
    _timer->stop();
    if (_viewport)
        _viewport->removeEventFilter(this);
}

void TouchLinkLongPressHandler::setTimer(std::unique_ptr<EditorOneShotTimer> timer) {
    // The new timer has no press running, so the stored point goes with the old timer. The given
    // timer must not be null, since press() and the destructor use it unchecked.
    _timer->stop();
    _point.reset();
    _timer = std::move(timer);
}

void TouchLinkLongPressHandler::press(const QPointF &global) {
    _point = global;
    _timer->stop();
    // Capturing this is sound because the handler owns the timer and stops it in its destructor.
    _timer->start(longPressMs, [this] {
        if (!_point)
            return;
        const QPointF at = *_point;
        if (_onLongPress)
            _onLongPress(at);
    });
}

void TouchLinkLongPressHandler::move(const QPointF &global) {
    // The distance is a straight line from the press: 10 across and 14 down is about 17.2 and
    // keeps the press, 10 and 15 is about 18.03 and ends it. Without a stored point a move does
    // nothing.
    if (_point && QLineF(*_point, global).length() > slop) {
        _timer->stop();
        _point.reset();
    }
}

void TouchLinkLongPressHandler::releaseOrCancel() {
    _timer->stop();
    _point.reset();
}

bool TouchLinkLongPressHandler::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPointingDevice *device = mouse->pointingDevice();
        // The device tells a touch from a real mouse, whose presses start nothing here. A missing
        // _enabled function counts as enabled.
        const bool touch = device && device->type() == QInputDevice::DeviceType::TouchScreen;
        if (touch && (!_enabled || _enabled()))
            press(mouse->globalPosition());
        break;
    }
    case QEvent::MouseMove:
        move(static_cast<QMouseEvent *>(event)->globalPosition());
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchCancel:
        releaseOrCancel();
        break;
    default:
        break;
    }
    return false; // seen, never taken
}

} // namespace zorv::richtext
