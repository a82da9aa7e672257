#pragma once
// Pages side by side that a horizontal swipe moves between (touch or mouse): the pages follow
// the finger, and letting go past a quarter of the width or with a flick turns the page; the
// first and last pages resist being pulled beyond. `position()` runs continuously between page
// indexes so that a tab bar's marker can follow the swipe.
#include <QWidget>

class QVariantAnimation;

namespace zorv {

class MobileSwipePager : public QWidget {
    Q_OBJECT
public:
    explicit MobileSwipePager(QWidget *parent = nullptr);
    static constexpr int turnMs = 220;
    static constexpr double flickSpeed = 500; // pixels per second
    int addPage(QWidget *page);
    int count() const { return int(_pages.size()); }
    QWidget *page(int index) const;
    int currentIndex() const { return _current; }
    // The pages' place as a fractional page index.
    double position() const { return _position; }
    void setCurrentIndex(int index, bool animated = true);

Q_SIGNALS:
    // A page became current (a swipe or setCurrentIndex).
    void currentChanged(int index);
    // The pages moved (a swipe or an animation).
    void positionChanged(double position);
    // A swipe (not a call) turned the page.
    void swiped(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class MobileSwipePagerGesture;
    void setPosition(double position);
    void settleAfterSwipe(double releasedPosition, double velocityX);
    void layoutPages();
    QList<QWidget *> _pages;
    int _current = 0;
    double _position = 0;
    double _dragStart = 0;
    QVariantAnimation *_animation;
};

} // namespace zorv
