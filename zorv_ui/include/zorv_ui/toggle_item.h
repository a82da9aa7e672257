#pragma once
// An interactive row that draws nothing itself: its content reads the row's
// state (value, hovered, pressed) and repaints when stateChanged is emitted.
// A tap flips the value and then calls onChanged with it and onTap; entering calls onHover once
// and leaving calls onExit once.
#include <QWidget>

#include <functional>

namespace zorv::ui {

class ToggleItem : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        bool value = false;
        // Makes the row's content once; it follows the row's state through stateChanged.
        std::function<QWidget *(class ToggleItem *row)> builder;
        std::function<void(bool value)> onChanged; // after a tap, with the flipped value
        std::function<void(QWidget *rowContext)> onTap;
        std::function<void(QWidget *rowContext)> onHover;
        std::function<void(QWidget *rowContext)> onExit;
        Qt::CursorShape cursor = Qt::PointingHandCursor;
    };

    explicit ToggleItem(Settings settings, QWidget *parent = nullptr);

    bool value() const { return _value; }
    bool hovered() const { return _hovered; }
    bool pressed() const { return _pressed; }
    QWidget *content() const { return _content; }

    QSize sizeHint() const override;

    // The owner rebuilt the row with this configuration value: the row takes it.
    void setConfigurationValue(bool value);

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setState(bool value, bool hovered, bool pressed);

    Settings _settings;
    QWidget *_content = nullptr;
    bool _value = false;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace zorv::ui
