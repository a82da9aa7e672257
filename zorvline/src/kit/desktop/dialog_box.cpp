#include "kit/desktop/dialog_box.h"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "zorv_ui/painting_bands.h"
#include "zorv_ui/popup_overlay.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QRegion>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv {

namespace {

// The box's inside, where its fill covers every pixel whole, row by row: its edge is at half a
// pixel in, its corners' arcs of `radius` about centres that far in again; a pixel more is kept
// clear for the antialiasing.
QRegion dialogBoxInside(QSize size, double radius) {
    const int w = size.width(), h = size.height();
    const double r = std::clamp(radius, 0.0, std::min(w, h) / 2.0 - 1);
    const int band = int(std::ceil(r)) + 1;
    QRegion out(QRect(1, band, w - 2, std::max(0, h - 2 * band)));
    for (int d = 1; d < band && d < h / 2; ++d) {
        const double dy = std::max(0.0, r - d);
        const int start = int(std::ceil(0.5 + r - std::sqrt(std::max(0.0, r * r - dy * dy)))) + 1;
        if (w - 2 * start <= 0)
            continue;
        out += QRect(start, d, w - 2 * start, 1);
        out += QRect(start, h - 1 - d, w - 2 * start, 1);
    }
    return out;
}

// The box's inside painted by a child of its own, opaque, under its content: the toolkit then
// paints neither the box's face nor what lies under it there (the popup's veil, the box's
// shadow) when the content changes, only the content over it.
class DialogBoxFace : public QWidget {
public:
    explicit DialogBoxFace(DialogBox *box) : QWidget(box), _box(box) {
        setObjectName(QStringLiteral("DialogBoxFace"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // Over the whole box while its fill is opaque, else hidden (the box paints its face itself).
    void follow() {
        const QSize size = _box->size();
        const bool opaque = _box->fillsOpaquely() && size.width() > 4 && size.height() > 4;
        if (opaque) {
            if (size != _maskFor) {
                // Clear of the corners too, where the arcs' antialiasing reaches a pixel or two
                // further in than the inside's estimate: the box paints them.
                const int c = int(std::ceil(std::max(0.0, _box->radius()))) + 3;
                const int w = size.width(), h = size.height();
                setMask(dialogBoxInside(size, _box->radius())
                            .subtracted(QRegion(0, 0, c, c))
                            .subtracted(QRegion(w - c, 0, c, c))
                            .subtracted(QRegion(0, h - c, c, c))
                            .subtracted(QRegion(w - c, h - c, c, c)));
                _maskFor = size;
            }
            setGeometry(_box->rect());
            lower();
        }
        setVisible(opaque);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // Opaque: written in place on this thread, however tall.
        p.fillRect(rect(), _box->fillColor());
    }

private:
    DialogBox *_box;
    QSize _maskFor;
};

} // namespace

DialogBox::DialogBox(QWidget *content, QSize hint, double radius, Fill fill)
    : _column(new QVBoxLayout(this)), _hint(hint), _radius(radius), _fill(std::move(fill)) {
    _column->setContentsMargins(1, 1, 1, 1);
    _column->setSpacing(0);
    _face = new DialogBoxFace(this);
    if (content)
        _column->addWidget(content, 1);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        static_cast<DialogBoxFace *>(_face)->follow();
        update();
    });
    static_cast<DialogBoxFace *>(_face)->follow();
}

QColor DialogBox::fillColor() const {
    const DesktopTheme &t = currentDesktopTheme();
    return _fill ? _fill(t) : DesktopLayoutTokens::neutralBackgroundColor(t);
}

void DialogBox::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    static_cast<DialogBoxFace *>(_face)->follow();
}

