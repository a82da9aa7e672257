#include "features/ai/desktop/chat/chat_message_list.h"
#include "moc_chat_message_list.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/desktop/desktop_transparent.h"

#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QGraphicsEffect>
#include <QImage>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zorv {

namespace {

// A row's last painting, kept while the row is unchanged: the rows stand in one content widget
// that moves as the list scrolls, so a row that is not marked for repainting paints the kept
// picture over the background instead of its parts. The picture is the one the effect's source
// files in the pixmap cache, which drops it as soon as the row or any part of it is marked for
// repainting: a picture nobody else holds is stale and taken again. A row that changes at every
// painting (an animation) paints its parts for a while instead of taking a picture each time.
class RowPicture : public QGraphicsEffect {
public:
    // A taller row (a long reply) paints its parts: its picture would hold too much memory.
    static constexpr qint64 kMostPixels = 4'000'000;
    // Paintings a row that changed twice in a row paints its parts before it tries a picture again.
    static constexpr int kDirectPaintings = 16;
    explicit RowPicture(QWidget *row) : QGraphicsEffect(row), _row(row) {}
    void drop() { _picture = QPixmap(); }
    // New settings: the row's parts often change once more soon after (a Markdown view built again
    // when its streaming ends), so its first painting paints them and the next takes the picture.
    void given() {
        drop();
        _given = true;
    }

protected:
    void draw(QPainter *painter) override {
        QWidget *focus = QApplication::focusWidget();
        const qreal dpr = painter->device()->devicePixelRatioF();
        const qint64 pixels = qint64(_row->width() * dpr) * qint64(_row->height() * dpr);
        if (_direct > 0 || pixels > kMostPixels || _row->underMouse() || (focus && _row->isAncestorOf(focus))) {
            _direct = std::max(0, _direct - 1);
            _retook = false;
            drop();
            drawSource(painter);
            return;
        }
        if (std::exchange(_given, false)) {
            _retook = false;
            drawSource(painter);
            return;
        }
        const bool stale = _picture.isNull() || _picture.isDetached() || _picture.devicePixelRatio() != dpr ||
                           _size != _row->size();
        if (stale && _retook) {
            // Changed again since the last picture: its parts paint for a while.
            _direct = kDirectPaintings;
            _retook = false;
            drop();
            drawSource(painter);
            return;
        }
        _retook = stale && !_picture.isNull();
        if (stale) {
            roomInCache(dpr);
            _picture = sourcePixmap(Qt::LogicalCoordinates, &_offset, QGraphicsEffect::NoPad);
            _painted = paintedPart(_picture);
            _size = _row->size();
        }
        // Only the painted part: most of a row's width is the background.
        painter->drawPixmap(QRectF(QPointF(_offset) + QPointF(_painted.topLeft()) / dpr, QSizeF(_painted.size()) / dpr),
                            _picture, QRectF(_painted));
    }

    // The pictures of a window full of rows fit in the pixmap cache with room to spare: a picture
    // the cache lets go is taken again.
    void roomInCache(qreal dpr) const {
        const QSize window = _row->window()->size();
        const qint64 kb = qint64(window.width() * dpr) * qint64(window.height() * dpr) * 4 * 3 / 1024 + 10240;
        if (QPixmapCache::cacheLimit() < kb)
            QPixmapCache::setCacheLimit(int(std::min<qint64>(kb, 512 * 1024)));
    }

    // The smallest rectangle of device pixels holding every pixel that is not transparent.
    static QRect paintedPart(const QPixmap &picture) {
        const QImage image = picture.toImage();
        if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)
            return image.rect();
        const int width = image.width(), height = image.height();
        int top = -1, bottom = -1, left = width, right = -1;
        for (int y = 0; y < height; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            int first = 0;
            while (first < width && qAlpha(line[first]) == 0)
                ++first;
            if (first == width)
                continue;
            int last = width - 1;
            while (last > first && last > right && qAlpha(line[last]) == 0)
                --last;
            if (top < 0)
                top = y;
            bottom = y;
            left = std::min(left, first);
            right = std::max(right, last);
        }
        return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }

private:
    QWidget *_row;
    QPixmap _picture;
    QRect _painted; // in device pixels of the picture
    QPoint _offset;
    QSize _size;
    int _direct = 0;
    bool _retook = false;
    bool _given = false;
};

