/*
 * Builds the two-level hover menu of a breadcrumb and paints its cards, chips and rows. The first
 * level puts a hover area over the crumb and a panel of three module rows on the host; resting on
 * a row or pressing Right builds the second level beside it. Hover areas report to the crumb's
 * shared hover notifier, while taps go back to the crumb, which navigates. Both levels are plain
 * objects whose widgets belong to the host, so their destructors retire those widgets, callbacks
 * cut first. Cards are stretched from a small cached piece, which the warm-up steps can paint
 * ahead.
 */
#include "parts/nav/breadcrumb_menus.h"
#include "moc_breadcrumb_menus.cpp"
#include "kit/theme/text_scale.h"

#include "core/utils/zorv_date_utils.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/font_warmup.h"
#include "core/utils/small_utils.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/icons/lucide_icon.h"
#include "zorv_ui/menu_keys.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

namespace zorv {

namespace {
// `device` is the size in pixels and `logical` the size in widget units. The two can differ by the
// rounding of size times ratio, so the card is laid out from the logical one.
QImage paintWholeCard(QSize device, QSizeF logical, qreal ratio, const BreadcrumbCardStyle &style) {
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double blur = style.blur;
    // The shadow's room is taken from inside the widget: half the blur at the left and right, the
    // whole blur at the bottom, none at the top. A blur of 8 gives 4, 0, 4 and 8, the very margins
    // the panel's outer layout uses, so its content lands on the card.
    const QRectF card = QRectF(QPointF(0, 0), logical).adjusted(blur / 2, 0, -blur / 2, -blur);
    // The shadow is a stack of faint rounded boxes, widest first, so that the alpha adds up
    // towards the card. With a blur of 8 and an alpha of 0.10 there are four layers of int(3.825)
    // = 3 out of 255; the widest grows the card by 2 px on each side.
    for (int i = int(blur / 2); i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(255 * style.shadowAlpha / (blur / 2) * 0.6)));
        p.drawRoundedRect(card.translated(0, style.shadowOffset).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 8 + i / 2.0,
                          8 + i / 2.0);
    }
    QPainterPath shape;
    // Pulled in by half the pen's width, so that the 1 px border falls inside the card instead of
    // straddling its edge.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(shape, style.surface);
    p.setPen(QPen(style.border, 1));
    p.drawPath(shape);
    return image;
}
} // namespace

// Paints a small piece holding the four corners and one middle row and column, then copies that
// middle out to the wanted size. `whole` skips this and paints at full size, as does an empty
// size, which has nothing to stretch.
QImage paintBreadcrumbCard(QSize size, qreal ratio, const BreadcrumbCardStyle &style, bool whole) {
    const QSize device = (QSizeF(size) * ratio).toSize();
    // The number of device pixels kept unstretched at each end. It is rounded up, so that a
    // fractional ratio does not leave part of a corner in the stretched middle.
    const int edge = int(std::ceil(BreadcrumbCardStyle::kEdgeRows * ratio));
    if (whole || device.isEmpty())
        return paintWholeCard(device, QSizeF(size), ratio, style);
    // The corners and edges, with one middle row and column, repeated out to the size.
    const QSize small(std::min(device.width(), 2 * edge + 1), std::min(device.height(), 2 * edge + 1));
    // Its far edges lie as far from its far sides as the card's do from the card's, rounding of
    // the device size included.
    const QSizeF rounding = QSizeF(device) - QSizeF(size) * ratio;
    // The piece does not change with the size (but for rounding): kept per style, ratio and rounding.
    struct Piece {
        QString key;
        QImage image;
    };
    // One list for each thread, so no lock is needed; a piece painted on one thread does not help
    // another.
    thread_local QList<Piece> pieces;
    // Everything the painted piece depends on must be in the key, or a card would get the corners
    // of another style. The piece's own size is part of it because a card smaller than two edges
    // and a middle has a smaller piece.
    const QString key = QStringLiteral("%1/%2/%3,%4,%5@%6/%7x%8/%9,%10")
                            .arg(style.surface.rgba())
                            .arg(style.border.rgba())
                            .arg(style.shadowAlpha)
                            .arg(style.shadowOffset)
                            .arg(style.blur)
                            .arg(ratio)
                            .arg(small.width())
                            .arg(small.height())
                            .arg(rounding.width())
                            .arg(rounding.height());
    const auto known = std::find_if(pieces.cbegin(), pieces.cend(), [&](const Piece &p) { return p.key == key; });
    QImage piece;
    if (known != pieces.cend()) {
        piece = known->image;
    } else {
        // The logical size is chosen so that the far edge falls on the same fraction of a pixel as
        // in the full card. A width of 101 at ratio 1.25 is 126.25, cut to 126, so the rounding is
        // -0.25; a piece of 41 pixels is then painted as (41 + 0.25) / 1.25 = 33 units wide, also
        // 0.25 past its last pixel.
        piece = paintWholeCard(small, (QSizeF(small) - rounding) / ratio, ratio, style);
        // At most 32 pieces are kept. The one added first goes first, however often it has been
        // used.
        if (pieces.size() >= 32)
            pieces.removeFirst();
        pieces.append({key, piece});
    }
    // The card is no larger than the piece in either direction, so the piece is the card already,
    // with its pixel ratio set.
    if (small == device)
        return piece;
    // Maps a pixel of the card to the pixel of the piece it is copied from, along one axis. An
    // axis that was not shortened maps straight through.
    const auto sourceOf = [edge](int at, int length, int pieceLength) {
        if (length == pieceLength)
            return at;
        // With an edge of 20, a piece of 41 and a length of 100, pixel 5 comes from 5, pixel 50
        // from the middle 20, pixel 80 from 21 and pixel 99 from 40.
        return at < edge ? at : at >= length - edge ? at - (length - edge) + edge + 1 : edge;
    };
    // One row of the piece widened to the width, then the rows stacked to the height.
    QImage wide(QSize(device.width(), small.height()), piece.format());
    // Pixels are copied as whole 32-bit values, which suits the premultiplied ARGB format of the
    // piece. The columns are mapped once for each row of the piece, not for each row of the card.
    for (int y = 0; y < small.height(); ++y) {
        const auto *from = reinterpret_cast<const quint32 *>(piece.constScanLine(y));
        auto *to = reinterpret_cast<quint32 *>(wide.scanLine(y));
        for (int x = 0; x < device.width(); ++x)
            to[x] = from[sourceOf(x, device.width(), small.width())];
    }
    // The ratio has to be set again on the new image; without it the card would be drawn at its
    // device size on a scaled screen.
    QImage image(device, piece.format());
    image.setDevicePixelRatio(ratio);
    const size_t bytes = size_t(device.width()) * 4;
    for (int y = 0; y < device.height(); ++y)
        std::memcpy(image.scanLine(y), wide.constScanLine(sourceOf(y, device.height(), small.height())), bytes);
    return image;
}

