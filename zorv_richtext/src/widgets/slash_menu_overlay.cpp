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

// One item: icon, then the title with the subtitle below it.
class SlashTile final : public QWidget {
public:
    SlashTile(SlashMenuController *controller, int index, SlashMenuItem item, bool highlighted,
              const EditorTheme &theme, bool mobile, QWidget *parent)
        : QWidget(parent), _controller(controller), _index(index), _item(std::move(item)), _highlighted(highlighted),
          _theme(theme), _mobile(mobile) {
        setObjectName(QStringLiteral("zorv-slash-item-") + _item.id);
        setAccessibleName(_item.subtitle.isEmpty() ? _item.title : _item.title + QStringLiteral(", ") + _item.subtitle);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        const QMargins insets = this->insets();
        const double titleHeight = std::ceil(QFontMetricsF(titleFont()).height());
        const double subtitleHeight = _item.subtitle.isEmpty() ? 0 : std::ceil(QFontMetricsF(subtitleFont()).height());
        const int content = int(std::max<double>(iconSize(), titleHeight + subtitleHeight));
        setFixedHeight(content + insets.top() + insets.bottom());
        const double textWidth = std::max(QFontMetricsF(titleFont()).horizontalAdvance(_item.title),
                                          QFontMetricsF(subtitleFont()).horizontalAdvance(_item.subtitle));
        _naturalWidth = insets.left() + iconSize() + 10 + int(std::ceil(textWidth)) + insets.right();
    }
    int naturalWidth() const { return _naturalWidth; }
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
        QImage icon = renderMaterialIcon(shownIcon(), int(std::ceil(iconSize() * dpr)),
                                         _highlighted ? _theme.onSurface : muted);
        if (!icon.isNull()) {
            icon.setDevicePixelRatio(dpr);
            painter.drawImage(QPointF(insets.left(), (height() - iconSize()) / 2.0), icon);
        }
        const double x = insets.left() + iconSize() + 10;
        const double width = std::max(0.0, this->width() - x - insets.right());
        const double titleHeight = QFontMetricsF(titleFont()).height();
        const double subtitleHeight = _item.subtitle.isEmpty() ? 0 : QFontMetricsF(subtitleFont()).height();
        double y = (height() - titleHeight - subtitleHeight) / 2.0;
        painter.setFont(titleFont());
        painter.setPen(_theme.onSurface);
        painter.drawText(QRectF(x, y, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(titleFont()).elidedText(_item.title, Qt::ElideRight, width));
        if (!_item.subtitle.isEmpty()) {
            y += titleHeight;
            painter.setFont(subtitleFont());
            painter.setPen(muted);
            painter.drawText(QRectF(x, y, width, subtitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(subtitleFont()).elidedText(_item.subtitle, Qt::ElideRight, width));
        }
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override {
        event->accept();
        if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !_controller)
            return;
        SlashMenuController *controller = _controller;
        const SlashMenuItem item = _item; // the tile goes away when the menu rebuilds
        controller->selectIndex(_index);
        controller->activate(item);
    }

private:
    QMargins insets() const { return _mobile ? QMargins(12, 13, 12, 13) : QMargins(10, 7, 10, 7); }
    int iconSize() const { return _mobile ? 22 : 20; }
    QFont titleFont() const { return popupFont(_theme, 13, 600); }
    QFont subtitleFont() const { return popupFont(_theme, 11.5, 400); }

    SlashMenuController *_controller;
    int _index;
    SlashMenuItem _item;
    bool _highlighted;
    EditorTheme _theme;
    bool _mobile;
    int _naturalWidth = 0;
};

class SlashSurface final : public QWidget {
public:
    SlashSurface(EditorTheme theme, QWidget *parent) : QWidget(parent), _theme(std::move(theme)) {
        setObjectName(QStringLiteral("zorv-slash-menu-overlay"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const PopupMenuShape shape = popupMenuShape(_theme);
        paintPanelSurface(this, shape.radius, minimalMenuSurfaceColor(_theme), shape.borderColor, shape.borderWidth);
    }

private:
    EditorTheme _theme;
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
        setRange(source->minimum(), source->maximum());
        setPageStep(source->pageStep());
        setValue(source->value());
        connect(source, &QScrollBar::rangeChanged, this, [this, source](int min, int max) {
            setRange(min, max);
            setPageStep(source->pageStep());
        });
        connect(source, &QScrollBar::valueChanged, this, [this](int value) {
            setValue(value);
            if (maximum() > minimum()) {
                show();
                raise();
                _hide.start();
            }
        });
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
    return icons.value(iconName, QStringLiteral("auto_awesome"));
}

ZorvSlashMenuOverlay::ZorvSlashMenuOverlay(SlashMenuController *controller, double minWidth, double maxWidth,
                                           double maxHeight, EditorTheme theme, QWidget *parent)
    : QWidget(parent), _controller(controller), _minWidth(minWidth), _maxWidth(maxWidth), _maxHeight(maxHeight),
      _theme(std::move(theme)) {
    if (_controller)
        _listener = _controller->addListener([this] { rebuild(); });
    rebuild();
}

ZorvSlashMenuOverlay::~ZorvSlashMenuOverlay() {
    if (_controller && _listener)
        _controller->removeListener(_listener);
}

void ZorvSlashMenuOverlay::setBounds(double minWidth, double maxWidth, double maxHeight) {
    _minWidth = minWidth;
    _maxWidth = maxWidth;
    _maxHeight = maxHeight;
    rebuild();
}

QWidget *ZorvSlashMenuOverlay::scrollThumb() const { return _thumb; }

QList<QWidget *> ZorvSlashMenuOverlay::tiles() const {
    QList<QWidget *> out;
    if (_surface)
        for (QWidget *w : _surface->findChildren<QWidget *>())
            if (w->objectName().startsWith(QStringLiteral("zorv-slash-item-")))
                out << w;
    return out;
}

void ZorvSlashMenuOverlay::rebuild() {
    // A tile's click can rebuild the menu: the old surface goes once that event is done.
    if (_surface) {
        _surface->hide();
        _surface->setObjectName(QString());
        _surface->deleteLater();
    }
    _surface = nullptr;
    _empty = nullptr;
    _thumb = nullptr;
    if (!_controller || !_controller->isOpen()) {
        resize(0, 0);
        return;
    }
    const bool mobile = EditorTokens::resolve(this).isMobile;
    const int maxWidth = int(std::floor(std::max(_maxWidth, 0.0)));
    const int minWidth = int(std::ceil(std::min(std::max(_maxWidth, 0.0), _minWidth)));
    const int maxHeight = int(std::floor(std::max(_maxHeight, 0.0)));
    _surface = new SlashSurface(_theme, this);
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
        height = std::min(std::max(int(emptyStateMinHeight), _empty->heightForWidth(width)), maxHeight);
        if (height < int(emptyStateMinHeight) && maxHeight >= int(emptyStateMinHeight))
            height = int(emptyStateMinHeight);
    } else {
        auto *scroll = new QScrollArea(_surface);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The list scrolls under a thin thumb of our own that shows only while it scrolls.
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        auto *list = new QWidget(scroll);
        list->setAutoFillBackground(false);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(6, 6, 6, 6);
        rows->setSpacing(2); // 1 around each tile
        int natural = 0;
        int content = 12;
        const int highlighted = _controller->highlightedIndex();
        for (int i = 0; i < int(items.size()); ++i) {
            auto *tile = new SlashTile(_controller, i, items[size_t(i)], i == highlighted, _theme, mobile, list);
            rows->addWidget(tile);
            natural = std::max(natural, tile->naturalWidth());
            content += tile->height() + (i ? 2 : 0);
        }
        scroll->setWidget(list);
        list->setAutoFillBackground(false); // setWidget turns it on: the surface shows through
        column->addWidget(scroll);
        width = std::clamp(natural + 12 + 2 * border, minWidth, std::max(minWidth, maxWidth));
        height = std::min(content + 2 * border, maxHeight);
        _thumb = new SlashScrollThumb(scroll->verticalScrollBar(), popupMenuMutedColor(_theme), _surface);
        _thumb->setGeometry(width - border - 2 - SlashScrollThumb::thickness, border + 6, SlashScrollThumb::thickness,
                            std::max(0, height - 2 * border - 12));
    }
    setMinimumSize(0, 0);
    resize(width, height);
    _surface->setGeometry(0, 0, width, height);
    _surface->show();
}

// The surface keeps every pointer event over it from what lies below.
void ZorvSlashMenuOverlay::mousePressEvent(QMouseEvent *event) { event->accept(); }
void ZorvSlashMenuOverlay::mouseReleaseEvent(QMouseEvent *event) { event->accept(); }
void ZorvSlashMenuOverlay::mouseMoveEvent(QMouseEvent *event) { event->accept(); }
void ZorvSlashMenuOverlay::wheelEvent(QWheelEvent *event) { event->accept(); }

} // namespace zorv::richtext