// The list's bar repaints only when its handle moves: following the end of a long conversation,
// a new row grows the range without moving the handle by a pixel, and each repaint of the bar
// painted the screen's layers under it as well.
class ListScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;
    // While held, changes of the range and value are looked at once, when let go.
    void hold() { _held = true; }
    void letGo() {
        _held = false;
        if (std::exchange(_changed, false) && (!_painted || handleRect() != _handle))
            QScrollBar::sliderChange(SliderValueChange);
    }

protected:
    void sliderChange(SliderChange change) override {
        if (change == SliderRangeChange || change == SliderValueChange) {
            if (_held) {
                _changed = true;
                return;
            }
            if (_painted && handleRect() == _handle)
                return;
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent *event) override {
        _handle = handleRect();
        _painted = true;
        QScrollBar::paintEvent(event);
    }

private:
    QRect handleRect() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }
    QRect _handle;
    bool _painted = false;
    bool _held = false;
    bool _changed = false;
};

RowPicture *pictureOf(QWidget *bubble) { return dynamic_cast<RowPicture *>(bubble->graphicsEffect()); }

std::optional<bool> picturesForTests;

// The rows' widget is this much taller than the rows: a new row moves it without resizing it.
constexpr int kContentRoom = 2048;

// The one colour of every pixel of `area` in `image`, if they are all alike and opaque.
std::optional<QColor> oneColourIn(const QImage &image, const QRect &area) {
    if (area.isEmpty() || image.depth() != 32)
        return std::nullopt;
    const QRgb first = reinterpret_cast<const QRgb *>(image.constScanLine(area.top()))[area.left()];
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (line[x] != first)
                return std::nullopt;
    }
    const QColor colour = image.pixelColor(area.topLeft());
    return colour.alpha() == 255 ? std::optional<QColor>(colour) : std::nullopt;
}

} // namespace

ChatMessageList::ChatMessageList(Maker maker, Same same, QWidget *parent)
    : QAbstractScrollArea(parent), _maker(std::move(maker)), _same(std::move(same)) {
    setObjectName(QStringLiteral("ChatMessageList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // The rows stand in one widget as tall as the conversation: scrolling moves it alone.
    _content = new QWidget(viewport());
    _content->setObjectName(QStringLiteral("ChatMessageRows"));
    _content->setAutoFillBackground(false);
    _content->show();
    setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
    verticalScrollBar()->setSingleStep(40);
    // The kit's thin bar: repainted at every new row, the style's full bar cost more than the rows.
    makeThinScrollBars(this);
    // The bubbles restyle themselves; their pictures are of the old colours.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        stopCopying();
        for (const Row &row : _rows)
            if (row.bubble)
                if (RowPicture *picture = pictureOf(row.bubble))
                    picture->drop();
    });
}

ChatMessageList::~ChatMessageList() = default;

int ChatMessageList::estimateHeight(const ChatBubbleSettings &settings, int width) {
    const ChatMessage &m = settings.message;
    switch (m.type) {
    case ChatMessageType::text: {
        // Lines of CJK text at about 14 px a character in the card's share of the row.
        const int card = std::max(60, int(width * 0.72) - 24 - (settings.showAvatar ? 40 : 0));
        const int perLine = std::max(1, card / 14);
        const QString text = m.isStreaming || settings.isStreaming ? m.streamingContent : m.content;
        int lines = 0;
        for (const QStringView paragraph : QStringView(text.isEmpty() ? m.content : text).split(u'\n'))
            lines += std::max<int>(1, int((paragraph.size() + perLine - 1) / perLine));
        return 8 + 20 + lines * 22 + 26;
    }
    case ChatMessageType::functionCall:
    case ChatMessageType::functionResult:
        return 8 + 76 + 26;
    case ChatMessageType::error:
        return 8 + 52 + 26;
    case ChatMessageType::permissionRequest:
    case ChatMessageType::confirmRequest:
        return 8 + 200 + 26;
    default:
        return 8 + 26;
    }
}