namespace {
// Read anew on each call. Colours used while painting follow a theme change at the next paint, but
// those stored in a label's palette stay as they were when it was styled.
const DesktopTheme &crumbTheme() { return currentDesktopTheme(); }
QColor crumbOnSurface(double alpha = 1) { return colorAtAlpha(DesktopLayoutTokens::neutralTextColor(crumbTheme()), alpha); }
QColor crumbPrimary(double alpha = 1) { return colorAtAlpha(DesktopLayoutTokens::primaryColor(crumbTheme()), alpha); }
QColor crumbSurface() { return DesktopLayoutTokens::neutralSurfaceRaisedColor(crumbTheme()); }

// Cuts the text with an ellipsis only when `elide` is set and `width` is above 0. The uncut text
// stays readable in the property `zorvFullText`.
QLabel *crumbLabel(const QString &text, double size, QColor colour, int weight = 400, bool elide = false, int width = 0) {
    auto *label = new QLabel;
    QFont f = label->font();
    f.setPixelSize(scaledTextPixels(size));
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setText(elide && width > 0 ? QFontMetrics(f).elidedText(text, Qt::ElideRight, width) : text);
    label->setProperty("zorvFullText", text);
    return label;
}

// The cards of the first and second level.
constexpr double kPrimaryCard[] = {0.15, 0.10, 2, 8};
// In both rows the order is border alpha, shadow alpha, shadow offset and blur, as crumbCardStyle
// takes them. A change of blur must be followed in the panel's margins, its fixed width and the
// offset it is moved by, which all hold the shadow's room as plain numbers.
constexpr double kSubCard[] = {0.12, 0.08, 4, 12};

BreadcrumbCardStyle crumbCardStyle(double borderAlpha, double shadowAlpha, double shadowOffset, double blur) {
    BreadcrumbCardStyle style;
    style.surface = crumbSurface();
    style.border = colorAtAlpha(DesktopLayoutTokens::neutralTextColor(crumbTheme()), borderAlpha);
    style.shadowAlpha = shadowAlpha;
    style.shadowOffset = shadowOffset;
    style.blur = blur;
    return style;
}
} // namespace

// Lists the font sizes, weights and characters the menus draw. A new fixed text or another size in
// the menus belongs here too, or its glyphs are first loaded when the menu opens.
QList<FontSample> breadcrumbMenuFontSamples() {
    const QString digits = QStringLiteral("0123456789-: ");
    const struct {
        int size, weight;
        const char *text;
    } uses[] = {
        {13, 400, "笔记文档任务"},                                   // primary rows
        {13, 500, "笔记文档任务"},                                   // the active row
        {12, 400, "无标题暂无笔记文档未完成任务"},                   // entry titles, empty texts
        {12, 500, "无标题笔记文档任务"},                             // the hovered entry
        {11, 600, "最近更新的笔记文档未完成任务"},                   // panel titles
        {10, 400, "分钟小时秒"},                                     // counts, dates, descriptions, estimates
        {9, 500, "普通紧急重要难度"},                                // task tags
        {9, 400, ""},                                                // creation times
    };
    QList<FontSample> samples;
    for (const auto &use : uses) {
        // Starts from the application's font for QLabel, the class the menu texts are drawn with,
        // and then sets size and weight the way crumbLabel does.
        QFont font = QApplication::font("QLabel");
        font.setPixelSize(scaledTextPixels(use.size));
        font.setWeight(QFont::Weight(use.weight));
        // Digits, dash, colon and space go with every sample, so the last entry, with no text of
        // its own, still covers the dates.
        samples.append({font, QString::fromUtf8(use.text) + digits});
    }
    return samples;
}

// Returns separate small steps instead of doing the work, so the caller can spread them out. Each
// step captures its data by value and stays valid after this function returns.
QList<std::function<void()>> breadcrumbMenuWarmup() {
    QList<std::function<void()>> steps;
    for (const FontSample &sample : breadcrumbMenuFontSamples())
        steps.append([sample] { warmFont(sample); });
    const struct {
        const char *name;
        double size;
    } icons[] = {{"file-text", 18}, {"list-checks", 18}, {"chevron-right", 16}, {"clock", 16}};
    // The copied entry holds a pointer to a string literal, which lives as long as the program, so
    // the step may run at any later time.
    for (const auto &icon : icons) {
        steps.append([icon] {
            const qreal ratio = qApp->devicePixelRatio();
            // The colours of rows at rest and active, and of the entries' clock.
            for (const QColor &colour : {crumbOnSurface(0.6), crumbOnSurface(0.3), crumbOnSurface(0.4), crumbPrimary()})
                LucideIconRenderer::pixmap({QString::fromLatin1(icon.name), icon.size, colour, std::nullopt, ratio});
        });
    }
    // The two cards' corners and edges, which every size of card is made from.
    steps.append([] {
        // The pieces are kept per thread and per ratio: this step helps only cards painted on the
        // same thread and at the application's ratio. A panel on a screen with another ratio has
        // its piece made at its first paint.
        const qreal ratio = qApp->devicePixelRatio();
        for (const double *card : {kPrimaryCard, kSubCard})
            paintBreadcrumbCard(QSize(200, 200), ratio, crumbCardStyle(card[0], card[1], card[2], card[3]));
    });
    return steps;
}

