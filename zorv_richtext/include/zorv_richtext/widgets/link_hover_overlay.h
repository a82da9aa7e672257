#pragma once
// A link's small card shown while the pointer rests on it (the address, "编辑" and "打开"),
// placed above the link or below it near the top, and the touch menu of a long-pressed link
// ("打开链接", "复制链接"). The editor decides when they show and what the actions do.
#include "zorv_richtext/widgets/editor_theme.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace zorv::richtext {

// Centred on the link and kept inside the container; above the link unless that leaves the
// top, then below it.
QPointF linkHoverCardPosition(const QRectF &anchor, double containerWidth, QSizeF cardSize, double gap);

class ZorvLinkHoverOverlay final : public QWidget {
public:
    struct Options {
        QRectF anchor; // in the parent's coordinates
        double containerWidth = 0;
        QString url;
        bool readOnly = false;
        std::function<void()> onEdit;
        std::function<void()> onOpen; // none: "打开" drawn disabled
        std::function<void()> onHoverEnter;
        std::function<void()> onHoverExit;
        double gap = 6;
    };
    static constexpr double assumedHeight = 44;

    explicit ZorvLinkHoverOverlay(Options options, EditorTheme theme = EditorTheme::light(), QWidget *parent = nullptr);

    // Replaces the configuration and places the card again.
    void setOptions(Options options);
    const std::optional<QSizeF> &measuredSize() const { return _measured; }
    // How many times the card was placed.
    int placements() const { return _placements; }
    QLabel *addressLabel() const { return _address; }
    QAbstractButton *editButton() const { return _edit; }
    QAbstractButton *openButton() const { return _open; }
    // Takes the surface's laid-out size now, as the end-of-frame measurement does.
    void measure();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void build();
    void place();
    void scheduleMeasure();

    Options _options;
    EditorTheme _theme;
    std::optional<QSizeF> _measured;
    bool _measurePending = false;
    int _placements = 0;
    QLabel *_address = nullptr;
    QAbstractButton *_edit = nullptr;
    QAbstractButton *_open = nullptr;
};

enum class ZorvLinkTouchMenuAction { open, copy };

inline const QString kLinkTouchMenuRouteName = QStringLiteral("zorv-link-touch-menu");

// Shows the menu at a global position over the context's window; "复制链接" puts the address on
// the clipboard. Reports the choice, or none when dismissed or without a window. Returns the
// route id (0 when nothing was shown).
quint64 showZorvLinkTouchContextMenu(QWidget *context, QPoint globalPosition, const QString &url,
                                     std::function<void(std::optional<ZorvLinkTouchMenuAction>)> onResult,
                                     EditorTheme theme = EditorTheme::light());

} // namespace zorv::richtext
