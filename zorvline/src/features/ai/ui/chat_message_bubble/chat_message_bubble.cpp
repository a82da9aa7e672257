#include "features/ai/ui/chat_message_bubble/chat_message_bubble.h"
#include "moc_chat_message_bubble.cpp"
#include "kit/theme/text_scale.h"

#include "features/ai/ui/chat_message_bubble/bubble_action_buttons.h"
#include "features/ai/ui/chat_message_bubble/bubble_styles.h"
#include "features/ai/ui/chat_message_bubble/bubble_text_content.h"
#include "features/ai/ui/chat_message_bubble/card_parts.h"
#include "features/ai/ui/chat_message_bubble/chat_bubble_controller.h"
#include "features/ai/ui/chat_message_bubble/chat_message_cards.h"
#include "features/ai/ui/chat_message_bubble/confirm_request_card.h"
#include "features/ai/ui/chat_message_bubble/function_call_card.h"
#include "features/ai/ui/chat_message_bubble/permission_request_card.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_menu.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/table/scheme_colors.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPixmap>
#include <QPixmapCache>
#include <QRgb>
#include <QRgba64>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace zorv {

namespace {

// The bubble's column at most this share of the bubble's width, and the text inside it.
int bubbleColumnLimit(int width, double factor) { return std::max(60, int(std::max(1, width) * factor)); }
int bubbleTextFit(int width, double factor, bool employeeStyle) {
    return bubbleColumnLimit(width, factor) - (employeeStyle ? 28 : 24);
}

// The raster engine splits a fill of more than about 96 rows over the GUI thread pool, and
// waking it for each fill of a frame (a streamed reply's sweeping band repaints a strip the
// height of the view) cost more than the fills: tall areas are painted in bands of rows.
int bubbleRowBand(qreal dpr) { return std::max(1, int(64 / std::max(1.0, dpr))); }

QPainterPath bubbleCardPath(const QRectF &r, const BubbleDecoration &d) {
    QPainterPath path;
    path.moveTo(r.left() + d.topLeft, r.top());
    path.lineTo(r.right() - d.topRight, r.top());
    path.arcTo(QRectF(r.right() - 2 * d.topRight, r.top(), 2 * d.topRight, 2 * d.topRight), 90, -90);
    path.lineTo(r.right(), r.bottom() - d.bottomRight);
    path.arcTo(QRectF(r.right() - 2 * d.bottomRight, r.bottom() - 2 * d.bottomRight, 2 * d.bottomRight, 2 * d.bottomRight), 0,
               -90);
    path.lineTo(r.left() + d.bottomLeft, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * d.bottomLeft, 2 * d.bottomLeft, 2 * d.bottomLeft), 270, -90);
    path.lineTo(r.left(), r.top() + d.topLeft);
    path.arcTo(QRectF(r.left(), r.top(), 2 * d.topLeft, 2 * d.topLeft), 180, -90);
    path.closeSubpath();
    return path;
}

