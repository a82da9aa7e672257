#pragma once
// The icon button every block toolbar uses: a square of the tokens' toolbar button size with
// a tinted toolbar icon, no background, and a round hover, focus and pressed overlay.
#include "zorv_richtext/widgets/editor_theme.h"
#include "zorv_richtext/widgets/editor_tokens.h"

#include <QAbstractButton>

#include <optional>

namespace zorv::richtext {

class ZorvLucideToolbarIcon;

// On-surface-variant (on-surface without one); disabled at alpha 96.
QColor blockToolbarIconColor(const EditorTheme &theme);
QColor blockToolbarDisabledIconColor(const EditorTheme &theme);
QColor minimalToolbarHoverOverlayColor(const EditorTheme &theme);
QColor minimalToolbarFocusOverlayColor(const EditorTheme &theme);
QColor blockToolbarPressedOverlayColor(const EditorTheme &theme);

class BlockToolbarIconButton final : public QAbstractButton {
public:
    struct Style {
        std::optional<QColor> foregroundColor;
        std::optional<QColor> disabledForegroundColor;
    };
    BlockToolbarIconButton(QString iconName, const QString &label, const EditorTheme &theme,
                           const EditorTokens &tokens, Style style = {}, QWidget *parent = nullptr);

    const QString &iconName() const { return _iconName; }
    ZorvLucideToolbarIcon *icon() const { return _icon; }
    // The overlay drawn now (transparent when none).
    QColor overlayColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void syncIcon();
    QString _iconName;
    EditorTheme _theme;
    int _extent = 32;
    Style _style;
    ZorvLucideToolbarIcon *_icon = nullptr;
    bool _hovered = false;
};

} // namespace zorv::richtext
