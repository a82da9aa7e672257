#pragma once
// The small spinning ring the composer's selectors and trays show while they load.
#include <QTimer>
#include <QWidget>

namespace zorv {

class ComposerProgressRing : public QWidget {
    Q_OBJECT
public:
    // `box`: the side of the square; `ring`: the ring's diameter inside it.
    explicit ComposerProgressRing(int box, double ring = 14, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer _timer;
    double _ring;
    int _angle = 0;
};

} // namespace zorv
