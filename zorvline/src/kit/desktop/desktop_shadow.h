#pragma once
// Soft shadows of the kit's cards, dialogs and popups.
#include "kit/desktop/desktop_control_style.h"

#include <QRectF>

class QPainter;

namespace zorv {

// A box shadow of a rounded rectangle: the shape moved by the offset, grown by the
// spread, its edge faded over the blur radius. Copied from a kept picture of a small box's
// shadow where the painter is only moved or evenly scaled and the box is large enough.
void paintBoxShadow(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow);
// The same shadow with its rings filled one by one (what the kept picture holds).
void paintBoxShadowRings(QPainter &painter, const QRectF &box, double radius, const BoxShadow &shadow);
// The shadow of a surface raised to an elevation (8 for menus, 12 for dialogs).
BoxShadow elevationShadow(double elevation, const QColor &color);
// How far a shadow reaches beyond its box on each side.
double shadowExtent(const BoxShadow &shadow);

} // namespace zorv

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace zorv {

// Paints the shadow of a widget beside it, on a sibling stacked just under it, so that the
// widget itself can be exactly the size of its box. Follows the widget's moves, size,
// visibility and parent.
class DesktopShadowCaster : public QObject {
    Q_OBJECT
public:
    using ShadowBuilder = std::function<QList<BoxShadow>()>;
    // Owned by the target.
    static DesktopShadowCaster *attach(QWidget *target, double radius, ShadowBuilder shadows);
    ~DesktopShadowCaster() override;
    // The sibling that paints the shadow (null while the target has no parent).
    QWidget *shadowView() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopShadowCaster(QWidget *target, double radius, ShadowBuilder shadows);
    void follow();
    void follow(QWidget *parent);

    QPointer<QWidget> _target;
    QPointer<QWidget> _view;
    double _radius;
    ShadowBuilder _shadows;
    bool _following = false;
};

} // namespace zorv