namespace {

// Behind a menu panel: the card, its size and colours as key.
class CrumbPanel : public QWidget {
public:
    CrumbPanel(QWidget *parent, double borderAlpha, double shadowAlpha, double shadowOffset, double blur)
        : QWidget(parent), _borderAlpha(borderAlpha), _shadowAlpha(shadowAlpha), _offset(shadowOffset), _blur(blur) {}

protected:
    // The finished card is kept in the global pixmap cache, so a repaint caused by a hovered row
    // only copies it. Size, ratio and theme colours are in the key, so a change in one of them
    // leads to a new card without any clearing.
    void paintEvent(QPaintEvent *) override {
        const BreadcrumbCardStyle style = crumbCardStyle(_borderAlpha, _shadowAlpha, _offset, _blur);
        const qreal ratio = devicePixelRatioF();
        const QString key = QStringLiteral("zorv.crumbPanel/%1x%2@%3/%4/%5/%6,%7,%8")
                                .arg(width())
                                .arg(height())
                                .arg(ratio)
                                .arg(style.surface.rgba())
                                .arg(style.border.rgba())
                                .arg(_shadowAlpha)
                                .arg(_offset)
                                .arg(_blur);
        QPixmap card;
        // The cache may drop an entry at any time, so a miss is normal and the card is simply made
        // again.
        if (!QPixmapCache::find(key, &card)) {
            card = QPixmap::fromImage(paintBreadcrumbCard(size(), ratio, style));
            QPixmapCache::insert(key, card);
        }
        QPainter(this).drawPixmap(0, 0, card);
    }

private:
    double _borderAlpha, _shadowAlpha, _offset, _blur;
};

// A label on a rounded fill with an optional thin border, painted (style sheets cost too much per row).
class CrumbChip : public QLabel {
public:
    // Set by whoever makes the chip, before its first paint. `border` is used only while
    // `borderWidth` is above 0.
    QColor fill, border;
    double radius = 3, borderWidth = 0;

protected:
    void paintEvent(QPaintEvent *event) override {
        {
            // This painter lives in a block of its own because QLabel opens another one on the
            // same widget, and two may not be active at once. The fill also has to come first, to
            // lie behind the text.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(borderWidth > 0 ? QPen(border, borderWidth) : Qt::NoPen);
            p.setBrush(fill);
            // Half the pen's width, so that the outline stays inside the widget and is not
            // clipped.
            const double half = borderWidth / 2;
            p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
        }
        QLabel::paintEvent(event);
    }
};

CrumbChip *crumbChip(const QString &text, double size, const QColor &colour, int weight) {
    auto *chip = new CrumbChip;
    QFont f = chip->font();
    f.setPixelSize(scaledTextPixels(size));
    f.setWeight(QFont::Weight(weight));
    chip->setFont(f);
    QPalette pal = chip->palette();
    pal.setColor(QPalette::WindowText, colour);
    chip->setPalette(pal);
    chip->setText(text);
    return chip;
}

// One tag of a task row: the colour at 10 % behind, 25 % around, the text in the colour.
QLabel *crumbTag(const QString &text, const QColor &colour) {
    CrumbChip *tag = crumbChip(text, 9, colour, 500);
    tag->setContentsMargins(5, 1, 5, 1);
    tag->fill = colorAtAlpha(colour, 0.1);
    tag->border = colorAtAlpha(colour, 0.25);
    tag->borderWidth = 0.5;
    return tag;
}
} // namespace

BreadcrumbHoverArea::BreadcrumbHoverArea(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_Hover); }

// The state is changed before the callback runs, so a callback that restyles by that state sees
// the new one. The same order holds on leaving.
void BreadcrumbHoverArea::enterEvent(QEnterEvent *event) {
    QWidget::enterEvent(event);
    _hovered = true;
    update();
    // A copy: the callback may retire this widget and cut its callbacks.
    if (auto f = onEnter)
        f();
}

void BreadcrumbHoverArea::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    _hovered = false;
    update();
    if (auto f = onExit)
        f();
}

// A tap is a left release inside the widget; letting go after dragging off it does nothing. The
// event is not passed to the base class, so it stays accepted and does not reach the area around a
// row.
void BreadcrumbHoverArea::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (auto f = onTap)
        f();
}

// The same callback serves gaining and losing the focus; a callback that cares which it was asks
// hasFocus().
void BreadcrumbHoverArea::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    update();
    if (auto f = onFocusChange)
        f();
}

void BreadcrumbHoverArea::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
    if (auto f = onFocusChange)
        f();
}

