#pragma once
// A button with a panel that opens below it, or above it when it does not fit below and there
// is more room above, centred on the button and kept 4 from the window's sides (the format
// toolbar's colour palettes). The panel belongs to the widget: it lives in the window's popup
// layer while shown and goes with the widget. A press outside the panel hides it, unless it is
// on the button, whose own tap decides.
#include "zorv_ui/popup_overlay.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::editor {

// Shows and hides an attached panel.
class PopupPortalController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isShowing() const { return _showing; }
    void show() { setShowing(true); }
    void hide() { setShowing(false); }
    void toggle() { setShowing(!_showing); }

Q_SIGNALS:
    void showingChanged(bool showing);

private:
    void setShowing(bool showing) {
        if (showing == _showing)
            return;
        _showing = showing;
        Q_EMIT showingChanged(showing);
    }
    bool _showing = false;
};

enum class PopupAlignment { left, center, right };

class VerticalPopupPanel;

class VerticalPopupWidget : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QWidget *context, PopupPortalController *controller)>;
    struct Settings {
        double width = 270;
        double height = 211;
        Builder popupBuilder;
        Builder buttonBuilder;
        PopupAlignment alignment = PopupAlignment::center; // the panel is centred in every use
    };

    explicit VerticalPopupWidget(Settings settings, QWidget *parent = nullptr);
    ~VerticalPopupWidget() override;

    PopupPortalController *controller() const { return _controller; }
    QWidget *button() const { return _button; }
    // The shown panel's card (null while hidden), and its rectangle in window coordinates.
    QWidget *panel() const;
    QRectF panelRect() const;
    // The button's rectangle in window coordinates, as last recorded (when the panel shows).
    std::optional<QRectF> buttonRect() const { return _buttonRect; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class VerticalPopupPanel;
    void showingChanged(bool showing);
    void recordButtonRect();

    Settings _settings;
    PopupPortalController *_controller;
    QWidget *_button = nullptr;
    QPointer<VerticalPopupPanel> _panel;
    std::optional<QRectF> _buttonRect;
};

} // namespace zorv::editor
