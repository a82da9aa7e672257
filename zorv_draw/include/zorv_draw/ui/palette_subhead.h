#pragma once
// A small grey heading row; with a tap action it starts with a chevron that points down when
// expanded and right when collapsed, turned over 200 ms.
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv::draw {

class PaletteSubhead : public QWidget {
    Q_OBJECT
public:
    PaletteSubhead(const QString &title, std::function<void()> onTap = {}, std::optional<bool> expanded = std::nullopt,
                   QWidget *parent = nullptr);

    QString title() const { return _title; }
    bool hasToggle() const { return bool(_onTap); }
    bool isExpanded() const { return _expanded.value_or(true); }
    void setExpanded(bool expanded);
    // Degrees the chevron is turned: 0 down, -90 right.
    double chevronAngle() const { return _angle; }
    QVariantAnimation *chevronTurn() { return &_turn; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _title;
    std::function<void()> _onTap;
    std::optional<bool> _expanded;
    double _angle = 0;
    QVariantAnimation _turn;
};

} // namespace zorv::draw
