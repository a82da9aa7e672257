#pragma once
// The painted button of the desktop kit: icon buttons, text and filled buttons
// and menu rows, all drawn from a DesktopButtonStyle whose state rules are
// applied over the states the button is in (disabled, pressed, hovered,
// focused). The style is built from the current desktop theme at every paint,
// so a theme change shows at once.
//
//   auto *close = new DesktopButton({.icon = "x", .tooltip = "关闭",
//       .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::titlebarIconButtonStyle(c); },
//       .onPressed = [] { ... }});
#include "kit/desktop/desktop_control_style.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

namespace zorv {

class DesktopButton : public QAbstractButton {
    Q_OBJECT
public:
    using StyleBuilder = std::function<DesktopButtonStyle(const DesktopTheme &)>;

    struct Settings {
        QString icon;  // a Lucide name; none when empty
        QString label; // one line, cut with an ellipsis
        QString tooltip;
        StyleBuilder style;
        // None: the button is disabled.
        std::function<void()> onPressed;
        std::optional<double> iconSize; // else the style's, else 18 (20 for text buttons)
        double iconGap = 8;             // between icon and label
        QWidget *content = nullptr;     // shown instead of icon and label
    };

    explicit DesktopButton(Settings settings, QWidget *parent = nullptr);

    void setStyleBuilder(StyleBuilder style);
    void setOnPressed(std::function<void()> onPressed);
    void setLabel(const QString &label);
    void setIcon(const QString &icon);
    // Replaces icon and label by a view (null: icon and label again).
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    const Settings &settings() const { return _settings; }

    // The style for the current theme.
    DesktopButtonStyle currentStyle() const;
    ControlStates states() const;
    // The colours the button paints with in the given states.
    struct Colours {
        QColor background, overlay, foreground, icon, border;
    };
    Colours colours(ControlStates states) const;
    bool isHovered() const { return _hovered; }
    // Shows the button in these states whatever the pointer does (galleries and previews);
    // none: the real states again.
    void setForcedStates(std::optional<ControlStates> states);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    // Enter presses a focused button, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void applyStyle();
    double effectiveIconSize(const DesktopButtonStyle &style) const;
    QFont labelFont(const DesktopButtonStyle &style) const;
    void placeContent();

    Settings _settings;
    QPointer<QWidget> _content;
    std::optional<ControlStates> _forced;
    bool _styleSized = false;
    bool _hovered = false;
};

} // namespace zorv