void paintOutlinedBox(QPainter &p, const QRectF &rect, double radius, const QColor &fill, const QColor &outline) {
    const QRectF line = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(line, radius, radius);
    // A card or a dialog is taller than a translucent fill the raster engine keeps on this thread:
    // such a face and the sides go in bands (each pixel still gets the face, then the sides, then
    // the corners); an opaque face is painted whole.
    ui::fillPathInBands(p, path, fill);
    const double r = std::min({radius, rect.width() / 2, rect.height() / 2});
    p.fillRect(QRectF(rect.left() + r, rect.top(), rect.width() - 2 * r, 1), outline);
    p.fillRect(QRectF(rect.left() + r, rect.bottom() - 1, rect.width() - 2 * r, 1), outline);
    ui::fillRectInBands(p, QRectF(rect.left(), rect.top() + r, 1, rect.height() - 2 * r), outline);
    ui::fillRectInBands(p, QRectF(rect.right() - 1, rect.top() + r, 1, rect.height() - 2 * r), outline);
    const double d = 2 * radius;
    p.setPen(QPen(outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(line.left(), line.top(), d, d), 90 * 16, 90 * 16);
    p.drawArc(QRectF(line.right() - d, line.top(), d, d), 0, 90 * 16);
    p.drawArc(QRectF(line.left(), line.bottom() - d, d, d), 180 * 16, 90 * 16);
    p.drawArc(QRectF(line.right() - d, line.bottom() - d, d, d), 270 * 16, 90 * 16);
}

void DialogBox::paintEvent(QPaintEvent *) {
    const DesktopTheme &t = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintOutlinedBox(p, rect(), _radius, fillColor(), DesktopLayoutTokens::neutralLineColor(t, 0.12));
}

namespace {

// What the page has under the box's opaque inside is never seen, yet every change of the box's
// content (a list of results filled again at each key) would paint it again, with the veil over
// it: the toolkit repaints all that lies under a widget that is shown, hidden or moved, unless
// an opaque sibling covers it. This widget is that sibling: it lies over the page, under the
// popup layer, where the box's inside is, and paints nothing, since the box paints over it.
class DialogBoxUnderside : public QWidget {
public:
    DialogBoxUnderside(DialogBox *box, QWidget *overlay)
        : QWidget(overlay->parentWidget()), _box(box), _watched(box), _overlay(overlay) {
        setObjectName(QStringLiteral("DialogBoxUnderside"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        stackUnder(overlay);
        box->installEventFilter(this);
        connect(box, &QObject::destroyed, this, &QObject::deleteLater);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { follow(); });
        follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // A box being destroyed still sends events from its QWidget part (its layout's removal,
        // its hiding), when it is no DialogBox any more: those are not followed.
        if (watched == _watched && dynamic_cast<DialogBox *>(watched)) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::PaletteChange:
                follow();
                break;
            default: break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    void paintEvent(QPaintEvent *) override {}

private:
    // Over the box's inside, where its fill covers every pixel whole: clear of the outline's
    // half-covered edge pixels and of the rounded corners' arcs. Hidden while the box is not shown
    // or its fill lets the page show through.
    void follow() {
        if (!_box || !_overlay || !parentWidget())
            return;
        const QRect box(_box->mapTo(parentWidget(), QPoint(0, 0)), _box->size());
        const bool covered = _box->isVisible() && _box->fillsOpaquely() && box.width() > 4 && box.height() > 4;
        if (covered) {
            if (box.size() != _maskFor) {
                setMask(dialogBoxInside(box.size(), _box->radius()));
                _maskFor = box.size();
            }
            setGeometry(box);
            stackUnder(_overlay);
        }
        setVisible(covered);
    }
    QPointer<DialogBox> _box;
    QObject *const _watched; // compared only, never followed
    QPointer<QWidget> _overlay;
    QSize _maskFor;
};

} // namespace

bool DialogBox::fillsOpaquely() const { return fillColor().alpha() == 255; }

QCoro::Task<> showDialogBox(QWidget *context, DialogBox *box, DialogBoxShowing showing) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::of(context);
    if (!overlay) {
        delete box;
        co_return;
    }
    DesktopDialogHost::Settings settings;
    settings.inset = showing.inset;
    settings.radius = box->radius();
    settings.minWidth = showing.minWidth;
    const double elevation = showing.elevation;
    settings.shadow = [elevation] {
        return elevationShadow(elevation, DesktopLayoutTokens::popupShadowColor(currentDesktopTheme()));
    };
    auto *host = new DesktopDialogHost(box, settings);
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(showing.barrier);
    popup->setBarrierDismissible(true);
    QPointer<QWidget> underside = new DialogBoxUnderside(box, overlay);
    ui::PopupClosed closed = popup->whenClosed();
    co_await closed;
    delete underside.data();
}

} // namespace zorv
