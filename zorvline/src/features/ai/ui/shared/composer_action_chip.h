#pragma once
// The small chip of the composer's tool row: an icon, an optional bold label and an optional
// badge (a count or a short summary), drawn on the raised neutral surface with a hover fill. Tab
// reaches it and Space or Enter taps it as a click does.
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace zorv {

struct DesktopTheme;

// The pill after the label: the strong accent on a light accent ground when highlighted, else the
// muted text on the soft neutral surface.
class ComposerChipBadge {
public:
    static constexpr double height = 16;
    static constexpr double padding = 5;
    ComposerChipBadge(QString text, bool highlighted) : _text(std::move(text)), _highlighted(highlighted) {}
    const QString &text() const { return _text; }
    bool highlighted() const { return _highlighted; }
    double width(const QFont &font) const;
    void paint(QPainter &painter, const QRectF &box, const QFont &font, const DesktopTheme &theme) const;

private:
    QString _text;
    bool _highlighted = false;
};

class ComposerActionChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int minHeight = 26;
    static constexpr int iconOnlyMinWidth = 30;

    struct Settings {
        QString icon;
        QString label;   // shown when not empty
        QString badge;   // shown when not empty
        QString tooltip; // empty: no tooltip
        std::function<void()> onTap;
        bool badgeHighlighted = false;
    };

    explicit ComposerActionChip(Settings settings, QWidget *parent = nullptr);

    void setSettings(Settings settings);
    const Settings &settings() const { return _settings; }
    bool isHovered() const { return _hovered; }
    // The badge shown, when there is one.
    std::optional<ComposerChipBadge> badge() const;
    // Runs the tap action, as a click does.
    void tap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;
    double contentWidth() const;
    QFont badgeFont() const;

    Settings _settings;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace zorv