void paintBubbleFace(QPainter &p, const QRectF &area, const BubbleDecoration &d) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = bubbleCardPath(box, d);
    if (d.gradient) {
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, d.gradient->first);
        g.setColorAt(1, d.gradient->second);
        p.fillPath(path, g);
    } else if (d.fill) {
        p.fillPath(path, *d.fill);
    }
    if (d.border) {
        p.setPen(QPen(*d.border, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

QString bubbleFaceKey(const BubbleDecoration &d, QSize size, qreal dpr) {
    const auto colour = [](const std::optional<QColor> &c) { return c ? QString::number(c->rgba64(), 16) : QStringLiteral("-"); };
    return QStringLiteral("bubbleFace:%1x%2@%3:%4:%5:%6:%7,%8,%9,%10")
        .arg(size.width())
        .arg(size.height())
        .arg(dpr)
        .arg(colour(d.fill), colour(d.border),
             d.gradient ? colour(d.gradient->first) + u'>' + colour(d.gradient->second) : QStringLiteral("-"))
        .arg(d.topLeft)
        .arg(d.topRight)
        .arg(d.bottomLeft)
        .arg(d.bottomRight);
}

// The colour a box's shadow has where it lies flat (all its rings cover the pixel), kept per look.
// A band of the shadow's rows level with its flat part (the rows there are all alike), as a
// paint of the whole shadow lays them down, for copying at each band of a tall card's edges:
// painting the shadow's pieces anew for each band cost a share of every frame. `top` is the
// first of those rows (the widget's), at whole device pixels. The rows are the shadow's
// stretched middle: alike for every height of the box (a card that grows with a streamed
// reply), so the height counts only by its fraction of a pixel.
const QImage &shadowFlatRows(const QRectF &box, double radius, const BoxShadow &shadow, int top, int width, int band,
                             qreal dpr) {
    // The last look asked is answered without making its key (each frame of a streamed
    // reply's band asks again for the same one).
    struct Last {
        QRgba64 colour;
        double blur = -1, radius = 0, dpr = 0;
        QRectF box;
        int top = 0, width = 0, band = 0;
        QImage rows;
    };
    static Last last;
    const auto fraction = [](double v) { return v - std::floor(v); };
    if (!last.rows.isNull() && last.colour == shadow.color.rgba64() && last.blur == shadow.blurRadius &&
        last.radius == radius && last.dpr == dpr && last.box.width() == box.width() &&
        fraction(last.box.bottom()) == fraction(box.bottom()) && last.box.left() == box.left() &&
        last.box.top() - last.top == box.top() - top && last.width == width && last.band == band)
        return last.rows;
    static QHash<QString, QImage> kept;
    const QString key = QStringLiteral("%1:%2:%3:%4:%5,%6,%7,%8:%9:%10")
                            .arg(QString::number(shadow.color.rgba64(), 16))
                            .arg(shadow.blurRadius)
                            .arg(radius)
                            .arg(dpr)
                            .arg(box.left())
                            .arg(box.top() - top)
                            .arg(box.width())
                            .arg(fraction(box.bottom()))
                            .arg(width)
                            .arg(band);
    auto it = kept.find(key);
    if (it == kept.end()) {
        if (kept.size() >= 8)
            kept.clear();
        QImage rows(QSize(width, band) * dpr, QImage::Format_ARGB32_Premultiplied);
        rows.setDevicePixelRatio(dpr);
        rows.fill(Qt::transparent);
        QPainter p(&rows);
        p.translate(0, -top);
        paintBoxShadow(p, box, radius, shadow);
        p.end();
        it = kept.insert(key, rows);
    }
    last = {shadow.color.rgba64(), shadow.blurRadius, radius, dpr, box, top, width, band, *it};
    return last.rows;
}

// The shadow's rows above or below its flat part (`count` rows from the widget's row `first`,
// in the columns of `columns`), as a paint of the whole shadow lays them: alike for every
// height of the box, since they follow the edge they lie at. A tall card's top or bottom
// repainted (each reading of a streamed reply shows its bottom) copied them instead of
// drawing the shadow's stretched pieces row band by row band.
const QImage &shadowEdgeRows(const QRectF &box, double radius, const BoxShadow &shadow, int first, int count,
                             const QRect &columns, bool below, qreal dpr) {
    const auto fraction = [](double v) { return v - std::floor(v); };
    using Key = std::tuple<QRgba64, double, double, qreal, double, double, double, double, double, int, int, int, bool>;
    const Key key{shadow.color.rgba64(), shadow.blurRadius, radius, dpr, box.left() - columns.left(), box.width(),
                  (below ? box.bottom() : box.top()) - first, fraction(box.top()), fraction(box.bottom()),
                  columns.width(), count, 0, below};
    struct Kept {
        Key key;
        QImage rows;
    };
    static QList<Kept> kept;
    for (qsizetype i = 0; i < kept.size(); ++i)
        if (kept[i].key == key) {
            if (i > 0)
                kept.move(i, 0);
            return kept.front().rows;
        }
    QImage rows(QSize(columns.width(), count) * dpr, QImage::Format_ARGB32_Premultiplied);
    rows.setDevicePixelRatio(dpr);
    rows.fill(Qt::transparent);
    QPainter p(&rows);
    p.translate(-columns.left(), -first);
    paintBoxShadow(p, box, radius, shadow);
    p.end();
    if (kept.size() >= 8)
        kept.removeLast();
    kept.prepend({key, rows});
    return kept.front().rows;
}

QColor flatShadowColour(const BoxShadow &shadow, double radius, qreal dpr) {
    // The last look asked is answered without making its key.
    struct Last {
        QRgba64 colour;
        double blur = -1, radius = 0, dpr = 0;
        QColor flat;
    };
    static Last last;
    if (last.blur >= 0 && last.colour == shadow.color.rgba64() && last.blur == shadow.blurRadius && last.radius == radius &&
        last.dpr == dpr)
        return last.flat;
    static QHash<QString, QColor> kept;
    const QString key = QStringLiteral("%1:%2:%3:%4")
                            .arg(QString::number(shadow.color.rgba64(), 16))
                            .arg(shadow.blurRadius)
                            .arg(radius)
                            .arg(dpr);
    if (const auto it = kept.constFind(key); it != kept.constEnd()) {
        last = {shadow.color.rgba64(), shadow.blurRadius, radius, dpr, *it};
        return *it;
    }
    const double reach = shadow.blurRadius * 0.5 + radius + 4;
    const int side = int(std::ceil(8 * reach)) + 40;
    QImage probe(QSize(side, side) * dpr, QImage::Format_ARGB32_Premultiplied);
    probe.setDevicePixelRatio(dpr);
    probe.fill(Qt::transparent);
    QPainter p(&probe);
    paintBoxShadow(p, QRectF(20, 20, side - 40, side - 40), radius, shadow);
    p.end();
    const QColor colour = QColor::fromRgba(qUnpremultiply(probe.pixel(probe.width() / 2, probe.height() / 2)));
    if (kept.size() > 64)
        kept.clear();
    kept.insert(key, colour);
    last = {shadow.color.rgba64(), shadow.blurRadius, radius, dpr, colour};
    return colour;
}

// The card: the decoration painted under its content. The face is drawn once into a
// picture of the card's width and a short height; a taller card shows its top, its middle
// band as often as needed and its bottom, so a card that grows with a streamed reply
// (and every repaint) only copies pixels.
class BubbleCard : public QWidget {
public:
    static constexpr int kBand = 64;

    BubbleCard(BubbleDecoration decoration, QWidget *parent = nullptr)
        : QWidget(parent), _decoration(std::move(decoration)) {
        setObjectName(QStringLiteral("bubbleCard"));
    }
    const BubbleDecoration &decoration() const { return _decoration; }
    void setDecoration(BubbleDecoration d) {
        _decoration = std::move(d);
        _face = QPixmap();
        update();
    }
    // The part of the card's middle (its own coordinates) over the flat middle of its shadow,
    // while the card stands in its bubble: the card lays its face and that shadow there in one
    // fill, and the bubble leaves the shadow out (a frame of a streaming reply's band and each
    // reading filled both under the text). Empty when the card is not banded.
    QRect premixedArea() {
        const BubbleDecoration &d = _decoration;
        if (!d.shadow || !qobject_cast<ChatMessageBubble *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
            return {};
        makeFace();
        if (_middle.isEmpty())
            return {};
        const int top = bandTop(), bottom = bandBottom();
        const QRectF box = QRectF(rect()).translated(d.shadow->offset);
        const double reach = d.shadow->blur * 0.5 + shadowRadius() + 4;
        const QRectF flatArea = box.adjusted(reach, reach, -reach, -reach);
        if (flatArea.width() <= 0 || flatArea.height() <= 0)
            return {};
        QRect flat(QPoint(int(std::ceil(flatArea.left())), int(std::ceil(flatArea.top()))),
                   QPoint(int(std::floor(flatArea.right())) - 1, int(std::floor(flatArea.bottom())) - 1));
        flat &= QRect(0, top, width(), height() - top - bottom);
        // Within one run of the face's middle row.
        for (const Run &run : _middle)
            if (run.x <= flat.left() && run.x + run.width > flat.right()) {
                if (run.colour != _premixFace) {
                    _premixFace = run.colour;
                    _premixed = QColor();
                }
                return flat;
            }
        return {};
    }
    // Where the card lays its shadow itself (its own coordinates): the rows of the premixed
    // middle across the card's whole width, its sides from a picture of the shadow's rows with
    // the face over them. The bubble leaves the shadow out there (its sides under the card were
    // filled twice at each reading). Empty when the card lays no shadow.
    QRect laidArea() {
        const QRect premixed = premixedArea();
        if (premixed.height() < bubbleRowBand(devicePixelRatioF()))
            return {};
        return QRect(0, premixed.top(), width(), premixed.height());
    }
    double shadowRadius() const {
        const BubbleDecoration &d = _decoration;
        return std::max({d.topLeft, d.topRight, d.bottomLeft, d.bottomRight}) * 0.6;
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        const int w = width(), h = height();
        if (w <= 0 || h <= 0)
            return;
        const int top = bandTop(), bottom = bandBottom();
        const bool banded = makeFace();
        const qreal dpr = devicePixelRatioF();
        QPainter p(this);
        if (!banded) {
            p.drawPixmap(0, 0, _face);
            return;
        }
        const QRect shown = event->rect();
        const auto copy = [&](int y, int fromY, int rows) {
            if (rows > 0 && y < shown.bottom() + 1 && y + rows > shown.top())
                p.drawPixmap(QPointF(0, y), _face, QRectF(0, fromY * dpr, w * dpr, rows * dpr));
        };
        copy(0, 0, top);
        const int middleTop = std::max(top, shown.top()), middleBottom = std::min(h - bottom, shown.bottom() + 1);
        if (!_middle.isEmpty()) {
            // The rows between the corners are all alike: filled run by run in the colours of
            // the picture's row, nothing is copied; over the shadow's flat middle with the
            // shadow laid under the face's colour.
            const QRect premixed = premixedArea(), laid = laidArea();
            const QColor under = premixed.isEmpty() ? QColor() : premixedColour();
            const auto fill = [&](const QRect &r, const Run &run) {
                const QRect inside = r & premixed;
                if (inside.isEmpty()) {
                    p.fillRect(r, run.colour);
                    return;
                }
                // The rows above and below it, then the columns beside it.
                const auto rest = [&](const QRect &part) {
                    if (!part.isEmpty())
                        p.fillRect(part, run.colour);
                };
                rest(QRect(QPoint(r.left(), r.top()), QPoint(r.right(), inside.top() - 1)));
                rest(QRect(QPoint(r.left(), inside.bottom() + 1), QPoint(r.right(), r.bottom())));
                rest(QRect(QPoint(r.left(), inside.top()), QPoint(inside.left() - 1, inside.bottom())));
                rest(QRect(QPoint(inside.right() + 1, inside.top()), QPoint(r.right(), inside.bottom())));
                p.fillRect(inside, under);
            };
            const int band = bubbleRowBand(dpr);
            const auto runs = [&](int from, int to) {
                for (int y = from; y < to; y += band)
                    for (const Run &run : _middle)
                        fill(QRect(run.x, y, run.width, std::min(band, to - y)), run);
            };
            if (laid.isEmpty()) {
                runs(middleTop, middleBottom);
            } else {
                // Above and below the rows the card lays with its shadow, the face alone.
                const int laidTop = std::clamp(laid.top(), middleTop, middleBottom);
                const int laidBottom = std::clamp(laid.bottom() + 1, laidTop, middleBottom);
                runs(middleTop, laidTop);
                const QImage &sides = shadowedSides();
                const int left = premixed.left(), right = premixed.right() + 1;
                for (int y = laidTop; y < laidBottom; y += band) {
                    const int rows = std::min(band, laidBottom - y);
                    p.drawImage(QRect(0, y, left, rows), sides, QRect(0, 0, left, rows));
                    p.fillRect(QRect(left, y, right - left, rows), under);
                    p.drawImage(QRect(right, y, w - right, rows), sides, QRect(right, 0, w - right, rows));
                }
                runs(laidBottom, middleBottom);
            }
        } else {
            for (int y = top; y < h - bottom; y += kBand)
                copy(y, top, std::min(kBand, h - bottom - y));
        }
        copy(h - bottom, top + kBand, bottom);
    }

private:
    struct Run {
        int x = 0, width = 0;
        QColor colour;
    };
    int bandTop() const { return int(std::ceil(std::max(_decoration.topLeft, _decoration.topRight))) + 2; }
    int bandBottom() const { return int(std::ceil(std::max(_decoration.bottomLeft, _decoration.bottomRight))) + 2; }
    // The face's picture for the card's size; whether the card shows it banded.
    bool makeFace() {
        const int w = width(), h = height();
        const BubbleDecoration &d = _decoration;
        const int top = bandTop(), bottom = bandBottom();
        // A gradient runs corner to corner: such a card is drawn at its own size.
        const bool banded = !d.gradient && h > top + kBand + bottom;
        const QSize faceSize(w, banded ? top + kBand + bottom : h);
        const qreal dpr = devicePixelRatioF();
        if (_face.isNull() || _faceSize != faceSize || !qFuzzyCompare(_face.devicePixelRatio(), dpr)) {
            // Cards of one look and size (the replies of a conversation) share their picture.
            const QString key = bubbleFaceKey(d, faceSize, dpr);
            if (!QPixmapCache::find(key, &_face)) {
                _face = QPixmap(faceSize * dpr);
                _face.setDevicePixelRatio(dpr);
                _face.fill(Qt::transparent);
                QPainter face(&_face);
                paintBubbleFace(face, QRectF(QPointF(0, 0), QSizeF(faceSize)), d);
                face.end();
                QPixmapCache::insert(key, _face);
                setProperty("facesPainted", ++_facesPainted);
            }
            _faceSize = faceSize;
            _middle = banded ? middleRuns(_face, top) : QList<Run>();
            _premixed = QColor();
        }
        return banded;
    }
    // A band of the card's laid rows: its shadow's rows there (alike in all of them) with the
    // face's middle row filled over them, as the bubble's and the card's paints laid them.
    const QImage &shadowedSides() {
        const QRect premixed = premixedArea();
        const int band = bubbleRowBand(devicePixelRatioF());
        const BubbleDecoration::Shadow &look = *_decoration.shadow;
        if (_sides.isNull() || _sides.width() != width() || _sidesFace != _face.cacheKey() || _sidesLook.offset != look.offset ||
            _sidesLook.blur != look.blur || _sidesLook.colour != look.colour) {
            BoxShadow shadow;
            shadow.color = _decoration.shadow->colour;
            shadow.blurRadius = _decoration.shadow->blur;
            _sides = QImage(width(), band, QImage::Format_ARGB32_Premultiplied);
            _sides.fill(Qt::transparent);
            QPainter p(&_sides);
            p.translate(0, -premixed.top());
            paintBoxShadow(p, QRectF(rect()).translated(_decoration.shadow->offset), shadowRadius(), shadow);
            p.resetTransform();
            for (const Run &run : _middle)
                p.fillRect(QRect(run.x, 0, run.width, band), run.colour);
            p.end();
            _sidesFace = _face.cacheKey();
            _sidesLook = look;
        }
        return _sides;
    }
    // The face's middle colour over the shadow's flat colour, as the two fills would lay them.
    QColor premixedColour() {
        if (_premixed.isValid())
            return _premixed;
        BoxShadow shadow;
        shadow.color = _decoration.shadow->colour;
        shadow.blurRadius = _decoration.shadow->blur;
        const QRgb under = qPremultiply(flatShadowColour(shadow, shadowRadius(), devicePixelRatioF()).rgba());
        const QColor face = _premixFace;
        QImage mixed(1, 1, QImage::Format_ARGB32_Premultiplied);
        mixed.setPixel(0, 0, under);
        {
            QPainter over(&mixed);
            over.fillRect(QRect(0, 0, 1, 1), face);
        }
        _premixed = QColor::fromRgba(qUnpremultiply(mixed.pixel(0, 0)));
        return _premixed;
    }
    // The row below the top corners as runs of one colour (none at a pixel ratio other than 1,
    // where a pixel of the picture is no pixel of the card).
    static QList<Run> middleRuns(const QPixmap &face, int row) {
        QList<Run> runs;
        if (!qFuzzyCompare(face.devicePixelRatio(), 1.0) || row >= face.height())
            return runs;
        const QImage image = face.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
        for (int x = 0; x < image.width();) {
            int end = x + 1;
            while (end < image.width() && line[end] == line[x])
                ++end;
            if (qAlpha(line[x]) > 0)
                runs.append({x, end - x, QColor::fromRgba(qUnpremultiply(line[x]))});
            x = end;
        }
        return runs;
    }

    BubbleDecoration _decoration;
    QPixmap _face;
    QList<Run> _middle;
    QColor _premixFace, _premixed;
    QImage _sides;
    qint64 _sidesFace = 0;
    BubbleDecoration::Shadow _sidesLook;
    QSize _faceSize;
    int _facesPainted = 0;
};

// The footer's time, in the colour it is given whatever palette or style sheet its window has
// (a style sheet of its own polished every new bubble's label anew).
class BubbleTimeLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setColour(const QColor &colour) {
        if (colour == _colour)
            return;
        _colour = colour;
        _face = QPixmap();
        setProperty("textColour", colour);
        update();
    }

protected:
    // Copied from a picture kept for its text and look: the rows of a conversation show few times.
    void paintEvent(QPaintEvent *) override {
        const QRect area = contentsRect();
        if (area.isEmpty())
            return;
        const qreal dpr = devicePixelRatioF();
        if (_face.isNull() || _faceText != text() || _faceSize != area.size() || _face.devicePixelRatio() != dpr) {
            const QString key = QStringLiteral("bubbleTime:%1:%2:%3:%4:%5x%6@%7")
                                    .arg(text(), QString::number(_colour.rgba(), 16), font().key())
                                    .arg(int(alignment()))
                                    .arg(area.width())
                                    .arg(area.height())
                                    .arg(dpr);
            if (!QPixmapCache::find(key, &_face)) {
                _face = QPixmap(area.size() * dpr);
                _face.setDevicePixelRatio(dpr);
                _face.fill(Qt::transparent);
                QPainter p(&_face);
                p.setPen(_colour);
                p.setFont(font());
                p.drawText(QRect(QPoint(), area.size()), int(alignment()), text());
                p.end();
                QPixmapCache::insert(key, _face);
            }
            _faceText = text();
            _faceSize = area.size();
        }
        QPainter(this).drawPixmap(area.topLeft(), _face);
    }
    void changeEvent(QEvent *event) override {
        if (event->type() == QEvent::FontChange)
            _face = QPixmap();
        QLabel::changeEvent(event);
    }

private:
    QColor _colour;
    QPixmap _face;
    QString _faceText;
    QSize _faceSize;
};

QColor bubbleBlend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

bool messageBubbleIsUser(const ChatMessage &m) { return m.role == ChatMessageRole::user; }

bool sameDecoration(const BubbleDecoration &a, const BubbleDecoration &b) {
    const auto sameShadow = [](const std::optional<BubbleDecoration::Shadow> &x, const std::optional<BubbleDecoration::Shadow> &y) {
        return bool(x) == bool(y) && (!x || (x->offset == y->offset && x->blur == y->blur && x->colour == y->colour));
    };
    return a.fill == b.fill && a.gradient == b.gradient && a.border == b.border && a.topLeft == b.topLeft &&
           a.topRight == b.topRight && a.bottomLeft == b.bottomLeft && a.bottomRight == b.bottomRight &&
           sameShadow(a.shadow, b.shadow) && a.clip == b.clip;
}

} // namespace

void ChatMessageBubble::paintCardFace(QPainter &painter, const QRectF &area, const BubbleDecoration &decoration) {
    paintBubbleFace(painter, area, decoration);
}

QString ChatMessageBubble::actionIcon(MessageContextAction action) {
    switch (action) {
    case MessageContextAction::copy:
        return QStringLiteral("copy");
    case MessageContextAction::resend:
        return QStringLiteral("refresh-cw");
    case MessageContextAction::saveToNote:
        break;
    }
    return QStringLiteral("file-plus");
}

QString ChatMessageBubble::actionLabel(MessageContextAction action) {
    switch (action) {
    case MessageContextAction::copy:
        return QStringLiteral("复制");
    case MessageContextAction::resend:
        return QStringLiteral("重新发送");
    case MessageContextAction::saveToNote:
        break;
    }
    return QStringLiteral("存到笔记");
}

QColor ChatMessageBubble::userAccent(bool employeeStyle, const QWidget *context) {
    const ColorScheme s = schemeOf(context);
    const bool dark = s.brightness == Brightness::dark;
    if (employeeStyle && dark)
        return QColor::fromRgba(0xFF325364);
    return bubbleBlend(schemeColor(s.primary), schemeColor(s.tertiary), dark ? 0.52 : 0.42);
}

QColor ChatMessageBubble::userAccent() const { return userAccent(_inputs.employeeStyle, this); }

BubbleDecoration ChatMessageBubble::decorationOf(const ChatMessage &m, bool employeeStyle, const QWidget *context) {
    BubbleDecoration d;
    const ColorScheme s = schemeOf(context);
    const bool dark = s.brightness == Brightness::dark;
    if (!employeeStyle) {
        d.fill = BubbleStyles::getBackgroundColor(m, false, context);
        d.border = BubbleStyles::getBorderColor(m, false, context);
        return d;
    }
    d.clip = true;
    if (messageBubbleIsUser(m)) {
        const QColor accent = userAccent(true, context);
        d.gradient = std::make_pair(dark ? QColor::fromRgba(0xFF477287) : schemeColor(s.primary), accent);
        d.topLeft = 20, d.topRight = 4, d.bottomLeft = 20, d.bottomRight = 20;
        d.shadow = BubbleDecoration::Shadow{QPointF(0, 2), 9,
                                            dark ? CardColors::at(QColor::fromRgba(0xFF477287), 0.16)
                                                 : schemeColor(s.primary, 0.08)};
        return d;
    }
    d.fill = BubbleStyles::getBackgroundColor(m, true, context);
    d.border = BubbleStyles::getBorderColor(m, true, context);
    d.topLeft = 4, d.topRight = 20, d.bottomLeft = 20, d.bottomRight = 20;
    d.shadow = BubbleDecoration::Shadow{QPointF(0, 2), 8, schemeColor(s.shadow, 0.08)};
    return d;
}

ChatMessageBubble::ChatMessageBubble(ChatMessageBubbleInputs inputs, QWidget *parent)
    : QWidget(parent), _inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("chatMessageBubble"));
    if (_inputs.initialWidth > 0)
        resize(_inputs.initialWidth, height());
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 4, 0, 4);
    _row->setSpacing(8);
    build();
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, &ChatMessageBubble::applyFooterColours);
    card_parts::followThemeChanges(this, [this] { followTheme(); });
}

