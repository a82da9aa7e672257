/*
 * Draws the small card shown at a hovered link and opens the touch menu for a link. The card fills
 * its row from its options, places itself with an assumed size, then measures the laid-out row on
 * the next turn of the event loop and moves to the final spot. Clicks and pointer enter or leave
 * go out through the option callbacks, so the card itself changes no document. The touch menu is
 * pushed as a route on the overlay host and reports one result, either the chosen action or none.
 */
#include "zorv_richtext/widgets/link_hover_overlay.h"

#include "widgets/material_icon_button.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zorv::richtext {

namespace {

constexpr int kAddressMaxWidth = 220;

QPushButton *cardAction(const QString &label, const QColor &color, const EditorTheme &theme, QWidget *parent) {
    auto *button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(popupFont(theme, 12, 500));
    const QColor hover = withAlphaOf(theme.onSurface, 13);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 8px; padding: 6px 10px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(color.name(QColor::HexArgb), hover.name(QColor::HexArgb)));
    return button;
}

} // namespace

QPointF linkHoverCardPosition(const QRectF &anchor, double containerWidth, QSizeF cardSize, double gap) {
    const double w = cardSize.width();
    const double h = cardSize.height();
    // Held at zero or more because std::clamp needs its upper bound not below the lower one. A
    // card wider than its container therefore starts at the left edge.
    const double leftLimit = std::max(containerWidth - w, 0.0);
    const double left = std::clamp(anchor.center().x() - w / 2, 0.0, leftLimit);
    // Above the link when there is room, else below. With gap 6 and a card 180 by 36, a link
    // centred at x 150 with top 50 puts the card at (60, 8); with top 30 the result is -12, so a
    // link ending at 50 gets the card at 56.
    double top = anchor.top() - gap - h;
    if (!(top >= 0)) // below zero or not a number
        top = anchor.bottom() + gap;
    return {left, top};
}

ZorvLinkHoverOverlay::ZorvLinkHoverOverlay(Options options, EditorTheme theme, QWidget *parent)
    : QWidget(parent), _options(std::move(options)), _theme(std::move(theme)) {
    setObjectName(QStringLiteral("zorv-link-hover-card"));
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(4);
    // The card takes its size from the row's size hint, so texts and buttons that change resize it
    // without further calls.
    row->setSizeConstraint(QLayout::SetFixedSize);
    _address = new QLabel(this);
    _address->setObjectName(QStringLiteral("zorv-link-hover-address"));
    _address->setFont(popupFont(_theme, 12, 400));
    QPalette palette = _address->palette();
    palette.setColor(QPalette::WindowText, popupMenuMutedColor(_theme));
    _address->setPalette(palette);
    row->addWidget(_address);
    // This spacer must stay the second item of the row, as build() looks it up at index 1.
    row->addSpacing(2); // with the row's 4: 6 after the address
    _edit = cardAction(QStringLiteral("编辑"), _theme.onSurface, _theme, this);
    _edit->setObjectName(QStringLiteral("zorv-link-hover-edit"));
    row->addWidget(_edit);
    _open = cardAction(QStringLiteral("打开"), _theme.primary, _theme, this);
    _open->setObjectName(QStringLiteral("zorv-link-hover-open"));
    row->addWidget(_open);
    connect(_edit, &QAbstractButton::clicked, this, [this] {
        // The callback is read from _options at click time, so setOptions() needs no new
        // connection.
        if (_options.onEdit)
            _options.onEdit();
    });
    connect(_open, &QAbstractButton::clicked, this, [this] {
        if (_options.onOpen)
            _options.onOpen();
    });
    build();
}

void ZorvLinkHoverOverlay::setOptions(Options options) {
    _options = std::move(options);
    build();
}

void ZorvLinkHoverOverlay::build() {
    const bool hasUrl = !_options.url.isEmpty();
    _address->setVisible(hasUrl);
    // The label is cut to the maximum width with an ellipsis; the tooltip carries the full
    // address.
    _address->setText(QFontMetrics(_address->font()).elidedText(_options.url, Qt::ElideRight, kAddressMaxWidth));
    _address->setToolTip(_options.url);
    if (auto *row = static_cast<QHBoxLayout *>(layout()); row->itemAt(1) && row->itemAt(1)->spacerItem())
        row->itemAt(1)->spacerItem()->changeSize(hasUrl ? 2 : 0, 0);
    _edit->setVisible(!_options.readOnly);
    _open->setEnabled(bool(_options.onOpen));
    if (!_options.onOpen) {
        const QColor disabled = withAlphaOf(popupMenuMutedColor(_theme), 102);
        _open->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 10px; }")
                                 .arg(disabled.name(QColor::HexArgb)));
    }
    // A spacer resized inside a layout takes effect after the layout is invalidated, so this comes
    // after changeSize() and before placing.
    layout()->invalidate();
    place();
}

