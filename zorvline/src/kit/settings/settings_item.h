#pragma once
// One settings row: an icon tile in the accent colour, title over description,
// and the row's control at the right. Hovering lifts the row and tints its border
// and tile, moving there over 160 ms.
#include "kit/settings/settings_controls.h"

#include <QWidget>

class QBoxLayout;
class QSpacerItem;
class QVariantAnimation;

namespace zorv {

class DesktopText;
class SettingsIconTile;

class SettingsItem : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString icon;
        QString title;
        QString description;
        QWidget *trailing = nullptr;
        SettingsColor accentColor; // none: the palette's primary colour
        double trailingMaxWidth = 180;
    };
    explicit SettingsItem(Settings settings, QWidget *parent = nullptr);

    bool isHovered() const { return _hovered; }
    DesktopText *title() const { return _title; }
    DesktopText *description() const { return _description; }
    QWidget *trailing() const { return _settings.trailing; }
    QColor accentColor() const;
    // The colours now (they move over 160 ms after a hover change).
    QColor backgroundColor() const;
    QColor borderColor() const;
    double tileAlpha() const;
    static constexpr int animationMs = 160;
    // Below this width the control goes under the description.
    static constexpr int stackBelow = 360;
    bool isStacked() const { return _stacked; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(bool hovered);
    void setStacked(bool stacked);
    Settings _settings;
    bool _stacked = false;
    QBoxLayout *_row = nullptr;
    QBoxLayout *_outer = nullptr;
    QSpacerItem *_gap = nullptr;
    QSpacerItem *_trailingLead = nullptr;
    QWidget *_trailingBox = nullptr;
    bool _hovered = false;
    double _level = 0; // 0 idle, 1 hovered
    QVariantAnimation *_fade;
    SettingsIconTile *_tile;
    DesktopText *_title;
    DesktopText *_description;
};

} // namespace zorv
