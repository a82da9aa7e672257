/*
 * Draws the slash command menu: a surface with either a no-match message or a scrolling list of
 * command tiles. The overlay listens to its controller and replaces the whole surface on each
 * notification and each setBounds call, so list, tiles and thumb hold state for one build. The
 * list works out all row positions first and creates tiles as scrolling brings rows near. A click
 * goes from a tile to the controller, whose notification can rebuild the menu while that click is
 * still being handled. The controller must outlive the overlay, whose destructor unregisters from
 * it.
 */
#include "zorv_richtext/widgets/slash_menu_overlay.h"

#include "zorv_richtext/controller/slash_menu_controller.h"
#include "zorv_richtext/widgets/editor_tokens.h"
#include "widgets/material_icon_button.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv::richtext {

namespace {

// Sizes shared by every tile of one menu, measured once per menu.
struct SlashTileMetrics {
    bool mobile = false;
    QFont titleFont, subtitleFont;
    QString titleKey, subtitleKey; // the fonts' keys, for the width cache
    double titleHeight = 0, subtitleHeight = 0;
    QMargins insets() const { return mobile ? QMargins(12, 13, 12, 13) : QMargins(10, 7, 10, 7); }
    int iconSize() const { return mobile ? 22 : 20; }
    // The taller of icon and text decides the content height, then the insets are added. On
    // desktop, a title 17.3 high and a subtitle 14.2 high give max(20, 18 + 15) = 33, plus 14 of
    // insets, so 47; that title alone gives 20 + 14 = 34.
    int height(bool subtitle) const {
        const int content = int(std::max<double>(iconSize(), std::ceil(titleHeight) + (subtitle ? std::ceil(subtitleHeight) : 0)));
        return content + insets().top() + insets().bottom();
    }
};

SlashTileMetrics slashTileMetrics(const EditorTheme &theme, bool mobile) {
    SlashTileMetrics m;
    m.mobile = mobile;
    m.titleFont = popupFont(theme, 13, 600);
    m.subtitleFont = popupFont(theme, 11.5, 400);
    m.titleKey = m.titleFont.key();
    m.subtitleKey = m.subtitleFont.key();
    m.titleHeight = QFontMetricsF(m.titleFont).height();
    m.subtitleHeight = QFontMetricsF(m.subtitleFont).height();
    return m;
}

// Text widths by font and text, kept across menus: a keystroke shows mostly the same items.
double slashTextWidth(const QString &fontKey, const QFontMetricsF &metrics, const QString &text) {
    if (text.isEmpty())
        return 0;
    // The map lives as long as the program and has no lock, so calls must stay on one thread.
    static QHash<QString, double> widths;
    const QString key = fontKey + QChar(0) + text;
    if (const auto it = widths.constFind(key); it != widths.constEnd())
        return *it;
    // Past 4096 entries everything is dropped at once; the cost is measuring the current texts
    // again.
    if (widths.size() > 4096)
        widths.clear();
    const double width = metrics.horizontalAdvance(text);
    widths.insert(key, width);
    return width;
}

// One item: icon, then the title with the subtitle below it.
class SlashTile final : public QWidget {
public:
    // Theme and metrics are kept as references to the list's own members, so a tile must not paint
    // after its list is gone. The highlight is fixed for the tile's life; a changed one needs a
    // new tile.
    SlashTile(SlashMenuController *controller, int index, SlashMenuItem item, bool highlighted,
              const EditorTheme &theme, const SlashTileMetrics &metrics, QWidget *parent)
        : QWidget(parent), _controller(controller), _index(index), _item(std::move(item)), _highlighted(highlighted),
          _theme(theme), _metrics(metrics) {
        setObjectName(QStringLiteral("zorv-slash-item-") + _item.id);
        setAccessibleName(_item.subtitle.isEmpty() ? _item.title : _item.title + QStringLiteral(", ") + _item.subtitle);
        // Makes Qt repaint the tile when the pointer enters or leaves, which the underMouse() test
        // in paintEvent depends on.
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    bool isHighlighted() const { return _highlighted; }
    QString shownIcon() const { return slashMenuIconFor(_item.iconName); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor background = Qt::transparent;
        if (_highlighted)
            background = minimalMenuSelectedColor(_theme);
        else if (underMouse())
            background = minimalMenuHoverColor(_theme);
        if (background.alpha() > 0) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 8, 8);
            painter.fillPath(path, background);
        }
        const QMargins insets = this->insets();
        const QColor muted = popupMenuMutedColor(_theme);
        const qreal dpr = devicePixelRatioF();
        // The icon is rendered in device pixels and then tagged with the ratio: 20 logical pixels
        // at a ratio of 1.5 give a 30-pixel image that is still drawn 20 wide and stays sharp.
        QImage icon = renderMaterialIcon(shownIcon(), int(std::ceil(iconSize() * dpr)),
                                         _highlighted ? _theme.onSurface : muted);
        if (!icon.isNull()) {
            icon.setDevicePixelRatio(dpr);
            painter.drawImage(QPointF(insets.left(), (height() - iconSize()) / 2.0), icon);
        }
        const double x = insets.left() + iconSize() + 10;
        const double width = std::max(0.0, this->width() - x - insets.right());
        const double titleHeight = _metrics.titleHeight;
        const double subtitleHeight = _item.subtitle.isEmpty() ? 0 : _metrics.subtitleHeight;
        // Title and subtitle are centred as one block: in a tile 47 high, heights of 17.3 and 14.2
        // leave 15.5, so the title starts at 7.75.
        double y = (height() - titleHeight - subtitleHeight) / 2.0;
        painter.setFont(titleFont());
        painter.setPen(_theme.onSurface);
        painter.drawText(QRectF(x, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         fitted(_item.title, _metrics.titleKey, titleFont(), width));
        if (!_item.subtitle.isEmpty()) {
            y += titleHeight;
            painter.setFont(subtitleFont());
            painter.setPen(muted);
            painter.drawText(QRectF(x, y, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             fitted(_item.subtitle, _metrics.subtitleKey, subtitleFont(), width));
        }
    }
    // The text, cut with an ellipsis only when it does not fit.
    static QString fitted(const QString &text, const QString &fontKey, const QFont &font, double width) {
        const QFontMetricsF metrics(font);
        if (slashTextWidth(fontKey, metrics, text) <= width)
            return text;
        return metrics.elidedText(text, Qt::ElideRight, width);
    }
    // Accepting the press makes this tile the receiver of the matching release, even when the
    // pointer has left it by then.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        // A release outside the tile counts as a cancelled click.
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_controller)
            return;
        // Held in a local like the item: selectIndex may set off a rebuild that retires this tile,
        // so nothing after that call reads a member.
        SlashMenuController *controller = _controller;
        const SlashMenuItem item = _item; // the tile goes away when the menu rebuilds
        controller->selectIndex(_index);
        controller->activate(item);
    }

private:
    QMargins insets() const { return _metrics.insets(); }
    int iconSize() const { return _metrics.iconSize(); }
    const QFont &titleFont() const { return _metrics.titleFont; }
    const QFont &subtitleFont() const { return _metrics.subtitleFont; }