namespace {
// Hides a menu widget and deletes it on a later turn, its callbacks cut first.
void retireCrumbWidget(QWidget *w) {
    // Null is accepted, because the callers pass guarded pointers whose widget may already have
    // gone with the host.
    if (!w)
        return;
    // findChildren() looks only below the widget, so an area that is itself being retired, such as
    // the one over the crumb, is added by hand.
    QList<BreadcrumbHoverArea *> areas = w->findChildren<BreadcrumbHoverArea *>();
    if (auto *self = qobject_cast<BreadcrumbHoverArea *>(w))
        areas.append(self);
    // Must come before hide(): hiding can send leave and focus events, and the callbacks would
    // then change the hover state or restyle rows of a menu that is going away.
    for (BreadcrumbHoverArea *a : areas)
        a->onEnter = a->onExit = a->onTap = a->onFocusChange = {};
    w->hide();
    // Not deleted at once, since the call may come from an event handler of this very widget.
    w->deleteLater();
}

// A row that paints its background from a rule, and a ring in the accent while it has the keyboard.
class CrumbRow : public BreadcrumbHoverArea {
public:
    // Reached with Tab and from code, but a click does not take the focus away from where it was.
    CrumbRow() { setFocusPolicy(Qt::TabFocus); }
    // Asked at every paint, so the colour can depend on the current state; an unset rule paints
    // nothing.
    std::function<QColor()> background;
    double radius = 4;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = background ? background() : QColor(Qt::transparent);
        if (fill.alpha() != 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        if (hasFocus()) {
            p.setPen(QPen(crumbPrimary(), 1.5));
            p.setBrush(Qt::NoBrush);
            // The ring keeps a radius of at least 2 even on the square rows of the second level.
            const double r = std::max(radius, 2.0);
            p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), r, r);
        }
    }
};
} // namespace

// The menu is owned by the button while its widgets are children of the host, so deleting the menu
// does not remove them by itself; the destructor has to.
BreadcrumbPrimaryMenu::BreadcrumbPrimaryMenu(BreadcrumbNavigationButton *button, QWidget *host)
    : QObject(button), _button(button), _host(host) {
    _itemTimer = new QTimer(this);
    _itemTimer->setSingleShot(true);
    _itemTimer->setInterval(BreadcrumbNavigationButton::kItemHoverDelayMs);
    // The row is looked up first, so an empty or unknown pending module opens nothing.
    connect(_itemTimer, &QTimer::timeout, this, [this] {
        if (row(_pendingModule))
            showSubOverlay(_pendingModule);
    });
    // The hover callbacks hold this plain pointer. They are cut when the menu is destroyed, which
    // keeps them from using it afterwards.
    BreadcrumbHoverNotifier *hover = button->hoverNotifier();
    // Measured once. The area and the panel do not follow the crumb if it moves while the menu is
    // open.
    const QPoint at = button->mapTo(host, QPoint(0, 0));

    // Over the crumb: keeps the first level open, and a tap still runs the crumb's action.
    auto *area = new BreadcrumbHoverArea(host);
    area->setObjectName(QStringLiteral("BreadcrumbButtonArea"));
    area->setGeometry(QRect(at, button->size()));
    area->onEnter = [hover] { hover->setPrimaryHovered(true); };
    area->onExit = [hover] { hover->setPrimaryHovered(false); };
    QPointer<BreadcrumbNavigationButton> owner(button);
    // On the button's own thread invokeMethod runs this at once, still inside the tap. The button
    // may therefore close the menu while the callback is running, which is why mouseReleaseEvent
    // works on a copy of it and the widgets are deleted later.
    area->onTap = [owner] {
        if (owner)
            QMetaObject::invokeMethod(owner, [owner] {
                if (!owner)
                    return;
                // The area covers the crumb and takes its clicks, so a release is made up for the
                // crumb. The point (1, 1) lies just inside its corner.
                QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QCoreApplication::sendEvent(owner, &release);
            });
    };
    area->setCursor(Qt::PointingHandCursor);
    area->show();
    area->raise();
    _buttonArea = area;

    // The panel: 140 wide, its top-left at the crumb's left edge, 4 px below it (8 px of shadow room).
    auto *panel = new CrumbPanel(host, kPrimaryCard[0], kPrimaryCard[1], kPrimaryCard[2], kPrimaryCard[3]);
    panel->setObjectName(QStringLiteral("BreadcrumbMenuPanel"));
    auto *panelArea = new BreadcrumbHoverArea(panel);
    auto *outer = new QVBoxLayout(panel);
    outer->setContentsMargins(4, 0, 4, 8);
    outer->addWidget(panelArea);
    auto *column = new QVBoxLayout(panelArea);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(0);
    // Moving onto a row does not make the area around it leave, so the flag stays set across the
    // whole panel. The crumb's area writes the same flag.
    panelArea->onEnter = [hover] { hover->setPrimaryHovered(true); };
    panelArea->onExit = [hover] { hover->setPrimaryHovered(false); };
    const struct {
        const char *module, *icon, *label;
    } rows[] = {{"note", "file-text", "笔记"}, {"doc", "file-text", "文档"}, {"task", "list-checks", "任务"}};
    for (const auto &r : rows) {
        const QString module = QString::fromLatin1(r.module);
        // The numbers are taken while the menu is built; a badge does not change while it is open.
        const int count = module == u"note" ? int(button->recentNotes().size())
                          : module == u"doc" ? int(button->recentDocs().size())
                                             : int(button->incompleteTasks().size());
        auto *row = new CrumbRow;
        row->setObjectName(QStringLiteral("menu_") + module);
        row->setCursor(Qt::PointingHandCursor);
        // The module name on the row is what row(), applyActive() and the key handling go by.
        row->setProperty("zorvModule", module);
        row->setProperty("zorvCount", count);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(12, 10, 12, 10);
        l->setSpacing(0);
        auto *icon = new LucideIcon(QString::fromLatin1(r.icon), 18);
        icon->setObjectName(QStringLiteral("RowIcon"));
        l->addWidget(icon);
        l->addSpacing(8);
        auto *label = crumbLabel(QString::fromUtf8(r.label), 13, crumbOnSurface());
        label->setObjectName(QStringLiteral("RowLabel"));
        l->addWidget(label, 1);
        CrumbChip *badge = crumbChip(QString::number(count), 10, crumbOnSurface(0.5), 400);
        badge->radius = 8;
        badge->setObjectName(QStringLiteral("RowCount"));
        badge->setContentsMargins(6, 1, 6, 1);
        l->addWidget(badge);
        l->addSpacing(4);
        auto *chevron = new LucideIcon(QStringLiteral("chevron-right"), 16);
        chevron->setObjectName(QStringLiteral("RowChevron"));
        l->addWidget(chevron);
        QPointer<BreadcrumbPrimaryMenu> self(this);
        row->onEnter = [self, module] {
            if (self)
                self->onItemHover(module);
        };
        row->onExit = [self] {
            if (self)
                self->onItemExit();
        };
        row->onTap = [owner, module] {
            if (owner)
                owner->handleNavigation(module);
        };
        // All keys of the rows are handled in eventFilter(), which finds the row by its place in
        // `_rows`.
        row->installEventFilter(this);
        _rows.append(row);
        column->addWidget(row);
    }
    // The card is 140 wide; the other 8 are the shadow's room, 4 on each side.
    panel->setFixedWidth(140 + 8);
    panel->adjustSize();
    panel->move(at.x() - 4, at.y() + button->height() + 4);
    panel->show();
    panel->raise();
    _panel = panel;
    // Needs the filled `_rows`: it gives the icons their colours and the badges their fill, which
    // the loop above leaves unset.
    applyActive();
    connect(hover, &BreadcrumbHoverNotifier::changed, this, &BreadcrumbPrimaryMenu::onHoverChanged);
}

