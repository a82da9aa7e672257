/*
 * Renders SVG icons from the resources in a requested colour and supplies the monospace font. Each
 * name and colour pair is parsed once and kept in a static cache, which has no lock and so belongs
 * to one thread.
 */
#include "mind_icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace zorv::mindmap {

namespace {

// Renderers by icon and colour: the SVG's currentColor is replaced by the colour.
QSvgRenderer *mindIconRenderer(const QString &name, const QColor &color) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    // The key includes alpha, because the opacity is written into the SVG text as well.
    const QString key = name + u'|' + color.name(QColor::HexArgb);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return it->get();
    QFile file(QStringLiteral(":/zorv_mindmap/icons/%1.svg").arg(name));
    std::shared_ptr<QSvgRenderer> renderer;
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray svg = file.readAll();
        svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
        if (color.alpha() < 255)
            svg.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF()) + "\" ");
        renderer = std::make_shared<QSvgRenderer>(svg);
        if (!renderer->isValid())
            renderer.reset();
    }
    // The whole cache is dropped past 512 entries. The local shared_ptr keeps the new renderer
    // alive meanwhile, but pointers returned earlier die here, so callers must not store them.
    if (cache.size() > 512)
        cache.clear();
    // A failed load is stored as null too, so an unknown name opens its file only once.
    cache.insert(key, renderer);
    return renderer.get();
}

} // namespace

void paintMindIcon(QPainter &painter, const QString &name, const QRectF &box, const QColor &color) {
    if (QSvgRenderer *renderer = mindIconRenderer(name, color)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        renderer->render(&painter, box);
        painter.restore();
    }
}

QFont mindCodeFont(double pixelSize) {
    QFont font(QStringLiteral("JetBrains Mono"));
    font.setStyleHint(QFont::Monospace);
    font.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Noto Sans Mono CJK SC")});
    // Qt needs a pixel size above 0.
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace zorv::mindmap
