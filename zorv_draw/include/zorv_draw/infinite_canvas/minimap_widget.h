#pragma once
// The minimap: the whole board (content and the visible area with a margin) drawn small,
// with the visible area framed; a press or a drag centres the view under the pointer.
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/viewport/infinite_canvas_controller.h"
#include "zorv_draw/elements/element_values.h"

#include <QImage>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QTimer;

namespace zorv::draw {


class MinimapWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kViewportColor = 0xFF2563EB;

    MinimapWidget(InfiniteCanvasController *controller, QSize size, Argb backgroundColor, QWidget *parent = nullptr);
    void setBackgroundColor(Argb color);
    QSize sizeHint() const override { return size(); }
    // Times the board was drawn into the minimap's picture (for tests and benchmarks).
    int contentPaints() const { return _contentPaints; }
    // The picture shows the board at the layout shown; no drawing of it is to come.
    bool isSettled() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct ContentKey {
        const CanvasController *canvas = nullptr;
        qint64 revision = 0;
        double scale = 0;
        QPointF offset;
        QSize size;
        qreal ratio = 1;
        Argb background = 0;
        bool operator==(const ContentKey &) const = default;
    };

    QPointer<InfiniteCanvasController> _controller;
    Argb _background;
    QImage _content;
    ContentKey _contentKey;
    int _contentPaints = 0;
    // Draws the board afresh a moment after a zoom or a pan moved the layout.
    QTimer *_redrawTimer = nullptr;
    // The redraw is due and not painted yet (its update is on its way).
    bool _redrawOwed = false;
    static constexpr int kRedrawDelayMs = 150;
};

// A square 30 x 30 button with a 16 px icon of the canvas's icon set and a tooltip.
class ZoomIconButton : public QToolButton {
    Q_OBJECT
public:
    // icon: "circle-minus", "circle-plus" or "scan".
    ZoomIconButton(const QString &tooltip, const QString &icon, QWidget *parent = nullptr);
    // The icon's strokes in this colour (dark on a light bar, light on a dark one).
    void setIconColor(const QColor &color);

private:
    QString _iconName;
};

} // namespace zorv::draw