void ChatMessageList::setRows(QList<ChatBubbleSettings> rows) {
    // A row mostly keeps its place (a reply appends): the ids are looked up only when it moved.
    // Rows after the old ones, all of which kept their places, are new.
    QHash<QString, int> before;
    bool inPlace = true;
    const auto previous = [&](const ChatBubbleSettings &s, qsizetype at) -> int {
        if (at < _rows.size() && _rows[at].settings.message.id == s.message.id)
            return int(at);
        if (inPlace && at >= _rows.size())
            return -1;
        inPlace = false;
        if (before.isEmpty() && !_rows.isEmpty()) {
            before.reserve(_rows.size());
            for (int i = 0; i < _rows.size(); ++i)
                before.insert(_rows[i].settings.message.id, i);
        }
        return before.value(s.message.id, -1);
    };
    QList<Row> next;
    next.reserve(rows.size());
    for (ChatBubbleSettings &s : rows) {
        Row row;
        const int was = previous(s, next.size());
        if (was >= 0) {
            Row &old = _rows[was];
            const bool same = _same(old.settings, s);
            row.bubble = std::exchange(old.bubble, nullptr);
            row.height = old.height;
            row.measured = old.measured && same;
            if (!same) {
                _knownHeights.remove(s.message.id);
                if (row.bubble)
                    give(row.bubble, s); // an unchanged bubble is left alone
            }
        } else if (_knownWidth == viewport()->width()) {
            const auto known = _knownHeights.constFind(s.message.id);
            if (known != _knownHeights.constEnd()) {
                row.height = *known;
                row.measured = true;
            }
        }
        row.settings = std::move(s);
        next.append(std::move(row));
    }
    for (Row &gone : _rows)
        dropBubble(gone);
    _rows = std::move(next);
    _staleFrom = 0;
    _builtFrom = 0;
    _builtTo = int(_rows.size()) - 1;
    rowsChanged();
}

void ChatMessageList::appendRows(QList<ChatBubbleSettings> rows) {
    if (rows.isEmpty())
        return;
    const bool knownWidth = _knownWidth == viewport()->width();
    _staleFrom = std::min(_staleFrom, int(_rows.size()));
    // No reserve to the exact size: the list grows by doubling, not by one copy of every row per append.
    for (ChatBubbleSettings &s : rows) {
        Row row;
        if (knownWidth)
            if (const auto known = _knownHeights.constFind(s.message.id); known != _knownHeights.constEnd()) {
                row.height = *known;
                row.measured = true;
            }
        row.settings = std::move(s);
        _rows.append(std::move(row));
    }
    rowsChanged();
}

void ChatMessageList::setRow(int index, ChatBubbleSettings settings, bool place) {
    if (index < 0 || index >= _rows.size())
        return;
    Row &row = _rows[index];
    if (_same(row.settings, settings))
        return;
    _knownHeights.remove(settings.message.id);
    row.measured = false;
    if (row.bubble)
        give(row.bubble, settings);
    row.settings = std::move(settings);
    if (place)
        relayout();
}

void ChatMessageList::rowsChanged() {
    if (_empty)
        _empty->setVisible(_rows.isEmpty());
    relayout();
}

bool ChatMessageList::keepsPictures() { return picturesForTests.value_or(true); }

void ChatMessageList::setKeepsPicturesForTests(std::optional<bool> keeps) { picturesForTests = keeps; }