void ZorvLinkHoverOverlay::place() {
    scheduleMeasure();
    // Before the first measurement the width counts as 0, so the card's left edge stands at the
    // link's centre. For a centre at 150 that is x 150, and x 60 once a width of 180 is known.
    const QSizeF size = _measured.value_or(QSizeF(0, assumedHeight));
    const QPointF at = linkHoverCardPosition(_options.anchor, _options.containerWidth, size, _options.gap);
    move(int(std::lround(at.x())), int(std::lround(at.y())));
    ++_placements;
}

void ZorvLinkHoverOverlay::scheduleMeasure() {
    // Several placements in one turn of the event loop share a single measurement.
    if (_measurePending)
        return;
    _measurePending = true;
    QPointer<ZorvLinkHoverOverlay> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) {
            self->_measurePending = false;
            self->measure();
        }
    });
}

void ZorvLinkHoverOverlay::measure() {
    layout()->activate();
    const QSizeF size = sizeHint();
    if (size.isEmpty())
        return;
    // place() schedules another measurement, so this test is what ends the cycle: the pass after a
    // change finds the same size within half a pixel and stops. Without it the card would measure
    // itself forever.
    if (_measured && std::abs(size.width() - _measured->width()) < 0.5 &&
        std::abs(size.height() - _measured->height()) < 0.5)
        return;
    _measured = size;
    place();
}

void ZorvLinkHoverOverlay::paintEvent(QPaintEvent *) {
    paintPanelSurface(this, 10, _theme.surfaceContainer.value_or(_theme.surface),
                      withAlphaOf(_theme.outlineVariant.value_or(_theme.outline), _theme.isDark ? 96 : 112));
}

void ZorvLinkHoverOverlay::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    if (_options.onHoverEnter)
        _options.onHoverEnter();
}

void ZorvLinkHoverOverlay::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (_options.onHoverExit)
        _options.onHoverExit();
}

// ---- touch menu ----


quint64 showZorvLinkTouchContextMenu(QWidget *context, QPoint globalPosition, const QString &url,
                                     std::function<void(std::optional<ZorvLinkTouchMenuAction>)> onResult,
                                     EditorTheme theme) {
    EditorOverlayHost *host = context ? EditorOverlayHost::of(context) : nullptr;
    QWidget *window = host ? host->window() : nullptr;
    // With no host or an empty window there is nowhere to show the menu: the caller still gets its
    // result, at once, and 0 stands for no route.
    if (!window || window->size().isEmpty()) {
        if (onResult)
            onResult(std::nullopt);
        return 0;
    }
    // The pair holds whether a result was reported and the route's id. It is shared because the id
    // is known after push(), when the click handlers already exist.
    auto state = std::make_shared<std::pair<bool, quint64>>(false, 0);
    auto report = [state, onResult](std::optional<ZorvLinkTouchMenuAction> action) {
        if (state->first)
            return;
        state->first = true;
        if (onResult)
            onResult(action);
    };
    auto *menu = new MenuSurfaceWidget(theme);
    menu->setObjectName(QStringLiteral("zorv-link-touch-menu"));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    QPointer<EditorOverlayHost> hostRef(host);
    auto entry = [&](const QString &label, ZorvLinkTouchMenuAction action) {
        auto *row = new QPushButton(label, menu);
        row->setObjectName(action == ZorvLinkTouchMenuAction::open ? QStringLiteral("zorv-link-touch-open")
                                                                   : QStringLiteral("zorv-link-touch-copy"));
        row->setFlat(true);
        row->setFixedHeight(48);
        row->setMinimumWidth(160);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 0 16px; border: none; color: %1; }")
                               .arg(theme.onSurface.name(QColor::HexArgb)));
        QObject::connect(row, &QAbstractButton::clicked, menu, [report, state, hostRef, action, url] {
            if (action == ZorvLinkTouchMenuAction::copy && QGuiApplication::clipboard())
                QGuiApplication::clipboard()->setText(url, QClipboard::Clipboard);
            // The choice is reported before the route is removed, since onClosed reports no action
            // and the first report wins. The host is tested afterwards because the callback may
            // have destroyed it.
            report(action);
            if (hostRef)
                hostRef->remove(state->second);
        });
        column->addWidget(row);
    };
    entry(QStringLiteral("打开链接"), ZorvLinkTouchMenuAction::open);
    entry(QStringLiteral("复制链接"), ZorvLinkTouchMenuAction::copy);
    // The size must be settled before the clamping below reads it; the column alone asks for 4 +
    // 48 + 48 + 4 = 104 in height.
    menu->adjustSize();
    // At the point, moved inside the window.
    const QPoint local = window->mapFromGlobal(globalPosition);
    const QSize size = menu->size();
    // In a window 360 wide, a menu 160 wide asked for at x 300 moves to 200. A menu larger than
    // the window starts at 0.
    const int x = std::clamp(local.x(), 0, std::max(0, window->width() - size.width()));
    const int y = std::clamp(local.y(), 0, std::max(0, window->height() - size.height()));
    menu->setGeometry(QRect(QPoint(x, y), size));
    EditorOverlayHost::RouteOptions options;
    options.name = kLinkTouchMenuRouteName;
    options.onClosed = [report] { report(std::nullopt); };
    state->second = host->push(menu, std::move(options));
    return state->second;
}

} // namespace zorv::richtext
