#pragma once
// The countdown ring: a full ring in the track colour and, over it, the
// remaining fraction (1 - progress) mirrored so that it runs anticlockwise
// from the top.
#include <QColor>
#include <QWidget>

#include <optional>

namespace zorv {

class CircleTimer : public QWidget {
    Q_OBJECT
public:
    CircleTimer(double progress, QColor trackColor, std::optional<QColor> arcColor, double strokeWidth,
                QWidget *parent = nullptr);
    void setProgress(double progress);
    void setArcColor(std::optional<QColor> color);
    double progress() const { return _progress; }
    // The arc drawn: 1 - progress, clamped to 0..1.
    double remainingFraction() const;
    QColor effectiveArcColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _progress;
    QColor _track;
    std::optional<QColor> _arc;
    double _stroke;
};

} // namespace zorv
