#pragma once
// Small building blocks of desktop screens: the card (DesktopSurface), the
// hoverable row (DesktopListItem), the placeholder (DesktopEmptyState), the
// page header row (DesktopToolbar) and the segmented switch
// (DesktopSegmentedNav). Colours come from the desktop tokens of the current theme.
#include "kit/theme/desktop_theme_context.h"

#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace zorv {

class DesktopText;
class LucideIcon;

// A Lucide icon of size 24 in the colour.
LucideIcon *desktopAdaptiveIcon(const QString &icon, const QColor &color);

class DesktopSurface : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *child = nullptr;
        QMarginsF padding;
        bool selected = false;
        std::optional<QColor> accentColor; // the border when selected; else the palette primary
        // None: as wide as the padded child; infinity: as wide as the parent allows.
        std::optional<double> width;
    };
    explicit DesktopSurface(Settings settings, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return _settings.selected; }
    QColor backgroundColor() const;
    QColor borderColor() const;
    double borderWidth() const;
    static constexpr double radius = 8;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Settings _settings;
};

class DesktopListItem : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString title;
        std::optional<QString> subtitle;
        QWidget *leading = nullptr;
        QWidget *trailing = nullptr;
        std::function<void()> onTap;
        std::function<void()> onLongPress;
        QMarginsF padding{12, 10, 12, 10};
    };
    explicit DesktopListItem(Settings settings, QWidget *parent = nullptr);

    bool isHovered() const { return _hovered; }
    bool isPressed() const { return _pressed; }
    // The background now (it moves over 200 ms after a hover change) and the pressed overlay.
    QColor backgroundColor() const;
    QColor overlayColor() const;
    QColor targetBackgroundColor() const;
    static constexpr int animationMs = 200;
    static constexpr int longPressMs = 500;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    Settings _settings;
    bool _hovered = false;
    bool _pressed = false;
    bool _longPressed = false;
    QColor _shown = Qt::transparent;
    QVariantAnimation *_fade;
    QTimer *_longPress;
};

class DesktopEmptyState : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString icon;
        QString title;
        std::optional<QString> description;
        QWidget *action = nullptr;
        QMarginsF padding;
        Qt::Alignment alignment = Qt::AlignCenter;
    };
    explicit DesktopEmptyState(Settings settings, QWidget *parent = nullptr);
    // A page's state for an item it cannot show (gone, or never there), centred, with a primary
    // button (its icon, label and object name) that leads away.
    static DesktopEmptyState *withWayOut(const QString &icon, const QString &title, const QString &description,
                                         const QString &buttonIcon, const QString &buttonLabel,
                                         const QString &buttonName, std::function<void()> onPressed);
    QWidget *tile() const { return _tile; }
    DesktopText *title() const { return _title; }
    DesktopText *description() const { return _description; }
    // The column in the placeholder (tile, title, description, action).
    QWidget *column() const { return _column; }

private:
    QWidget *_column;
    QWidget *_tile;
    DesktopText *_title;
    DesktopText *_description = nullptr;
};

class DesktopToolbar : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QWidget *leading = nullptr;
        QString title;
        std::optional<QString> subtitle;
        QList<QWidget *> actions;
        double height = 48;
        double gap = 12;
    };
    explicit DesktopToolbar(Settings settings, QWidget *parent = nullptr);
    DesktopText *title() const { return _title; }
    DesktopText *subtitle() const { return _subtitle; }

private:
    DesktopText *_title;
    DesktopText *_subtitle = nullptr;
};

struct DesktopSegmentedNavItem {
    QString label;
    QString icon; // a Lucide name
    std::function<void()> onTap;
    bool selected = false;
    std::optional<QColor> accentColor;
};

// Holds no selection of its own: the screen rebuilds it from the items' callbacks.
class DesktopSegmentedNav : public QWidget {
    Q_OBJECT
public:
    explicit DesktopSegmentedNav(QList<DesktopSegmentedNavItem> items, QWidget *parent = nullptr);
    void setItems(QList<DesktopSegmentedNavItem> items);
    QList<QWidget *> segments() const { return _segments; }
    // The colour of a segment's icon and label.
    static QColor segmentColor(const DesktopSegmentedNavItem &item, const DesktopTheme &theme);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> _segments;
};

} // namespace zorv
