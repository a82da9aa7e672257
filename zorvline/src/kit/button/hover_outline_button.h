#pragma once
// A small outlined button that shows a second child while the pointer is over
// it (the page buttons of the paged tables). Its border is the theme's primary
// colour when selected or hovered, else the theme's hover colour.
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace zorv {

class HoverOutlineButton : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        std::function<void()> onPressed; // required
        QWidget *child = nullptr;        // required
        QWidget *hoverChild = nullptr;   // shown instead of the child while hovered
        bool selected = false;
        bool disabled = false; // no clicks, no hover tracking
        double height = 40;
        QMargins margin;
    };
    explicit HoverOutlineButton(Settings settings, QWidget *parent = nullptr);

    bool isHovered() const { return _hovered; }
    // The child shown now.
    QWidget *shownChild() const;
    QColor borderColor() const;
    QRect buttonRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);
    void place();
    Settings _settings;
    bool _hovered = false;
    bool _pressed = false;
};

} // namespace zorv