int ChatMessageList::kindOf(const ChatBubbleSettings &settings) {
    return (int(settings.message.type) * 8 + int(settings.message.role)) * 2 + (settings.showAvatar ? 1 : 0);
}

void ChatMessageList::give(ChatBubbleWidget *bubble, const ChatBubbleSettings &settings) {
    bubble->setSettings(settings);
    if (RowPicture *picture = pictureOf(bubble)) {
        picture->given();
        // The streaming row changes at every frame: it paints its parts.
        picture->setEnabled(usesPicture(settings));
    }
}

ChatBubbleWidget *ChatMessageList::bubbleFor(const ChatBubbleSettings &settings) {
    const int kind = kindOf(settings);
    for (qsizetype i = _kept.size() - 1; i >= 0; --i)
        if (_kept[i].kind == kind && _kept[i].controller == settings.controller) {
            ChatBubbleWidget *bubble = _kept.takeAt(i).bubble;
            if (!bubble)
                continue;
            ++_reused;
            give(bubble, settings);
            return bubble;
        }
    ChatBubbleWidget *bubble = _maker(settings, _content);
    ++_made;
    if (!bubble->graphicsEffect() && keepsPictures()) {
        auto *picture = new RowPicture(bubble);
        picture->setEnabled(usesPicture(settings));
        bubble->setGraphicsEffect(picture);
    }
    bubble->installEventFilter(this);
    return bubble;
}

void ChatMessageList::setTrailing(QWidget *widget) {
    if (_trailing == widget)
        return;
    if (_trailing) {
        _trailing->hide();
        _trailing->deleteLater();
    }
    _trailing = widget;
    _trailingHeight = 0;
    if (widget) {
        // Below the last row, moving with the rows.
        widget->setParent(_content);
        widget->installEventFilter(this);
        widget->show();
    }
    stopCopying();
    relayout();
}

bool ChatMessageList::usesPicture(const ChatBubbleSettings &settings) const {
    // Rows moved by copying their pixels do not paint; a picture's effect would repaint them all.
    return !settings.isStreaming && !_plain;
}

void ChatMessageList::usePictures() {
    for (const Row &row : _rows)
        if (row.bubble)
            if (RowPicture *picture = pictureOf(row.bubble); picture && picture->isEnabled() != usesPicture(row.settings))
                picture->setEnabled(usesPicture(row.settings));
    for (const Kept &kept : _kept)
        if (kept.bubble)
            if (RowPicture *picture = pictureOf(kept.bubble))
                picture->setEnabled(!_plain);
}

void ChatMessageList::stopCopying() {
    const bool copied = _plain.has_value();
    _plain.reset();
    if (copied)
        usePictures();
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A trailing widget shows while a reply streams: the next whole painting looks at what lies
    // under the viewport.
    _lookAtBackground = bool(_trailing);
    viewport()->update();
}

void ChatMessageList::paintEvent(QPaintEvent *event) {
    if (_plain) {
        QPainter p(viewport());
        for (const QRect &part : event->region())
            p.fillRect(part, *_plain);
        return;
    }
    if (_lookAtBackground)
        lookAtBackground(event->region());
}

void ChatMessageList::lookAtBackground(const QRegion &painted) {
    // The viewport is transparent: what its ancestors painted under it is in the window's store
    // now, before its children paint over it.
    _lookAtBackground = false;
    QWidget *port = viewport();
    if (!_trailing || port->rect().isEmpty())
        return;
    if (!(QRegion(port->rect()) - painted).isEmpty()) {
        _lookAtBackground = true;
        port->update();
        return;
    }
    QWidget *window = port->window();
    for (QWidget *w = port; w && w != window; w = w->parentWidget())
        if (w->graphicsEffect())
            return; // painted into the effect's picture, not the store
    if (port->nativeParentWidget() != window || !window->backingStore())
        return;
    QPaintDevice *device = window->backingStore()->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto &image = *static_cast<const QImage *>(device);
    const qreal dpr = image.devicePixelRatio();
    const QRect area =
        QRectF(QPointF(port->mapTo(window, QPoint())) * dpr, QSizeF(port->size()) * dpr).toAlignedRect() & image.rect();
    _plain = oneColourIn(image, area);
    if (!_plain)
        return;
    // Opaque from the next painting on (not in the middle of this one).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!_plain)
                return;
            viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
            usePictures();
        },
        Qt::QueuedConnection);
}

