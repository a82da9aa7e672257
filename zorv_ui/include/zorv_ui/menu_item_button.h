#pragma once
// An entry of a menu: leading icon, label, trailing icon. It is enabled only
// when it has an action, which runs on a click (or Enter / Space with focus);
// onHover reports the pointer entering and leaving it.
#include <QIcon>
#include <QWidget>

#include <functional>

namespace zorv::ui {

class MenuItemButton : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QIcon leadingIcon;
        QIcon trailingIcon;
        QString label;
        std::function<void()> onPressed; // none: the entry is disabled
        std::function<void(bool hovering)> onHover;
    };

    explicit MenuItemButton(Settings settings, QWidget *parent = nullptr);

    const Settings &settings() const { return _settings; }
    bool isHovered() const { return _hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void activate();

    Settings _settings;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace zorv::ui