// The second level has no parent object, so it is deleted here by hand. The timer is stopped
// first, so that it cannot open another one.
BreadcrumbPrimaryMenu::~BreadcrumbPrimaryMenu() {
    _itemTimer->stop();
    removeSubOverlay();
    // Later: the tap that closes the menu may still be running in one of them.
    retireCrumbWidget(_buttonArea.data());
    retireCrumbWidget(_panel.data());
}

void BreadcrumbPrimaryMenu::onHoverChanged() {}

BreadcrumbHoverArea *BreadcrumbPrimaryMenu::row(const QString &module) const {
    for (BreadcrumbHoverArea *r : _rows) {
        if (r->property("zorvModule").toString() == module)
            return r;
    }
    return nullptr;
}

// Restyles every row from `_activeModule`. It has to be called after each change of that value,
// because the background rule stores the answer and does not look it up again.
void BreadcrumbPrimaryMenu::applyActive() {
    for (BreadcrumbHoverArea *r : _rows) {
        const bool active = _activeModule && r->property("zorvModule").toString() == *_activeModule;
        r->setProperty("zorvActive", active);
        // The cast holds because `_rows` is filled with CrumbRow objects only.
        static_cast<CrumbRow *>(r)->background = [active] { return active ? crumbPrimary(0.08) : QColor(Qt::transparent); };
        if (auto *icon = r->findChild<LucideIcon *>(QStringLiteral("RowIcon")))
            icon->setColor(active ? crumbPrimary() : crumbOnSurface(0.6));
        if (auto *chevron = r->findChild<LucideIcon *>(QStringLiteral("RowChevron")))
            chevron->setColor(active ? crumbPrimary() : crumbOnSurface(0.3));
        if (auto *label = r->findChild<QLabel *>(QStringLiteral("RowLabel"))) {
            QFont f = label->font();
            f.setWeight(active ? QFont::Medium : QFont::Normal);
            label->setFont(f);
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, active ? crumbPrimary() : crumbOnSurface());
            label->setPalette(pal);
        }
        // Searched as a QLabel and then cast, since CrumbChip has no meta object of its own to
        // search by. A label not found stays null through the cast.
        if (auto *badge = static_cast<CrumbChip *>(r->findChild<QLabel *>(QStringLiteral("RowCount")))) {
            // The highest surface container at 50 % when inactive.
            badge->fill = active ? crumbPrimary(0.15) : colorAtAlpha(DesktopLayoutTokens::neutralSurfaceHoverColor(crumbTheme()), 0.5);
            QPalette pal = badge->palette();
            pal.setColor(QPalette::WindowText, active ? crumbPrimary() : crumbOnSurface(0.5));
            badge->setPalette(pal);
            badge->update();
        }
        r->update();
    }
}

// Each row entered starts the wait anew, so sweeping down the list opens only the row the pointer
// rests on. Coming back to the row whose second level is open just cancels a pending switch.
void BreadcrumbPrimaryMenu::onItemHover(const QString &module) {
    _itemTimer->stop();
    if (_activeModule != module || !_sub) {
        _pendingModule = module;
        _itemTimer->start();
    }
}

void BreadcrumbPrimaryMenu::onItemExit() { _itemTimer->stop(); }

// The pointer is cleared before the delete, so anything that runs meanwhile already finds no
// second level.
void BreadcrumbPrimaryMenu::removeSubOverlay() {
    if (_sub) {
        BreadcrumbSubMenu *sub = _sub;
        _sub = nullptr;
        delete sub;
    }
}