void ChatMessageBubble::followTheme() {
    // The card and its text take the colours of the theme shown now (they were the theme's
    // the bubble was made in).
    if (!_card)
        return;
    auto *card = static_cast<BubbleCard *>(_card);
    BubbleDecoration d = decorationOf(_inputs.message, _inputs.employeeStyle, this);
    if (!sameDecoration(d, card->decoration())) {
        card->setDecoration(std::move(d));
        update();
    }
    if (BubbleTextContent *text = textContent())
        text->followTheme();
}

ChatMessageBubble::~ChatMessageBubble() = default;

BubbleTextContent *ChatMessageBubble::textContent() const { return qobject_cast<BubbleTextContent *>(_cardContent); }

void ChatMessageBubble::setInputs(ChatMessageBubbleInputs inputs) {
    const bool sameMessage = inputs.message.id == _inputs.message.id;
    // A text message of the same role and look keeps the card, its text content and editor:
    // the same message with a changed text (a reply streaming) or, in a kept bubble of the
    // plain style, another message whose Markdown state it takes along.
    const bool textInPlace = inputs.message.type == ChatMessageType::text && _inputs.message.type == ChatMessageType::text &&
                             inputs.message.role == _inputs.message.role && inputs.employeeStyle == _inputs.employeeStyle &&
                             textContent() && !inputs.statusWidget &&
                             (sameMessage ? !inputs.avatar
                                          : !inputs.employeeStyle && !_inputs.statusWidget && inputs.avatar == _inputs.avatar &&
                                                takeMarkdownStateFor(inputs.message.id));
    if (!textInPlace) {
        _inputs = std::move(inputs);
        build();
        return;
    }
    const bool footerSame = sameMessage && inputs.message.createdAt == _inputs.message.createdAt;
    QWidget *status = _inputs.statusWidget;
    QWidget *avatar = _inputs.avatar;
    _inputs = std::move(inputs);
    _inputs.statusWidget = status;
    _inputs.avatar = avatar;
    // Another message of the same type and role in the same look has the same decoration (it
    // follows the theme on its own), and its card keeps its picture.
    BubbleTextInputs text{_inputs.message,  _inputs.controller, _inputs.isStreamingMessage, _inputs.toolCalls,
                          _inputs.errors,   _inputs.employeeStyle, _inputs.isBusy};
    textContent()->setInputs(std::move(text), _column ? _column->maximumWidth() - (_inputs.employeeStyle ? 28 : 24) : 600);
    if (!footerSame && _time)
        _time->setText(BubbleStyles::formatTime(_inputs.message.createdAt));
    // The plain style's buttons act on the message they were given: new ones for the new text.
    if (!_inputs.employeeStyle && _footer)
        if (auto *buttons = _footer->findChild<BubbleActionButtons *>(QString(), Qt::FindDirectChildrenOnly);
            buttons && !buttons->setMessage(_inputs.message)) {
            auto *footer = static_cast<QHBoxLayout *>(_footer->layout());
            const int at = footer->indexOf(buttons);
            footer->insertWidget(at, new BubbleActionButtons(_inputs.message, _inputs.controller));
            delete buttons;
        }
}

