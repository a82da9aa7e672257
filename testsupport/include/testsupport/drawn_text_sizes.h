#pragma once
// The pixel size of every text a widget draws, by text: the widget and its children are drawn
// onto a device that records each text item's font instead of painting glyphs, so the sizes do
// not depend on which fonts the machine has.
#include <QMultiMap>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextItem>
#include <QWidget>

#include <climits>

namespace zorv::test {

class DrawnTextSizeEngine : public QPaintEngine {
public:
    DrawnTextSizeEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    // Shapes are not recorded (the defaults of these two call each other).
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override {
        const QFont f = item.font();
        const double pixels = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96 / 72;
        if (!item.text().trimmed().isEmpty())
            sizes.insert(item.text().trimmed(), pixels);
    }
    Type type() const override { return QPaintEngine::User; }
    QMultiMap<QString, double> sizes;
};

class DrawnTextSizeDevice : public QPaintDevice {
public:
    explicit DrawnTextSizeDevice(QSize size) : _size(size) {}
    QPaintEngine *paintEngine() const override { return &engine; }
    mutable DrawnTextSizeEngine engine;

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

inline QMultiMap<QString, double> drawnTextSizes(QWidget *w) {
    DrawnTextSizeDevice device(w->size());
    QPainter p(&device);
    w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    p.end();
    return device.engine.sizes;
}

// The size the widget draws that text at; 0 when it draws no such text.
inline double drawnTextSize(QWidget *w, const QString &text) { return drawnTextSizes(w).value(text, 0); }

} // namespace zorv::test
