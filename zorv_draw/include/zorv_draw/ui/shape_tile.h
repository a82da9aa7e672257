#pragma once
// A rounded tile of a tool or a shape: its picture (a preview, else an icon) above a one-line
// label cut with an ellipsis, outlined in blue when selected; a tap anywhere on it.
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace zorv::draw {

class ShapeTile : public QWidget {
    Q_OBJECT
public:
    // Width to height.
    static constexpr double kAspect = 1.35;

    ShapeTile(const QString &label, QPixmap icon, QWidget *preview, bool selected, std::function<void()> onTap,
              QWidget *parent = nullptr);

    QString label() const { return _label; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QWidget *preview() const { return _preview; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString _label;
    QPixmap _icon;
    QWidget *_preview = nullptr;
    bool _selected = false;
    bool _hovered = false;
    std::function<void()> _onTap;
};

} // namespace zorv::draw