bool ChatMessageBubble::takeMarkdownStateFor(const QString &messageId) {
    BubbleTextContent *text = textContent();
    MarkdownContentViewerView *viewer = text ? text->viewerView() : nullptr;
    if (!viewer || !_inputs.controller)
        return true; // a state of the bubble's own is nobody else's
    // The shown state was kept for the old message: it goes with the bubble, and the old
    // message gets a state of its own when it is shown again.
    const std::shared_ptr<MarkdownViewerController> shown = _inputs.controller->getMarkdownController(_inputs.message.id);
    return shown && shown.get() == viewer->viewerController() &&
           _inputs.controller->moveMarkdownController(_inputs.message.id, messageId);
}

void ChatMessageBubble::build() {
    while (QLayoutItem *item = _row->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != _inputs.avatar)
            delete w;
        delete item;
    }
    _card = _cardContent = _footer = nullptr;
    _time = nullptr;
    const bool user = messageBubbleIsUser(_inputs.message);
    if (user)
        _row->addStretch(1);
    if (!user && _inputs.avatar)
        _row->addWidget(_inputs.avatar, 0, Qt::AlignTop);

    _column = new QWidget;
    _column->setObjectName(QStringLiteral("bubbleColumn"));
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *card = new BubbleCard(decorationOf(_inputs.message, _inputs.employeeStyle, this));
    _card = card;
    auto *cardBox = new QVBoxLayout(card);
    if (_inputs.message.type == ChatMessageType::text)
        cardBox->setContentsMargins(_inputs.employeeStyle ? 14 : 12, 10, _inputs.employeeStyle ? 14 : 12, 10);
    else
        cardBox->setContentsMargins(1, 1, 1, 1);
    _cardContent = _buildCardContent();
    cardBox->addWidget(_cardContent);
    watchCard(card);
    column->addWidget(card, 0, user ? Qt::AlignRight : Qt::AlignLeft);

    _footer = new QWidget;
    _footer->setObjectName(QStringLiteral("bubbleFooter"));
    auto *footer = new QHBoxLayout(_footer);
    footer->setContentsMargins(2, 0, 2, 0);
    footer->setSpacing(6);
    if (_inputs.statusWidget)
        footer->addWidget(_inputs.statusWidget);
    if (!_inputs.employeeStyle)
        footer->addWidget(new BubbleActionButtons(_inputs.message, _inputs.controller));
    auto *time = new BubbleTimeLabel(BubbleStyles::formatTime(_inputs.message.createdAt));
    QFont timeFont = time->font();
    timeFont.setPixelSize(scaledTextPixels(11));
    timeFont.setWeight(QFont::Normal);
    time->setFont(timeFont);
    time->setTextFormat(Qt::PlainText);
    time->setObjectName(QStringLiteral("bubbleTime"));
    _time = time;
    applyFooterColours();
    footer->addWidget(time);
    column->addWidget(_footer, 0, user ? Qt::AlignRight : Qt::AlignLeft);
    _row->addWidget(_column, 0, Qt::AlignTop);

    if (user && _inputs.avatar)
        _row->addWidget(_inputs.avatar, 0, Qt::AlignTop);
    if (!user)
        _row->addStretch(1);
    placeColumn();
}