    SlashMenuController *_controller;
    int _index;
    SlashMenuItem _item;
    bool _highlighted;
    const EditorTheme &_theme;
    const SlashTileMetrics &_metrics;
};

// The tiles' column: every row's place is known up front, and a tile is made only once its
// row comes into view (or someone asks for all of them).
class SlashList final : public QWidget {
public:
    static constexpr int inset = 6;
    static constexpr int spacing = 2; // 1 around each tile

    // Adds up the row tops from the measured heights. Desktop rows of 47 and 34 give tops of 6 and
    // 55, then 89 as the bottom of the last row, because the spacing added after it is taken off
    // again. With no items _tops still holds one value, which contentHeight and build rely on.
    SlashList(SlashMenuController *controller, std::vector<SlashMenuItem> items, int highlighted, EditorTheme theme,
              SlashTileMetrics metrics, QWidget *parent)
        : QWidget(parent), _controller(controller), _items(std::move(items)), _highlighted(highlighted),
          _theme(std::move(theme)), _metrics(std::move(metrics)) {
        _tops.reserve(_items.size() + 1);
        int y = inset;
        for (const SlashMenuItem &item : _items) {
            _tops.push_back(y);
            y += _metrics.height(!item.subtitle.isEmpty()) + spacing;
        }
        _tops.push_back(y - (_items.empty() ? 0 : spacing));
        _tiles.assign(_items.size(), nullptr);
    }
    int contentHeight() const { return _tops.back() + inset; }
    QRect rowRect(int i) const { return QRect(inset, _tops[size_t(i)], width() - 2 * inset, rowHeight(i)); }
    // The width at which the widest title or subtitle fits uncut. On desktop a widest text of
    // 120.4 gives 10 + 20 + 10 + 121 + 10 + 12 = 183. The 10 after the icon must match the gap in
    // the tile's paintEvent.
    int naturalWidth() const {
        const QFontMetricsF title(_metrics.titleFont), subtitle(_metrics.subtitleFont);
        double text = 0;
        for (const SlashMenuItem &item : _items)
            text = std::max({text, slashTextWidth(_metrics.titleKey, title, item.title),
                             slashTextWidth(_metrics.subtitleKey, subtitle, item.subtitle)});
        const QMargins insets = _metrics.insets();
        return insets.left() + _metrics.iconSize() + 10 + int(std::ceil(text)) + insets.right() + 2 * inset;
    }
    // Makes the tiles of the rows that meet [top, bottom).
    void build(int top, int bottom) {
        // Binary search for the last row that starts at or above top; the final value in _tops is
        // not a row and stays out. With rows at 6 and 55, a top of 60 finds row 1, while a top of
        // 0 lies before the first row and is raised to index 0.
        const auto first = std::upper_bound(_tops.begin(), _tops.end() - 1, top);
        for (size_t i = size_t(std::max<std::ptrdiff_t>(0, first - _tops.begin() - 1)); i < _items.size(); ++i) {
            if (_tops[i] >= bottom)
                break;
            // Tiles stay once made, so overlapping ranges and scrolling back create nothing twice.
            if (_tiles[i])
                continue;
            auto *tile = new SlashTile(_controller, int(i), _items[i], int(i) == _highlighted, _theme, _metrics, this);
            tile->setGeometry(rowRect(int(i)));
            tile->show();
            _tiles[i] = tile;
        }
    }
    // Building the full height first fills every slot, so the result has no null entries and its
    // index is the row index.
    QList<QWidget *> allTiles() {
        build(0, contentHeight());
        QList<QWidget *> out;
        out.reserve(qsizetype(_tiles.size()));
        for (QWidget *tile : _tiles)
            out << tile;
        return out;
    }

protected:
    // Of a row's rectangle only the width depends on the list's size; rows without a tile get
    // theirs in build.
    void resizeEvent(QResizeEvent *) override {
        for (size_t i = 0; i < _tiles.size(); ++i)
            if (_tiles[i])
                _tiles[i]->setGeometry(rowRect(int(i)));
    }

private:
    // The distance to the next top, less the spacing between; the last row ends at the stored
    // bottom and has none to take off. Tops of 6, 55 and 89 give back 47 and 34.
    int rowHeight(int i) const { return _tops[size_t(i) + 1] - _tops[size_t(i)] - (size_t(i) + 1 < _items.size() ? spacing : 0); }

