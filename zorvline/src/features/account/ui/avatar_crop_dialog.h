#pragma once
// The square crop of a new avatar: the picture fitted into a canvas, a square
// selection that the pointer moves (drag inside it), scales (drag a corner
// handle, or the wheel) and the arrow keys nudge; it always stays square and
// inside the picture. "确定" gives the selected square, at most 512 px a side.
#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>

namespace zorv {

class AvatarCropCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinSide = 16; // in picture pixels
    static constexpr double kHandle = 10;  // the corner handles' side, in view pixels

    explicit AvatarCropCanvas(QImage image, QWidget *parent = nullptr);

    // The selection in picture pixels.
    QRectF selection() const { return _selection; }
    void setSelection(const QRectF &selection);
    // Where the picture is drawn, and the selection in view coordinates.
    QRectF imageRect() const;
    QRectF viewSelection() const;
    // Scales the selection about its centre by the factor (clamped to the picture).
    void scaleBy(double factor);
    // The selected square of the picture, scaled down to at most `maxSide`.
    QImage cropped(int maxSide = 512) const;
    QSize sizeHint() const override { return QSize(460, 340); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Drag { none, move, topLeft, topRight, bottomLeft, bottomRight };
    Drag hitTest(const QPointF &viewPoint) const;
    double scale() const;
    QRectF clamped(QRectF square) const;

    QImage _image;
    QRectF _selection;
    Drag _drag = Drag::none;
    QPointF _pressPicture;   // where the drag began, in picture pixels
    QRectF _pressSelection;  // the selection when it began
};

class AvatarCropDialog : public QWidget {
    Q_OBJECT
public:
    AvatarCropDialog(QImage image, QString tag, QWidget *parent = nullptr);
    AvatarCropCanvas *canvas() const { return _canvas; }
    const QString &tag() const { return _tag; }

    // Shows the dialog over the context; the cropped picture, none when cancelled.
    static QCoro::Task<std::optional<QImage>> crop(QWidget *context, QImage image, QString tag);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    AvatarCropCanvas *_canvas;
    QWidget *_hint;
    QString _tag;
};

} // namespace zorv