void ChatMessageList::placeContent(const QRect &place) {
    const QRect now = _content->geometry();
    if (now == place)
        return;
    // Over one colour, a move of the rows alone copies their pixels.
    if (_plain && viewport()->testAttribute(Qt::WA_OpaquePaintEvent) && now.size() == place.size() &&
        now.x() == place.x()) {
        viewport()->scroll(0, place.y() - now.y());
        if (_content->geometry() == place)
            return;
    }
    _content->setGeometry(place);
}

void ChatMessageList::setEmptyWidget(QWidget *widget) {
    if (_empty == widget)
        return;
    if (_empty) {
        _empty->hide();
        _empty->deleteLater();
    }
    _empty = widget;
    if (widget) {
        widget->setParent(viewport());
        widget->setGeometry(viewport()->rect());
        widget->setVisible(_rows.isEmpty());
    }
}

QList<int> ChatMessageList::builtRows() const {
    QList<int> out;
    for (int i = 0; i < _rows.size(); ++i)
        if (_rows[i].bubble)
            out.append(i);
    return out;
}

QList<ChatBubbleWidget *> ChatMessageList::bubbles() const {
    QList<ChatBubbleWidget *> out;
    for (const Row &row : _rows)
        if (row.bubble)
            out.append(row.bubble);
    return out;
}

void ChatMessageList::dropBubble(Row &row) {
    ChatBubbleWidget *bubble = std::exchange(row.bubble, nullptr);
    if (!bubble)
        return;
    if (RowPicture *picture = pictureOf(bubble))
        picture->drop();
    const int kind = kindOf(row.settings);
    const auto ofKind = std::count_if(_kept.cbegin(), _kept.cend(), [kind](const Kept &k) { return k.kind == kind; });
    // Request cards hold a decision of their own: they are not given to another request.
    const bool request = row.settings.message.type == ChatMessageType::permissionRequest ||
                         row.settings.message.type == ChatMessageType::confirmRequest;
    if (ofKind < kKeptPerKind && !request) {
        _kept.append({kind, row.settings.controller, bubble});
        parkBubble(bubble);
        return;
    }
    bubble->hide();
    bubble->removeEventFilter(this);
    bubble->deleteLater();
}

void ChatMessageList::parkBubble(ChatBubbleWidget *bubble) {
    // While rows keep coming (a reply streams in), a bubble kept for a new row waits above the rows'
    // widget, where nothing of it shows, instead of being hidden: hiding and showing again every
    // part of a bubble for each new row cost more than the row's own parts. Once the rows settle
    // the waiting bubbles are hidden. One that holds the focus is hidden at once.
    QWidget *focus = QApplication::focusWidget();
    if (bubble->isHidden() || (focus && (focus == bubble || bubble->isAncestorOf(focus)))) {
        bubble->hide();
        return;
    }
    bubble->move(0, -bubble->height() - kParkedGap);
    if (!_hideParked) {
        _hideParked = new QTimer(this);
        _hideParked->setSingleShot(true);
        _hideParked->setInterval(kParkedMs);
        connect(_hideParked, &QTimer::timeout, this, [this] {
            for (const Kept &kept : _kept)
                if (kept.bubble && !kept.bubble->isHidden())
                    kept.bubble->hide();
        });
    }
    _hideParked->start();
}