QWidget *ChatMessageBubble::_buildCardContent() {
    const ChatMessage &m = _inputs.message;
    switch (m.type) {
    case ChatMessageType::text: {
        BubbleTextInputs text{m, _inputs.controller, _inputs.isStreamingMessage, _inputs.toolCalls,
                              _inputs.errors, _inputs.employeeStyle, _inputs.isBusy};
        // Laid out for the width the column gives it now, and marked so: the column does not
        // lay it out again for the same width (every bubble was laid out twice when made).
        const int fit = bubbleTextFit(width(), _inputs.maxWidthFactor, _inputs.employeeStyle);
        auto *content = new BubbleTextContent(std::move(text), std::max(40, fit));
        content->setProperty("fitFor", fit);
        return content;
    }
    case ChatMessageType::functionCall:
        return new FunctionCallCard(m);
    case ChatMessageType::functionResult:
        return new FunctionResultCard(m);
    case ChatMessageType::error:
        // The plain style's card is light in both modes (BubbleStyles).
        return new ErrorContentCard(m, nullptr, _inputs.employeeStyle ? std::nullopt : std::optional(Brightness::light));
    case ChatMessageType::permissionRequest:
        return new PermissionRequestCard(m, _inputs.controller ? _inputs.controller->decisions() : nullptr);
    case ChatMessageType::confirmRequest:
        return new ConfirmRequestCard(m, _inputs.controller ? _inputs.controller->decisions() : nullptr);
    case ChatMessageType::file:
        // The file cards' code fills this slot.
        return ChatMessageCardSlots::makeFileCard(m, _inputs.controller, nullptr);
    case ChatMessageType::groupCreated:
    case ChatMessageType::specSummary:
    case ChatMessageType::todoSummary:
        break;
    }
    // The hosts show these messages with their own cards.
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("bubbleEmptyContent"));
    return empty;
}