// Does nothing when this module is already open, so the entries and the focus among them survive a
// repeated call. Otherwise the old level is removed before the new one is built, and there is at
// most one.
void BreadcrumbPrimaryMenu::showSubOverlay(const QString &module) {
    if (_activeModule == module && _sub)
        return;
    BreadcrumbHoverArea *r = row(module);
    if (!r || !_host)
        return;
    removeSubOverlay();
    _activeModule = module;
    applyActive();
    // The panel's card edges (its box has 4 px of shadow room on each side).
    const double L = _panel ? _panel->x() + 4 : 0;
    // With the panel at x = 96 and 148 wide, the card runs from 100 to 240.
    const double R = _panel ? _panel->x() + _panel->width() - 4 : 0;
    const QPoint rowAt = r->mapTo(_host, QPoint(0, 0));
    const BreadcrumbSubMenuPosition position = BreadcrumbNavigationButton::calculateSubMenuPosition(
        QSizeF(_host->size()), QMarginsF(), L, R, rowAt.y(), r->height());
    QPointer<BreadcrumbNavigationButton> owner(_button);
    QPointer<BreadcrumbPrimaryMenu> self(this);
    // The tap first closes the second level and then navigates. The id belongs to the copy of the
    // callback that is running, so it outlives the entry's own callback being cut. The last
    // argument makes this menu the key handler of the entries.
    _sub = new BreadcrumbSubMenu(_button, module, position, _host, [owner, self, module](const QString &id) {
        if (self)
            self->removeSubOverlay();
        if (owner)
            owner->handleSubNavigation(module, id);
    }, this);
}

// An empty or unknown module falls back to the first row, so the focus lands in the menu whenever
// it has rows.
void BreadcrumbPrimaryMenu::focusRow(const QString &module) {
    BreadcrumbHoverArea *r = module.isEmpty() ? nullptr : row(module);
    if (!r && !_rows.isEmpty())
        r = _rows.first();
    if (r)
        r->setFocus(Qt::OtherFocusReason);
}

bool BreadcrumbPrimaryMenu::holdsFocus() const {
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return false;
    // Counts either level. The panel itself is compared too, as isAncestorOf() is false for the
    // widget itself.
    for (QWidget *w : {_panel.data(), _sub && _sub->panel() ? _sub->panel() : nullptr})
        if (w && (w == focused || w->isAncestorOf(focused)))
            return true;
    return false;
}

// Serves the rows and the entries alike: it finds which level the watched widget belongs to and
// its place there, then works on that list. A key the menu has no use for goes on as usual.
bool BreadcrumbPrimaryMenu::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    auto *area = qobject_cast<BreadcrumbHoverArea *>(watched);
    const qsizetype rowAt = _rows.indexOf(area);
    const QList<BreadcrumbHoverArea *> entries = _sub ? _sub->entries() : QList<BreadcrumbHoverArea *>();
    const qsizetype entryAt = entries.indexOf(area);
    const QList<BreadcrumbHoverArea *> level = rowAt >= 0 ? _rows : entries;
    const qsizetype at = rowAt >= 0 ? rowAt : entryAt;
    if (!area || at < 0)
        return QObject::eventFilter(watched, event);
    // The keypad flag is ignored because some platforms set it on the ordinary arrow keys.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const std::optional<int> to = ui::menuKeyTarget(*key, int(at), QList<bool>(level.size(), true), 4);
    const bool activate = ui::isMenuActivateKey(*key);
    const bool right = plain && key->key() == Qt::Key_Right && rowAt >= 0;
    // Escape steps back from either level; Left does so only from the second.
    const bool back = plain && (key->key() == Qt::Key_Escape || (key->key() == Qt::Key_Left && entryAt >= 0));
    if (!to && !activate && !right && !back)
        return QObject::eventFilter(watched, event);
    // The window's shortcuts never take these keys from the menu.
    event->accept();
    // Accepting the override makes Qt deliver the key as a normal press instead of running a
    // shortcut. The work waits for that press, otherwise it would be done twice.
    if (type == QEvent::ShortcutOverride)
        return true;
    if (to) {
        level[*to]->setFocus(key->key() == Qt::Key_Backtab ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    } else if (activate) {
        // Holding the key down activates once; the repeats are swallowed. The tap may end the
        // menu, so nothing of it is used after the call.
        if (!key->isAutoRepeat())
            if (auto f = area->onTap)
                f();
    } else if (right) {
        // A hover still waiting is cancelled, so that it cannot replace the level opened by key.
        // If that level is open already only the focus moves, and if it has no entries the focus
        // stays on the row.
        const QString module = area->property("zorvModule").toString();
        _itemTimer->stop();
        showSubOverlay(module);
        if (_sub && !_sub->entries().isEmpty())
            _sub->entries().first()->setFocus(Qt::OtherFocusReason);
    } else if (entryAt >= 0) {
        // Back from the second level to its row.
        const QString module = _sub ? _sub->module() : QString();
        // The focus moves to the row before the entries are hidden; otherwise hiding the focused
        // entry would make Qt pick another widget. The module is read before that, while the
        // second level still exists.
        focusRow(module);
        removeSubOverlay();
        // With no module active, a hover over the same row can open it again.
        _activeModule.reset();
        applyActive();
    } else {
        // Closing may delete this menu, so the button is held in a local pointer and no member is
        // read afterwards.
        QPointer<BreadcrumbNavigationButton> owner(_button);
        if (owner)
            owner->closeMenuByKeyboard();
    }
    return true;
}