int ChatMessageList::measure(QWidget *widget, int width) const {
    if (widget->width() != width)
        widget->resize(width, std::max(1, widget->height()));
    // A part that takes its height while laid out (a Markdown view measuring its document at its
    // new width) asks for another pass of the layout it stands in.
    if (QLayout *layout = widget->layout())
        for (int pass = 0; pass < 3 && layout->activate(); ++pass) {
        }
    const int h = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    return h > 0 ? h : -1; // a widget that cannot say keeps its estimate
}

void ChatMessageList::offsetsFrom(int first) {
    _offsets.resize(_rows.size());
    int y = first > 0 ? _offsets[first - 1] + _rows[first - 1].height : kMarginTop;
    for (qsizetype i = first; i < _rows.size(); ++i) {
        _offsets[i] = y;
        y += _rows[i].height;
    }
    _total = y + _trailingHeight + kMarginBottom;
}

int ChatMessageList::rowAt(int contentY) const {
    if (_offsets.isEmpty())
        return -1;
    const auto it = std::upper_bound(_offsets.begin(), _offsets.end(), contentY);
    return int(std::max<qsizetype>(0, (it - _offsets.begin()) - 1));
}

void ChatMessageList::relayout() {
    if (_placing)
        return;
    _placing = true;
    _relayoutQueued = false; // a queued relayout finds nothing left to do
    ++_relayouts;
    const int width = viewport()->width();
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    // The row at the top edge of the viewport stays where it is unless the list follows the end.
    const int oldBase = std::max(0, height - _total);
    QString anchorId;
    int anchorDelta = 0;
    if (!_stick && !_offsets.isEmpty()) {
        const int at = rowAt(bar->value() - oldBase);
        if (at >= 0 && at < _rows.size() && at < _offsets.size()) {
            anchorId = _rows[at].settings.message.id;
            anchorDelta = oldBase + _offsets[at] - bar->value();
        }
    }
    if (width != _knownWidth) {
        // Heights measured at another width stand as estimates until measured again.
        for (Row &row : _rows)
            row.measured = false;
        _knownHeights.clear();
        _knownWidth = width;
    }
    const int stale = std::clamp(_staleFrom, 0, int(_rows.size()));
    for (qsizetype i = stale; i < _rows.size(); ++i)
        if (_rows[i].height <= 0)
            _rows[i].height = estimateHeight(_rows[i].settings, width);
    if (_trailing)
        _trailingHeight = std::max(0, measure(_trailing, width));
    offsetsFrom(stale);
    _staleFrom = int(_rows.size());
    int anchorRow = -1;
    if (!anchorId.isEmpty())
        for (int i = 0; i < _rows.size(); ++i)
            if (_rows[i].settings.message.id == anchorId) {
                anchorRow = i;
                break;
            }
    const auto scrollValue = [&] {
        const int most = std::max(0, _total - height);
        if (_stick)
            return most;
        if (anchorRow >= 0)
            return std::clamp(std::max(0, height - _total) + _offsets[anchorRow] - anchorDelta, 0, most);
        return std::clamp(bar->value(), 0, most);
    };
    int value = scrollValue();
    int first = 0, last = -1;
    for (int pass = 0; pass < 8 && !_rows.isEmpty(); ++pass) {
        const int base = std::max(0, height - _total);
        first = rowAt(value - kOverscan - base);
        last = rowAt(value + height + kOverscan - base);
        // Each pass may build rows the last pass leaves out: those are dropped below.
        _builtFrom = std::min(_builtFrom, first);
        _builtTo = std::max(_builtTo, last);
        bool changed = false;
        for (int i = first; i <= last; ++i) {
            Row &row = _rows[i];
            if (!row.bubble) {
                const int reused = _reused;
                row.bubble = bubbleFor(row.settings);
                // Shown below the rows' widget, where nothing of it shows: measured there, it
                // takes its place once the rows moved (a change under the viewport would keep
                // the move from copying). A kept bubble keeps its height there: the new row is
                // most often as tall as its last one, and its parts are then not resized.
                const int shownHeight = _reused != reused ? std::max(1, row.bubble->height()) : row.height;
                row.bubble->setGeometry(0, _content->height(), width, shownHeight);
                row.bubble->show();
                row.measured = false;
            }
            if (!row.measured) {
                const int measured = measure(row.bubble, width);
                const int h = measured > 0 ? measured : estimateHeight(row.settings, width);
                row.measured = true;
                _knownHeights.insert(row.settings.message.id, h);
                if (h != row.height) {
                    row.height = h;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
        offsetsFrom(first);
        value = scrollValue();
    }
    for (int i = std::max(0, _builtFrom), to = std::min(_builtTo, int(_rows.size()) - 1); i <= to; ++i)
        if (_rows[i].bubble && (i < first || i > last))
            dropBubble(_rows[i]);
    _builtFrom = first;
    _builtTo = _rows.isEmpty() ? -1 : last;
    const int base = std::max(0, height - _total);
    // Rows keep their places in the content, which moves as a whole: a row that kept its place
    // and its parts paints its kept picture.
    int tall = _content->height();
    if (tall < _total || tall > _total + 4 * kContentRoom)
        tall = _total + kContentRoom;
    placeContent(QRect(0, base - value, width, tall));
    for (int i = first; i <= last && i >= 0; ++i) {
        Row &row = _rows[i];
        const QRect place(0, _offsets[i], width, row.height);
        if (row.bubble->geometry() != place)
            row.bubble->setGeometry(place);
        if (row.bubble->isHidden())
            row.bubble->show();
    }
    if (_trailing)
        _trailing->setGeometry(0, _total - kMarginBottom - _trailingHeight, width, _trailingHeight);
    if (_empty)
        _empty->setGeometry(viewport()->rect());
    auto *listBar = dynamic_cast<ListScrollBar *>(bar);
    if (listBar)
        listBar->hold();
    bar->setRange(0, std::max(0, _total - height));
    bar->setPageStep(std::max(1, height));
    bar->setValue(value);
    if (listBar)
        listBar->letGo();
    _placing = false;
}

void ChatMessageList::scheduleRelayout() {
    if (_relayoutQueued)
        return;
    _relayoutQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_relayoutQueued)
                relayout();
        },
        Qt::QueuedConnection);
}