void ChatMessageBubble::placeColumn() {
    if (!_column)
        return;
    const int limit = bubbleColumnLimit(width(), _inputs.maxWidthFactor);
    _column->setMaximumWidth(limit);
    if (BubbleTextContent *text = textContent()) {
        const int inner = bubbleTextFit(width(), _inputs.maxWidthFactor, _inputs.employeeStyle);
        if (text->property("fitFor").toInt() != inner) {
            text->setProperty("fitFor", inner);
            text->setMaxWidth(inner);
        }
    }
}

void ChatMessageBubble::applyFooterColours() {
    // The bubble is made before it stands in its window: the colour follows the theme it is
    // shown in.
    if (!_time)
        return;
    static_cast<BubbleTimeLabel *>(_time.data())->setColour(schemeColor(schemeOf(this).onSurface, 0.5));
}

void ChatMessageBubble::showEvent(QShowEvent *event) {
    applyFooterColours();
    followTheme();
    QWidget::showEvent(event);
}

void ChatMessageBubble::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeColumn();
}

void ChatMessageBubble::paintEvent(QPaintEvent *event) {
    if (!_card)
        return;
    // The card's decoration: made with the card and again when the theme changes.
    const BubbleDecoration &d = static_cast<BubbleCard *>(_card)->decoration();
    if (!d.shadow)
        return;
    QPainter p(this);
    const QRectF box = QRectF(_card->geometry().translated(_column->pos())).translated(d.shadow->offset);
    const double radius = std::max({d.topLeft, d.topRight, d.bottomLeft, d.bottomRight}) * 0.6;
    BoxShadow shadow;
    shadow.color = d.shadow->colour;
    shadow.blurRadius = d.shadow->blur;
    // Nothing of the shadow lies beyond its blur (and a pixel of smoothing): a paint of the whole
    // row (a reply grew) drew its empty pieces across the row's width.
    const double blurReach = shadow.blurRadius * 0.5 + 2;
    const QRect reached = box.adjusted(-blurReach, -blurReach, blurReach, blurReach).toAlignedRect();
    QRegion shown(event->rect() & reached);
    if (shown.isEmpty())
        return;
    const int band = bubbleRowBand(devicePixelRatioF());
    // Well inside its corners and blur the shadow is one colour (under the card, which shows
    // it through): that part is filled with it (a frame of a streaming reply's band painted
    // the shadow's pieces under the whole strip).
    const double reach = shadow.blurRadius * 0.5 + radius + 4;
    const QRectF flatArea = box.adjusted(reach, reach, -reach, -reach);
    // Under the middle of its face the card lays the shadow itself, in its own fills: across its
    // width where it lays its sides too, else the shadow's flat colour.
    auto *card = static_cast<BubbleCard *>(_card);
    QRect laidByCard = card->laidArea();
    if (laidByCard.isEmpty())
        laidByCard = card->premixedArea();
    laidByCard.translate(_card->mapTo(this, QPoint()));
    QRect flat;
    if (flatArea.width() > 0 && flatArea.height() > 0) {
        flat = QRect(QPoint(int(std::ceil(flatArea.left())), int(std::ceil(flatArea.top()))),
                     QPoint(int(std::floor(flatArea.right())) - 1, int(std::floor(flatArea.bottom())) - 1));
        const QRect inside = flat & event->rect();
        if (!inside.isEmpty()) {
            const QColor colour = flatShadowColour(shadow, radius, devicePixelRatioF());
            for (const QRect &part : QRegion(inside) - QRegion(laidByCard))
                for (int y = part.top(); y <= part.bottom(); y += band)
                    p.fillRect(QRect(part.left(), y, part.width(), std::min(band, part.bottom() + 1 - y)), colour);
            shown -= QRegion(flat);
        }
    }
    shown -= QRegion(laidByCard);
    const auto paintPieces = [&](const QRect &part) {
        for (int y = part.top(); y <= part.bottom(); y += band) {
            p.setClipRect(QRect(part.left(), y, part.width(), std::min(band, part.bottom() + 1 - y)));
            paintBoxShadow(p, box, radius, shadow);
        }
        p.setClipping(false);
    };
    // Beside the flat part the rows are alike: copied from one band of them (at whole device
    // pixels, where the copy falls on the pixels the pieces would).
    const qreal dpr = devicePixelRatioF();
    const bool copies = flat.isValid() && flat.height() >= band && qFuzzyCompare(dpr, std::round(dpr));
    // Above and below the flat part the rows follow the edge they lie at: copied from a picture
    // of them.
    const auto edgeRows = [&](const QRect &part) {
        if (part.isEmpty())
            return;
        const bool below = part.top() > flat.bottom();
        const int first = below ? flat.bottom() + 1 : reached.top(), count = below ? reached.bottom() - flat.bottom() : flat.top() - reached.top();
        if (!copies || (!below && part.bottom() >= flat.top()) || count <= 0 || count > 4 * band) {
            paintPieces(part);
            return;
        }
        const QRect columns(reached.left(), first, reached.width(), count);
        const QImage &rows = shadowEdgeRows(box, radius, shadow, first, count, columns, below, dpr);
        const QRect at = part & columns;
        if (!at.isEmpty())
            p.drawImage(at, rows, QRect((at.topLeft() - columns.topLeft()) * dpr, at.size() * dpr));
    };
    for (const QRect &part : shown) {
        const int from = std::max(part.top(), flat.top()), to = std::min(part.bottom(), flat.bottom());
        if (!copies || from > to) {
            edgeRows(part);
            continue;
        }
        edgeRows(QRect(QPoint(part.left(), part.top()), QPoint(part.right(), from - 1)));
        edgeRows(QRect(QPoint(part.left(), to + 1), QPoint(part.right(), part.bottom())));
        const QImage &rows = shadowFlatRows(box, radius, shadow, flat.top(), width(), band, dpr);
        for (int y = from; y <= to; y += band) {
            const int h = std::min(band, to + 1 - y);
            p.drawImage(QRect(part.left(), y, part.width(), h), rows,
                        QRect(QPoint(part.left(), 0) * dpr, QSize(part.width(), h) * dpr));
        }
    }
}