// `onItemTap` gets the id of the entry chosen and `keys`, if given, filters the entries' events.
// There is no parent object: whoever creates the level deletes it.
BreadcrumbSubMenu::BreadcrumbSubMenu(BreadcrumbNavigationButton *button, const QString &module,
                                     const BreadcrumbSubMenuPosition &position, QWidget *host,
                                     std::function<void(const QString &id)> onItemTap, QObject *keys)
    : QObject(nullptr), _module(module), _position(position) {
    BreadcrumbHoverNotifier *hover = button->hoverNotifier();
    // An unseen hover area between the two cards, so that the pointer can cross without leaving
    // the menu. With no gap there is none, and the guarded pointer stays null.
    if (position.bridgeWidth > 0) {
        auto *bridge = new BreadcrumbHoverArea(host);
        bridge->setObjectName(QStringLiteral("BreadcrumbSubBridge"));
        bridge->setGeometry(QRectF(position.bridgeLeft, position.bridgeTop, position.bridgeWidth, position.bridgeHeight).toRect());
        bridge->onEnter = [hover] { hover->setSubHovered(true); };
        bridge->onExit = [hover] { hover->setSubHovered(false); };
        bridge->show();
        bridge->raise();
        _bridge = bridge;
    }
    auto *panel = new CrumbPanel(host, kSubCard[0], kSubCard[1], kSubCard[2], kSubCard[3]);
    panel->setObjectName(QStringLiteral("BreadcrumbSubPanel"));
    auto *panelArea = new BreadcrumbHoverArea(panel);
    panelArea->onEnter = [hover] { hover->setSubHovered(true); };
    panelArea->onExit = [hover] { hover->setSubHovered(false); };
    auto *outer = new QVBoxLayout(panel);
    // Half the blur at the sides and the whole of it below, for this card's blur of 12.
    outer->setContentsMargins(6, 0, 6, 12);
    outer->addWidget(panelArea);
    auto *column = new QVBoxLayout(panelArea);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);

    // The room for text in a row: the menu's width less the 12 px of padding on each side.
    const int entryWidth = int(BreadcrumbNavigationButton::kSubMenuWidth) - 24;
    QList<QWidget *> rows;
    // Makes one entry with its title and the widgets under it. It is put both in `_entries`, whose
    // order the arrow keys follow, and in `rows`, from which the layout is filled below.
    auto addRow = [&](const QString &id, const QString &title, const QList<QWidget *> &below) {
        auto *row = new CrumbRow;
        row->radius = 0;
        row->setObjectName(QStringLiteral("BreadcrumbSubEntry"));
        row->setProperty("zorvId", id);
        row->setCursor(Qt::PointingHandCursor);
        auto *l = new QVBoxLayout(row);
        l->setContentsMargins(12, 8, 12, 8);
        l->setSpacing(0);
        auto *titleLabel = crumbLabel(title, 12, crumbOnSurface(), 400, true, entryWidth);
        titleLabel->setObjectName(QStringLiteral("EntryTitle"));
        l->addWidget(titleLabel);
        for (QWidget *w : below)
            l->addWidget(w);
        CrumbRow *raw = row;
        // The row is captured as a plain pointer because the rule is stored in the row and cannot
        // outlive it.
        row->background = [raw] { return raw->isHighlighted() ? crumbPrimary(0.06) : QColor(Qt::transparent); };
        // Run on enter, leave and focus change alike; it reads the state each time, so pointer and
        // keyboard share one look.
        auto restyle = [raw, titleLabel] {
            QPalette pal = titleLabel->palette();
            pal.setColor(QPalette::WindowText, raw->isHighlighted() ? crumbPrimary() : crumbOnSurface());
            titleLabel->setPalette(pal);
            QFont f = titleLabel->font();
            f.setWeight(raw->isHighlighted() ? QFont::Medium : QFont::Normal);
            titleLabel->setFont(f);
        };
        row->onEnter = restyle;
        row->onExit = restyle;
        row->onFocusChange = restyle;
        if (keys)
            row->installEventFilter(keys);
        row->onTap = [onItemTap, id] { onItemTap(id); };
        _entries.append(row);
        rows.append(row);
    };
    // Wraps a widget to give it a gap above, since the row's own layout has no spacing.
    auto spaced = [](QWidget *w, int top) {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, top, 0, 0);
        l->addWidget(w);
        return box;
    };

    QString title;
    if (module == u"note") {
        title = QStringLiteral("最近更新的笔记");
        _emptyText = QStringLiteral("暂无笔记");
        for (const ZorvNote &note : button->recentNotes()) {
            QList<QWidget *> below;
            if (note.updateTime)
                below.append(spaced(crumbLabel(ZorvDateUtils::formatDateTime(note.updateTime), 10, crumbOnSurface(0.4)), 2));
            // Only a missing title gets the substitute; one that is present but empty is shown as
            // it is.
            addRow(note.uuid, note.title.value_or(QStringLiteral("无标题")), below);
        }
    } else if (module == u"doc") {
        title = QStringLiteral("最近更新的文档");
        _emptyText = QStringLiteral("暂无文档");
        for (const ZorvDocRepository &repo : button->recentDocs()) {
            QList<QWidget *> below;
            if (repo.description && !repo.description->isEmpty())
                below.append(spaced(crumbLabel(*repo.description, 10, crumbOnSurface(0.4), 400, true, entryWidth), 2));
            if (repo.updateTime)
                below.append(spaced(crumbLabel(ZorvDateUtils::formatDateTime(repo.updateTime), 10, crumbOnSurface(0.4)), 2));
            addRow(repo.uuid, repo.title.value_or(QStringLiteral("无标题")), below);
        }
    } else if (module == u"task") {
        title = QStringLiteral("未完成任务");
        _emptyText = QStringLiteral("暂无未完成任务");
        for (const Json &map : button->incompleteTasks()) {
            const BreadcrumbTaskFields f = BreadcrumbTaskFields::fromMap(map);
            auto *line = new QWidget;
            auto *l = new QHBoxLayout(line);
            l->setContentsMargins(0, 4, 0, 0);
            l->setSpacing(0);
            auto *priority = crumbTag(f.priorityLabel(), ZorvTaskUtils::importanceUrgencyColor(f.important, f.urgent));
            priority->setObjectName(QStringLiteral("PriorityTag"));
            l->addWidget(priority);
            l->addSpacing(4);
            auto *difficulty = crumbTag(QStringLiteral("难度") + QString::number(f.difficulty), ZorvTaskUtils::difficultyColor(f.difficulty));
            difficulty->setObjectName(QStringLiteral("DifficultyTag"));
            l->addWidget(difficulty);
            if (f.estimatedTime) {
                l->addSpacing(4);
                auto *clock = new LucideIcon(QStringLiteral("clock"), 16, crumbOnSurface(0.4));
                l->addWidget(clock);
                l->addSpacing(2);
                auto *estimate = crumbLabel(ZorvDateUtils::formatDuration(*f.estimatedTime), 10, crumbOnSurface(0.4));
                estimate->setObjectName(QStringLiteral("EstimatedTime"));
                l->addWidget(estimate);
            }
            // Pushes the creation time to the right end of the line, while the tags and the
            // estimate stay at the left.
            l->addStretch(1);
            if (f.createTime) {
                auto *created = crumbLabel(ZorvDateUtils::formatDateTime(f.createTime), 9, crumbOnSurface(0.35));
                created->setObjectName(QStringLiteral("CreateTime"));
                l->addWidget(created);
            }
            addRow(f.id, f.title, {line});
        }
    }
    _count = int(_entries.size());

    auto *header = new QWidget;
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(14, 10, 14, 6);
    auto *titleLabel = crumbLabel(title, 11, crumbOnSurface(0.45), 600);
    titleLabel->setObjectName(QStringLiteral("SubMenuTitle"));
    QFont tf = titleLabel->font();
    tf.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    titleLabel->setFont(tf);
    hl->addWidget(titleLabel, 1);
    auto *countLabel = crumbLabel(QString::number(_count), 10, crumbOnSurface(0.3));
    countLabel->setObjectName(QStringLiteral("SubMenuCount"));
    hl->addWidget(countLabel);
    column->addWidget(header);
    // A module that is none of the three has neither entries nor an empty text, so it takes the
    // other branch with an empty list.
    if (rows.isEmpty() && !_emptyText.isEmpty()) {
        auto *empty = crumbLabel(_emptyText, 12, crumbOnSurface(0.4));
        empty->setObjectName(QStringLiteral("SubMenuEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setContentsMargins(20, 20, 20, 20);
        column->addWidget(empty);
    } else {
        // The entries scroll when the window is too low for all of them (the keyboard's entry
        // kept in view), so that the panel stays inside the window.
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("BreadcrumbSubEntries"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area must not take the focus itself, or Tab would stop between the entries on
        // something the key handling does not know.
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        auto *list = new QWidget;
        list->setAutoFillBackground(false);
        auto *entryColumn = new QVBoxLayout(list);
        entryColumn->setContentsMargins(0, 0, 0, 0);
        entryColumn->setSpacing(0);
        for (QWidget *r : rows)
            entryColumn->addWidget(r);
        scroll->setWidget(list);
        // Set to the full height of the entries first, so that the panel can be measured without
        // scrolling; it is cut further down if the window is too low.
        scroll->setFixedHeight(list->sizeHint().height());
        column->addWidget(scroll);
        QPointer<QScrollArea> view(scroll);
        for (BreadcrumbHoverArea *entry : _entries) {
            QPointer<BreadcrumbHoverArea> e(entry);
            // Keeps the restyling set by addRow, which the new callback would otherwise replace.
            std::function<void()> restyle = entry->onFocusChange;
            entry->onFocusChange = [restyle, view, e] {
                if (restyle)
                    restyle();
                // The callback also runs when the focus is lost, and an entry being left must not
                // be scrolled back into view.
                if (view && e && e->hasFocus())
                    view->ensureWidgetVisible(e, 0, 0);
            };
        }
    }
    // 240 to 320 wide; the placement takes it as 280.
    panel->setFixedWidth(int(BreadcrumbNavigationButton::kSubMenuWidth) + 12);
    panel->adjustSize();
    if (auto *scroll = panel->findChild<QScrollArea *>(QStringLiteral("BreadcrumbSubEntries"))) {
        // With the top at 300, a panel of 400 and a window of 600, 100 px are too many: a list of
        // 250 becomes 150 and the panel 300. The list is not cut below 40 px.
        const int over = int(position.top) + panel->height() - host->height();
        if (over > 0) {
            // A fixed height sets the minimum as well, so the minimum is the height in force here,
            // even before the layout has run.
            const int was = scroll->minimumHeight();
            scroll->setFixedHeight(std::max(40, was - over));
            panel->resize(panel->width(), panel->height() - (was - scroll->minimumHeight()));
        }
    }
    // Moved left by the shadow's 6 px, so that the card and not the widget starts at the computed
    // place. There is no room at the top to make up for.
    panel->move(int(position.left) - 6, int(position.top));
    panel->show();
    panel->raise();
    _panel = panel;
}

// The entries are children of the panel and go with it, so the pointers in `_entries` need no
// deleting.
BreadcrumbSubMenu::~BreadcrumbSubMenu() {
    retireCrumbWidget(_bridge.data());
    retireCrumbWidget(_panel.data());
}

// Read back from the label on screen, so it is empty once the panel is gone.
QString BreadcrumbSubMenu::title() const {
    auto *label = _panel ? _panel->findChild<QLabel *>(QStringLiteral("SubMenuTitle")) : nullptr;
    return label ? label->text() : QString();
}

QString BreadcrumbSubMenu::countText() const { return QString::number(_count); }

// Empty as soon as there is an entry, matching what the panel shows.
QString BreadcrumbSubMenu::emptyText() const { return _entries.isEmpty() ? _emptyText : QString(); }

} // namespace zorv
