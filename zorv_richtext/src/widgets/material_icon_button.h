#pragma once
// A compact icon button of the editor's panels: a Material icon, a tooltip, an optional
// second icon while checked, and the panel colours (muted, disabled at alpha 96, checked on
// the primary container).
#include "zorv_richtext/widgets/editor_theme.h"

#include <QToolButton>

namespace zorv::richtext {

class MaterialIconButton final : public QToolButton {
public:
    MaterialIconButton(QString icon, const QString &tooltip, int extent, int iconSize, EditorTheme theme,
                       QWidget *parent = nullptr);
    // Shown instead of the icon while checked; makes the button checkable.
    void setSelectedIcon(QString icon);
    void setIconName(QString icon);
    // The icon drawn now.
    QString shownIcon() const { return isChecked() && !_selectedIcon.isEmpty() ? _selectedIcon : _icon; }
    QColor foregroundColor() const;
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QString _selectedIcon;
    int _iconSize;
    EditorTheme _theme;
};

QColor withAlphaOf(QColor color, int alpha);
// The rounded, bordered surface of a panel or card over the whole widget.
void paintPanelSurface(QWidget *widget, double radius, const QColor &fill, const QColor &border,
                       double borderWidth = 1);

} // namespace zorv::richtext
