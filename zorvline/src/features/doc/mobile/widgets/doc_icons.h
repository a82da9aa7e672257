#pragma once
// Small pieces of the phone document screens: the icon names of the document icon files, the
// view that draws such a file's icon, and the compact icon buttons of the tree rows.
#include <QColor>
#include <QList>
#include <QMouseEvent>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class LucideIcon;

// The 44 × 44 icon button of a phone document page's top bar.
DesktopButton *mobileDocBarButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed);

// A widget that calls its tap action when a press is released inside it; it paints itself.
template <class Base = QWidget>
class MobileDocTappable : public Base {
public:
    using Base::Base;
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // The action may delete this widget.
        const std::function<void()> tap = _onTap;
        if (tap && this->rect().contains(event->position().toPoint()))
            tap();
    }

private:
    std::function<void()> _onTap;
};

struct DocIcons {
    // The named icon of an icon file path: the file name without ".svg", with the few names
    // the icon set calls otherwise mapped ("more-horizontal" → "ellipsis", "trash" → "trash-2").
    static QString lucideName(const QString &assetPath);
};

// The icon of a document icon file, 24 × 24 in one colour.
class DocSvgIcon : public QWidget {
    Q_OBJECT
public:
    DocSvgIcon(QString assetPath, QColor color, QWidget *parent = nullptr);
    const QString &assetPath() const { return _assetPath; }
    QString iconName() const;
    QColor color() const { return _color; }
    void setColor(const QColor &color);

private:
    QString _assetPath;
    QColor _color;
    LucideIcon *_icon;
};

// A 48 × 48 icon button with a tooltip; without an action it is drawn disabled and ignores taps.
class MobileDocTreeIconAction : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString icon;
        QString tooltip;
        std::function<void()> onPressed;
        std::optional<QColor> color;
    };
    explicit MobileDocTreeIconAction(Settings settings, QWidget *parent = nullptr);
    static constexpr int extent = 48;
    static constexpr double iconSize = 22;
    bool isActionEnabled() const { return bool(_settings.onPressed); }
    // The icon's colour now: the given one (else on-surface-variant), or at 38 % when disabled.
    QColor iconColor() const;
    const QString &icon() const { return _settings.icon; }
    QSize sizeHint() const override { return QSize(extent, extent); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Settings _settings;
    bool _pressed = false;
};

// Row actions side by side with a gap of 2; an empty box without actions.
class MobileDocTreeActionCluster : public QWidget {
    Q_OBJECT
public:
    explicit MobileDocTreeActionCluster(QList<QWidget *> actions, QWidget *parent = nullptr);
    static constexpr int gap = 2;
};

} // namespace zorv
