#pragma once
// The editor's side of links: the hover card's life (shown over a link, kept while the pointer
// travels onto it, hidden 300 ms after the pointer left both), opening and editing the hovered
// link, and the touch long press that opens the link menu on phone-sized layouts.
#include "widgets/editor_one_shot_timer.h"
#include "widgets/selection_gesture_overlay.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <optional>

namespace zorv::richtext {

class ZorvLinkHoverOverlay;
class TouchLinkLongPressHandler;

bool sameLink(const LinkProbeResult &a, const LinkProbeResult &b);

class LinkHoverController {
public:
    static constexpr int hideDelayMs = 300;
    static constexpr double cardGap = 6;

    explicit LinkHoverController(ZorvRichTextEditor::Private &p);
    ~LinkHoverController();

    // The gesture overlay's hover report: the link under the pointer, or none.
    void handleHover(const std::optional<LinkProbeResult> &link);
    void scheduleHide();
    void cancelHide();
    void cardHoverEnter();
    void cardHoverExit();
    // Opens through the editor's link opener, then closes the card.
    void openLink(const LinkProbeResult &link);
    // Selects the whole link, closes the card and asks for the new address: empty removes the
    // link, another text replaces it, cancelling changes nothing.
    void editLink(const LinkProbeResult &link);
    void dismiss();
    // The card again, after a rebuild of the editor (moved, read-only changed).
    void syncCard();

    // The touch long press on a link at a global point.
    void handleLongPress(const QPointF &global);
    void showTouchMenu(const LinkProbeResult &link);

    const std::optional<LinkProbeResult> &hoveredLink() const { return _hovered; }
    bool pointerOverLink() const { return _pointerOverLink; }
    bool pointerOverCard() const { return _pointerOverCard; }
    bool isHidePending() const { return _hideTimer && _hideTimer->isActive(); }
    ZorvLinkHoverOverlay *card() const;
    TouchLinkLongPressHandler *longPress() const { return _longPress.get(); }
    quint64 touchMenuRoute() const { return _touchMenuRoute; }
    quint64 editRoute() const { return _editRoute; }

    // The timers' maker; Qt timers when none.
    EditorTimerFactory timerFactory;
    std::unique_ptr<EditorOneShotTimer> makeTimer() const;

private:
    void showCard();
    void removeCard();

    ZorvRichTextEditor::Private &p;
    std::optional<LinkProbeResult> _hovered;
    bool _pointerOverLink = false;
    bool _pointerOverCard = false;
    std::unique_ptr<EditorOneShotTimer> _hideTimer;
    QPointer<QWidget> _card;
    std::unique_ptr<TouchLinkLongPressHandler> _longPress;
    quint64 _touchMenuRoute = 0;
    quint64 _editRoute = 0;
};

// Watches the raw pointer events of the editor's viewport without taking them: a touch press
// held 500 ms within 18 pixels calls the handler with its point; only while the editor uses
// the phone-sized token set.
class TouchLinkLongPressHandler final : public QObject {
public:
    static constexpr int longPressMs = 500;
    static constexpr double slop = 18;

    TouchLinkLongPressHandler(QWidget *viewport, std::function<bool()> enabled, std::function<void(QPointF)> onLongPress,
                              std::unique_ptr<EditorOneShotTimer> timer);
    ~TouchLinkLongPressHandler() override;

    void setTimer(std::unique_ptr<EditorOneShotTimer> timer);
    void press(const QPointF &global);
    void move(const QPointF &global);
    void releaseOrCancel();
    bool isPending() const { return _point.has_value(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> _viewport;
    std::function<bool()> _enabled;
    std::function<void(QPointF)> _onLongPress;
    std::unique_ptr<EditorOneShotTimer> _timer;
    std::optional<QPointF> _point;
};

} // namespace zorv::richtext