void ChatMessageList::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (_plain || _lookAtBackground)
        stopCopying();
    relayout();
}

void ChatMessageList::scrollContentsBy(int, int) {
    if (_placing)
        return;
    QScrollBar *bar = verticalScrollBar();
    _stick = bar->value() >= bar->maximum() - 4;
    relayout();
}

bool ChatMessageList::eventFilter(QObject *watched, QEvent *event) {
    // The widget's own layout has taken the request before its filters: what it asks for now is
    // known. A request that leaves its height as placed (one the list's own placing caused, a
    // change inside the row) needs no relayout.
    if (event->type() == QEvent::LayoutRequest && !_placing && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        const int width = viewport()->width();
        if (widget == _trailing) {
            if (_trailing->width() != width || measure(_trailing, width) != _trailingHeight)
                scheduleRelayout();
            return QAbstractScrollArea::eventFilter(watched, event);
        }
        // A bubble's content changed its size (a Markdown view became ready, a card grew). The
        // rows with bubbles are those near the viewport: looked for from the end.
        for (qsizetype i = _rows.size() - 1; i >= 0; --i) {
            Row &row = _rows[i];
            if (row.bubble != watched)
                continue;
            if (row.measured && row.bubble->width() == width && _knownWidth == width &&
                measure(row.bubble, width) == row.height)
                break;
            row.measured = false;
            if (RowPicture *picture = pictureOf(row.bubble))
                picture->drop();
            scheduleRelayout();
            break;
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

} // namespace zorv
