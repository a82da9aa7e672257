#pragma once
// Shows its child, full width, or an empty box in its place, cross-fading between the two
// over 200 ms while its height follows. Collapsing hides the child at once (nothing under the
// fading picture takes a tap) and fades a picture of it out; expanding shows the child at once
// and fades it in.
#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

namespace zorv::draw {

class PaletteCrossFade : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    // Takes the child; shown (1) or hidden (0) from the start, without a fade.
    PaletteCrossFade(QWidget *child, bool shown, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    bool isShown() const { return _shown; }
    void setShown(bool shown);
    // 1 shows the child whole, 0 the empty box; between, while the fade runs.
    double progress() const { return _progress; }
    QVariantAnimation *animation() { return &_fade; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setProgress(double progress);
    int childHeight() const;
    void placeChild();

    QPointer<QWidget> _child;
    bool _shown = true;
    double _progress = 1;
    QPixmap _picture; // the child as it was when it began to fade out
    QVariantAnimation _fade;
};

} // namespace zorv::draw