    SlashMenuController *_controller;
    std::vector<SlashMenuItem> _items;
    int _highlighted;
    EditorTheme _theme;
    SlashTileMetrics _metrics;
    std::vector<int> _tops; // one per row, then the bottom of the last row
    std::vector<QWidget *> _tiles;
};


// The list's scroll thumb: follows the list's own (hidden) scroll bar, shows when the list
// scrolls and fades out of sight a moment after it stops.
class SlashScrollThumb final : public QScrollBar {
public:
    static constexpr int thickness = 4;
    static constexpr int hideDelayMs = 800;

    SlashScrollThumb(QScrollBar *source, const QColor &color, QWidget *parent) : QScrollBar(Qt::Vertical, parent) {
        setObjectName(QStringLiteral("zorv-slash-menu-scroll-thumb"));
        setStyleSheet(QStringLiteral("QScrollBar:vertical { background: transparent; width: %1px; margin: 0; }"
                                     "QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px; }"
                                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                          .arg(thickness)
                          .arg(withAlphaOf(color, 150).name(QColor::HexArgb))
                          .arg(thickness / 2));
        // Copied before the two bars are connected, so that a half-set range cannot push a clamped
        // value back into the source.
        setRange(source->minimum(), source->maximum());
        setPageStep(source->pageStep());
        setValue(source->value());
        connect(source, &QScrollBar::rangeChanged, this, [this, source](int min, int max) {
            setRange(min, max);
            setPageStep(source->pageStep());
        });
        connect(source, &QScrollBar::valueChanged, this, [this](int value) {
            setValue(value);
            // A list that fits has an empty range and gets no thumb. Each further scroll step
            // restarts the countdown, so the thumb hides once the list has rested for 800 ms.
            if (maximum() > minimum()) {
                show();
                raise();
                _hide.start();
            }
        });
        // Dragging the thumb scrolls the list. The two connections do not loop, because a bar
        // emits valueChanged only when its value really changes.
        connect(this, &QScrollBar::valueChanged, source, &QScrollBar::setValue);
        _hide.setSingleShot(true);
        _hide.setInterval(hideDelayMs);
        connect(&_hide, &QTimer::timeout, this, &QWidget::hide);
        hide();
    }

private:
    QTimer _hide;
};

QLabel *centredLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    // Wrapping makes the label's height depend on its width, which is why rebuild asks the empty
    // state for heightForWidth.
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

QString slashMenuIconFor(const QString &iconName) {
    static const QHash<QString, QString> icons = {
        {"title", "title"},
        {"list", "format_list_bulleted"},
        {"check_box", "check_box_outlined"},
        {"format_quote", "format_quote"},
        {"code", "code"},
        {"table_chart", "table_chart"},
        {"image", "image_outlined"},
        {"video", "smart_display_outlined"},
    };
    // Names without an entry fall back to one general icon.
    return icons.value(iconName, QStringLiteral("auto_awesome"));
}

ZorvSlashMenuOverlay::ZorvSlashMenuOverlay(SlashMenuController *controller, double minWidth, double maxWidth,
                                           double maxHeight, EditorTheme theme, QWidget *parent)
    : QWidget(parent), _controller(controller), _minWidth(minWidth), _maxWidth(maxWidth), _maxHeight(maxHeight),
      _theme(std::move(theme)) {
    // The lambda captures this, so the returned handle must be kept for the destructor to
    // unregister it.
    if (_controller)
        _listener = _controller->addListener([this] { rebuild(); });
    rebuild();
}

ZorvSlashMenuOverlay::~ZorvSlashMenuOverlay() {
    if (_controller && _listener)
        _controller->removeListener(_listener);
}

// Rebuilds even for unchanged values, so a caller that wants to keep the current tiles has to
// compare first.
void ZorvSlashMenuOverlay::setBounds(double minWidth, double maxWidth, double maxHeight) {
    _minWidth = minWidth;
    _maxWidth = maxWidth;
    _maxHeight = maxHeight;
    rebuild();
}

QWidget *ZorvSlashMenuOverlay::scrollThumb() const { return _thumb; }

// Creates the tiles of all rows as a side effect. The cast holds because rebuild stores nothing
// but a SlashList or null in _list.
QList<QWidget *> ZorvSlashMenuOverlay::tiles() const {
    return _list ? static_cast<SlashList *>(_list)->allTiles() : QList<QWidget *>();
}

void ZorvSlashMenuOverlay::rebuild() {
    // A tile's click can rebuild the menu: the old surface goes once that event is done.
    if (_surface) {
        _surface->hide();
        // The old surface lives on until the event loop deletes it; without its name, a lookup by
        // object name finds the new one.
        _surface->setObjectName(QString());
        _surface->deleteLater();
    }
    // These pointers lead into the old surface and would dangle after its deletion.
    _surface = nullptr;
    _empty = nullptr;
    _thumb = nullptr;
    _list = nullptr;
    if (!_controller || !_controller->isOpen()) {
        // A closed menu shrinks to nothing but keeps its listener, so a later notification can
        // fill it again.
        resize(0, 0);
        return;
    }
    const bool mobile = EditorTokens::resolve(this).isMobile;
    // Negative limits count as zero, and the minimum gives way to a smaller maximum: a minimum of
    // 300 under a maximum of 120 becomes 120.
    const int maxWidth = int(std::floor(std::max(_maxWidth, 0.0)));
    const int minWidth = int(std::ceil(std::min(std::max(_maxWidth, 0.0), _minWidth)));
    const int maxHeight = int(std::floor(std::max(_maxHeight, 0.0)));
    _surface = new MenuSurfaceWidget(_theme, this);
    _surface->setObjectName(QStringLiteral("zorv-slash-menu-overlay"));
    auto *column = new QVBoxLayout(_surface);
    // Inside the border line, so that the list never paints over it.
    const int border = int(std::ceil(popupMenuShape(_theme).borderWidth));
    column->setContentsMargins(border, border, border, border);
    const std::vector<SlashMenuItem> &items = _controller->items();
    int width = minWidth;
    int height = 0;
    if (items.empty()) {
        _empty = new QWidget(_surface);
        _empty->setObjectName(QStringLiteral("zorv-slash-menu-empty"));
        _empty->setAccessibleName(QStringLiteral("未找到斜杆命令"));
        _empty->setAccessibleDescription(QStringLiteral("live"));
        auto *inner = new QVBoxLayout(_empty);
        inner->setContentsMargins(18, 22, 18, 22);
        inner->setSpacing(0);
        inner->addStretch(1);
        auto *icon = new QLabel(_empty);
        icon->setPixmap(QPixmap::fromImage(renderMaterialIcon(QStringLiteral("search_off"), 20,
                                                              popupMenuMutedColor(_theme))));
        icon->setAlignment(Qt::AlignCenter);
        inner->addWidget(icon);
        inner->addSpacing(10);
        inner->addWidget(centredLabel(QStringLiteral("未找到命令"), popupFont(_theme, 14, 600), _theme.onSurface, _empty));
        inner->addSpacing(4);
        inner->addWidget(centredLabel(QStringLiteral("试试输入「表格」「图片」或「代码」。"), popupFont(_theme, 11, 400),
                                      popupMenuMutedColor(_theme), _empty));
        inner->addStretch(1);
        column->addWidget(_empty);
        width = std::clamp(std::max(width, _empty->sizeHint().width()), minWidth, maxWidth);
        // The height is asked for at the final width, since wrapped labels grow taller as the menu
        // narrows, and is then cut to the room available.
        height = std::min(std::max(int(emptyStateMinHeight), _empty->heightForWidth(width)), maxHeight);
        if (height < int(emptyStateMinHeight) && maxHeight >= int(emptyStateMinHeight))
            height = int(emptyStateMinHeight);
    } else {
        auto *scroll = new QScrollArea(_surface);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(false);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list scrolls under a thin thumb of our own that shows only while it scrolls.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        // The list takes its own copy of the items, so later changes in the controller do not
        // reach rows already laid out.
        auto *list = new SlashList(_controller, items, _controller->highlightedIndex(), _theme,
                                   slashTileMetrics(_theme, mobile), scroll);
        scroll->setWidget(list);
        list->setAutoFillBackground(false); // setWidget turns it on: the surface shows through
        column->addWidget(scroll);
        width = std::clamp(list->naturalWidth() + 2 * border, minWidth, std::max(minWidth, maxWidth));
        // A short list makes a short menu. With a border of 1, contents of 95 give a height of 97;
        // under a limit of 60 the menu is 60 high and its viewport 58.
        height = std::min(list->contentHeight() + 2 * border, maxHeight);
        const int viewportHeight = std::max(0, height - 2 * border);
        // Sized before any tile exists, because rowRect takes the row width from the list.
        list->resize(std::max(0, width - 2 * border), list->contentHeight());
        _list = list;
        // The thumb sits in the surface but outside its layout, so it lies over the list and takes
        // no width from it. In a menu 320 wide with a border of 1, its left edge is at 320 - 1 - 2
        // - 4 = 313.
        _thumb = new SlashScrollThumb(scroll->verticalScrollBar(), popupMenuMutedColor(_theme), _surface);
        _thumb->setGeometry(width - border - 2 - SlashScrollThumb::thickness, border + 6, SlashScrollThumb::thickness,
                            std::max(0, height - 2 * border - 12));
        // Tiles for what shows and half a page more; scrolling makes the rest as they come.
        QScrollBar *bar = scroll->verticalScrollBar();
        // The list is the connection's context, so the lambda is disconnected with it. A viewport
        // of 200 scrolled to 100 asks for the rows between 100 and 400.
        connect(bar, &QScrollBar::valueChanged, list, [list, viewportHeight](int value) {
            list->build(value, value + viewportHeight + viewportHeight / 2);
        });
        // Set by hand because the surface gets its geometry at the end of this method, while
        // setValue below already clamps to the range.
        bar->setRange(0, std::max(0, list->contentHeight() - viewportHeight));
        bar->setPageStep(viewportHeight);
        // The highlighted tile is kept in view (keys move it past the visible rows).
        const int highlighted = _controller->highlightedIndex();
        int top = 0;
        if (highlighted >= 0 && highlighted < int(items.size())) {
            const QRect row = list->rowRect(highlighted);
            // QRect::bottom() is one less than top plus height, hence the + 1. A highlighted row
            // from 300 to 334 in a viewport of 200 needs everything down to 334 + 6 = 340, so top
            // becomes 140.
            if (row.bottom() + 1 + SlashList::inset > viewportHeight)
                top = std::min(bar->maximum(), row.bottom() + 1 + SlashList::inset - viewportHeight);
        }
        // Called directly because setValue emits nothing when the value stays 0, as it does when
        // the highlighted row already fits.
        list->build(top, top + viewportHeight + viewportHeight / 2);
        bar->setValue(top);
    }
    setMinimumSize(0, 0);
    resize(width, height);
    _surface->setGeometry(0, 0, width, height);
    // A child created under a visible parent stays hidden until it is shown.
    _surface->show();
}

// The surface keeps every pointer event over it from what lies below.
void ZorvSlashMenuOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }
void ZorvSlashMenuOverlay::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void ZorvSlashMenuOverlay::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
// A wheel event that the list leaves unaccepted climbs to this widget and stops here.
void ZorvSlashMenuOverlay::wheelEvent(QWheelEvent *event) { event->accept(); }

} // namespace zorv::richtext