bool ChatMessageBubble::isPressable() const { return !_contextMenuActions().isEmpty() || bool(_inputs.onLongPress); }

QList<MessageContextAction> ChatMessageBubble::_contextMenuActions() const {
    const ChatMessage &m = _inputs.message;
    const QString text = bubbleActionText(m);
    if (text.trimmed().isEmpty())
        return {};
    if (m.type == ChatMessageType::functionCall || m.type == ChatMessageType::functionResult ||
        m.type == ChatMessageType::permissionRequest)
        return {};
    if (messageBubbleIsUser(m))
        return {MessageContextAction::copy, MessageContextAction::resend};
    return {MessageContextAction::copy, MessageContextAction::saveToNote};
}

void ChatMessageBubble::watchCard(QWidget *widget) {
    // The whole card takes the pointer: its views (and views they make later) are watched.
    widget->installEventFilter(this);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->installEventFilter(this);
}

bool ChatMessageBubble::eventFilter(QObject *watched, QEvent *event) {
    if ((event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) && _card) {
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            watchCard(static_cast<QWidget *>(child));
        return QWidget::eventFilter(watched, event);
    }
    // Only the pointer's events concern the card (every paint and layout event of its views
    // passes here).
    switch (event->type()) {
    case QEvent::ContextMenu:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    if (!_card || !watched->isWidgetType() || !isPressable() ||
        (watched != _card && !_card->isAncestorOf(static_cast<QWidget *>(watched))))
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ContextMenu:
        return true;
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::RightButton) {
            // A secondary click anywhere on the card opens the card's menu.
            if (!_contextMenuActions().isEmpty())
                fireAndForget(_showContextMenu(mouse->globalPosition().toPoint()));
            return true;
        }
        if (mouse->button() == Qt::LeftButton && _inputs.onLongPress) {
            _pressPosition = mouse->globalPosition().toPoint();
            if (!_longPress) {
                _longPress = new QTimer(this);
                _longPress->setSingleShot(true);
                connect(_longPress, &QTimer::timeout, this, [this] {
                    if (_inputs.onLongPress) {
                        const auto action = _inputs.onLongPress;
                        action();
                    }
                });
            }
            _longPress->start(kLongPressMs);
        }
        break;
    }
    case QEvent::MouseMove:
        if (_longPress && _longPress->isActive() &&
            (static_cast<QMouseEvent *>(event)->globalPosition().toPoint() - _pressPosition).manhattanLength() > 8)
            _longPress->stop();
        break;
    case QEvent::MouseButtonRelease:
        if (_longPress)
            _longPress->stop();
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            return true;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ChatMessageBubble::_showContextMenu(QPoint globalPosition) {
    const QList<MessageContextAction> actions = _contextMenuActions();
    if (actions.isEmpty())
        co_return;
    QList<DesktopPopupMenuEntry> entries;
    for (MessageContextAction a : actions)
        entries.append(desktopPopupMenuItem(actionIcon(a), actionLabel(a), int(a), {.context = currentDesktopTheme()}));
    DesktopMenuConstraints constraints;
    constraints.minWidth = 150;
    QPointer<ChatMessageBubble> self(this);
    const QVariant chosen =
        co_await showDesktopMenu(this, std::move(entries), DesktopMenuPosition::at(this, QPointF(globalPosition)), constraints);
    if (!self || !chosen.isValid() || !self->isVisible())
        co_return;
    co_await self->_handleContextAction(MessageContextAction(chosen.toInt()));
}

QCoro::Task<> ChatMessageBubble::_handleContextAction(MessageContextAction action) {
    const ChatMessage message = _inputs.message;
    const QString text = bubbleActionText(message);
    if (text.trimmed().isEmpty())
        co_return;
    switch (action) {
    case MessageContextAction::copy:
        QApplication::clipboard()->setText(text);
        BubbleActionButtons::showToast(this, QStringLiteral("已复制到剪贴板"));
        co_return;
    case MessageContextAction::resend:
        if (_inputs.controller)
            co_await _inputs.controller->sendMessage(text);
        co_return;
    case MessageContextAction::saveToNote:
        co_await BubbleActionButtons::saveMessageToNote(message, this);
        co_return;
    }
}

} // namespace zorv
