#pragma once
// Holds an empty-list or error message so that it stays centred in the
// available height while the area can still be pulled like a list: a scroll
// view that takes a downward pull (wheel up, or a drag down) even though its
// content, a box exactly as tall as the view, never needs scrolling. A pull
// is reported with `pulled`, which a surrounding pull-to-refresh listens to.
#include <QScrollArea>

#include <optional>

namespace zorv {

class EmptyContainer : public QScrollArea {
    Q_OBJECT
public:
    // The child is already centred by the caller.
    explicit EmptyContainer(QWidget *child, QWidget *parent = nullptr);
    QWidget *box() const { return widget(); }

Q_SIGNALS:
    // A downward pull of that many pixels.
    void pulled(double distance);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void fit();
    std::optional<double> _dragStartY;
};

} // namespace zorv
