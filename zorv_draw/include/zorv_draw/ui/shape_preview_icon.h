#pragma once
// A 42 x 30 picture of a stencil shape: slate stroke of 1.6 on white, drawn by the shape's own
// renderer (the default definition for an unknown key), repainted only when the key changes.
#include <QPixmap>
#include <QWidget>

namespace zorv::draw {

class ShapePreviewIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 42;
    static constexpr int kHeight = 30;

    explicit ShapePreviewIcon(const QString &shapeKey, QWidget *parent = nullptr);

    QString shapeKey() const { return _shapeKey; }
    void setShapeKey(const QString &shapeKey);
    // How many times the picture was drawn.
    int paintCount() const { return _paints; }

    // The shape as the icon draws it, at the size.
    static void paintShape(QPainter &painter, const QString &shapeKey, QSizeF size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _shapeKey;
    QPixmap _picture;
    int _paints = 0;
};

} // namespace zorv::draw
