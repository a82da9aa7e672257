#pragma once
// The texts a screen shows cut, clipped or shortened: a text widget lower than its lines, a
// label narrower or lower than its text, a text that the edges of the widgets around it cut
// off, and every text drawn with an ellipsis (a text widget that elides, or a painted one
// shortened with "…"). Each is measured against its own widget's font, so the verdict is the
// same whatever fonts the machine has; a screen at a larger font size should show nothing
// here that it does not show at 16.
#include "kit/desktop/desktop_text.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextItem>
#include <QWidget>

#include <climits>
#include <cmath>

namespace zorv::test {

namespace textfit {

// Records the texts drawn, without painting anything.
class DrawnTextEngine : public QPaintEngine {
public:
    DrawnTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList texts;
};

class DrawnTextDevice : public QPaintDevice {
public:
    explicit DrawnTextDevice(QSize size) : _size(size) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable DrawnTextEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return _size.width();
        case PdmHeight: return _size.height();
        case PdmWidthMM: return _size.width() * 254 / 960;
        case PdmHeightMM: return _size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize _size;
};

// The part of the widget that the widgets around it up to `root` leave visible, in its own
// coordinates; a scroll area's viewport clips on purpose and ends the walk.
inline QRect visiblePart(const QWidget *w, const QWidget *root) {
    QRect visible = w->rect();
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        const auto *scroll = qobject_cast<const QAbstractScrollArea *>(p->parentWidget());
        if (scroll && scroll->viewport() == p)
            break;
        visible &= QRect(w->mapFrom(p, QPoint(0, 0)), p->size());
        if (p == root || p->isWindow())
            break;
    }
    return visible;
}

inline QString describe(const QWidget *w, const QString &what, const QString &text) {
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    return QStringLiteral("%1 %2 '%3'").arg(what, name, text);
}

inline bool shownIn(const QWidget *w, const QWidget *root) {
    return w->isVisibleTo(root) && (w == root || root->isAncestorOf(w)) && !w->size().isEmpty();
}

} // namespace textfit

inline QStringList cutTexts(QWidget *root) {
    QStringList out;
    for (DesktopText *t : root->findChildren<DesktopText *>()) {
        if (!textfit::shownIn(t, root) || t->text().trimmed().isEmpty())
            continue;
        const int needed = t->heightForWidth(t->width());
        if (t->height() + 1 < needed)
            out << textfit::describe(t, QStringLiteral("low"), t->text());
        if (t->isElided())
            out << textfit::describe(t, QStringLiteral("elided"), t->text());
        // The widgets around it leave less than the lines' height or width visible.
        const QRect visible = textfit::visiblePart(t, root);
        if (visible.height() + 1 < std::min(needed, t->height()) ||
            visible.width() + 1 < std::min(t->width(), t->sizeHint().width()))
            out << textfit::describe(t, QStringLiteral("clipped"), t->text());
    }
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (!textfit::shownIn(l, root) || l->text().trimmed().isEmpty() || l->wordWrap() || l->textFormat() == Qt::RichText)
            continue;
        const QFontMetrics m(l->font());
        const QRect contents = l->contentsRect();
        if (contents.height() + 1 < m.height())
            out << textfit::describe(l, QStringLiteral("low"), l->text());
        if (contents.width() + 1 < m.horizontalAdvance(l->text()))
            out << textfit::describe(l, QStringLiteral("narrow"), l->text());
        const QRect visible = textfit::visiblePart(l, root);
        if (!visible.adjusted(-1, -1, 1, 1).contains(QRect(contents.topLeft(), QSize(std::min(contents.width(), m.horizontalAdvance(l->text())), std::min(contents.height(), m.height())))))
            out << textfit::describe(l, QStringLiteral("clipped"), l->text());
    }
    // Painted texts shortened with an ellipsis.
    textfit::DrawnTextDevice device(root->size());
    {
        QPainter p(&device);
        root->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    for (const QString &text : device.engine.texts)
        if (text.contains(QChar(0x2026)))
            out << QStringLiteral("drawn '%1'").arg(text);
    return out;
}

// What `atLarger` holds that `at16` does not.
inline QStringList newlyCut(const QStringList &at16, const QStringList &atLarger) {
    const QSet<QString> before(at16.cbegin(), at16.cend());
    QStringList out;
    for (const QString &s : atLarger)
        if (!before.contains(s))
            out << s;
    return out;
}

} // namespace zorv::test
