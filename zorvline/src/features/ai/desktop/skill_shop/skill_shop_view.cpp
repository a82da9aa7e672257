/*
 * Builds the skill shop's screens: a searchable, paged grid of self-painted cards, hosted by a
 * routed page or by a dialog, plus the detail and uninstall dialogs. Both hosts create one
 * SkillShopBody on their first build(), and later build() calls run its sync(), which copies the
 * controller's state into the widgets. Clicks go the other way: callbacks start the controller's
 * coroutines with fireAndForget and reach the controller through a QPointer that is tested first.
 * A card measures its texts once, keeps them until its data or size changes, and uses one action
 * rectangle for measuring, painting and hit testing.
 */
#include "features/ai/desktop/skill_shop/skill_shop_view.h"
#include "moc_skill_shop_view.cpp"
#include "kit/theme/text_scale.h"

#include "core/navigation/navigation_helper.h"
#include "core/route/routes.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/desktop/skill_shop/skill_shop_controller.h"
#include "features/doc/desktop/doc_title_bar_actions.h"
#include "kit/app/window_drag_to_move_area.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/breadcrumb_menus.h"
#include "parts/nav/breadcrumb_navigation_button.h"
#include "parts/nav/zorv_app_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_richtext/rendering/fixed_pitch_font.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStaticText>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

// Declared by hand instead of through a header, so the signature must stay identical to the
// definition's, or the program no longer links.
void showShellToast(QWidget *context, const QString &text);

namespace {

// kShopGap lies between neighbouring cards in both directions and kShopOuter is the margin around
// the whole grid. placeCards() uses them for the column count, the cell width and the grid's
// height alike.
constexpr int kShopGap = 16;
constexpr int kShopOuter = 20;

DesktopTextStyle shopTextStyle(double size, int weight, QColor color) {
    DesktopTextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    return s;
}

// The colour comes in as a function of the theme and is resolved inside the style callback, so it
// follows whatever theme the callback is given and is not fixed when the label is made.
DesktopText *shopText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color) {
    return new DesktopText(text, [size, weight, color](const DesktopTheme &c) { return shopTextStyle(size, weight, color(c)); });
}

// Measuring in texts() and drawing in paintEvent() both take their fonts from here. A size or
// weight changed in one of the two places alone makes the elided strings and badge widths stop
// fitting what is drawn.
QFont shopFont(double size, int weight) {
    QFont f;
    f.setPixelSize(scaledTextPixels(size));
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The text cut into at most `lines` lines of `width`, the last one elided.
QStringList shopWrapped(const QString &text, const QFont &font, double width, int lines) {
    // Lines before the last are cut where QTextLayout breaks them. The last permitted line
    // receives all the remaining text, which is then elided. Text that runs out earlier gives a
    // shorter list, so callers must not count on getting `lines` entries.
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before textLength() is read, because setting it is what lays out
        // the line and decides how many characters fit.
        line.setLineWidth(width);
        const int length = line.textLength();
        if (out.size() == lines - 1) {
            // simplified() turns line breaks in the remaining text into single spaces, so what
            // would have been several paragraphs becomes one line that can be elided.
            out << QFontMetrics(font).elidedText(text.mid(start).simplified(), Qt::ElideRight, int(width));
            break;
        }
        out << text.mid(start, length).trimmed();
        start += length;
    }
    layout.endLayout();
    return out;
}

// The width of the rectangle also serves as the icon size, so callers pass square rectangles.
void shopPaintIcon(QPainter &p, const QString &name, const QRectF &rect, const QColor &color) {
    LucideIconRenderer::paint(p, rect, LucideIconRequest{name, rect.width(), color});
}

// The match is exact and case-sensitive. A status outside these three still gets a colour, blue,
// so a new value from the shop needs no change here to be visible.
QColor shopStatusColor(const DesktopTheme &c, const QString &status) {
    if (status == u"published")
        return DesktopLayoutTokens::primaryColor(c);
    if (status == u"draft")
        return DesktopLayoutTokens::amberColor(c);
    if (status == u"archived")
        return DesktopLayoutTokens::mutedColor(c);
    return DesktopLayoutTokens::blueColor(c);
}

DesktopButtonStyle shopIconButton(const DesktopTheme &c) { return DesktopLayoutTokens::iconButtonStyle(c); }

void shopToast(QWidget *context, const QString &text) { showShellToast(context, text); }

} // namespace

// ---- card

SkillShopCard::SkillShopCard(QWidget *parent) : QWidget(parent) {
    // The fixed height is the same kHeight that placeCards() uses for its row positions, so rows
    // cannot overlap whatever a card contains.
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    // Tab reaches the card; Space or Enter opens its details (with the install or uninstall
    // button) as a click does.
    makeKeyboardTappable(this, [this] {
        if (onOpen) {
            // The handler is copied before the call because sync() assigns a new onOpen to the
            // card, and a std::function must stay intact while it is running.
            const std::function<void()> open = onOpen;
            open();
        }
    }, 10);
}

// sync() calls this for all its cards, changed or not. The comparison is made before the fields
// are overwritten, so a card whose data is the same keeps its measured texts and is not repainted,
// for example while another card's download advances.
void SkillShopCard::setItem(const SkillShopItem &item, bool installed, bool downloading, double progress) {
    const bool same = _item == item && _installed == installed && _downloading == downloading && _progress == progress;
    _item = item;
    _installed = installed;
    _downloading = downloading;
    _progress = progress;
    if (!same) {
        _texts.reset();
        update();
    }
}

void SkillShopCard::resizeEvent(QResizeEvent *event) {
    // Elision and wrapping depend on the width, so the measured texts are dropped here and made
    // again at the next paint.
    _texts.reset();
    QWidget::resizeEvent(event);
}

// Holds the strings already elided for the current width, with the widths of their badges
// including padding (14 for the chip, 12 for the status). A repaint caused by hovering can then
// draw without measuring again.
struct SkillShopCard::Texts {
    QString chip;
    double chipWidth = 0;
    QString name;
    QString status;
    double statusWidth = 0;
    QList<QStaticText> description;
    QString author;
    double authorWidth = 0;
    QString downloads;
};

namespace {
QStaticText shopStatic(const QString &text, const QFont &font) {
    QStaticText out(text);
    // QStaticText guesses the format by default. Plain text makes a description that contains tags
    // appear literally and not as formatted text.
    out.setTextFormat(Qt::PlainText);
    out.setPerformanceHint(QStaticText::AggressiveCaching);
    // The font prepared here must be the one set on the painter when the text is drawn. With a
    // different font QStaticText has to lay the text out again, and the line may not fit the width
    // it was cut to.
    out.prepare(QTransform(), font);
    return out;
}

// Draws `text` at the left of `rect`, centred in its height, as drawText with AlignVCenter does.
void shopDrawStatic(QPainter &p, const QRectF &rect, const QStaticText &text) {
    // drawStaticText() takes the top left corner and knows no alignment, so the centring is
    // computed: a text 16 high in a row 20 high starts 2 below the row's top.
    p.drawStaticText(QPointF(rect.left(), rect.top() + (rect.height() - text.size().height()) / 2), text);
}
} // namespace

// Measures on the first call after a reset and returns the kept result afterwards. The returned
// reference lasts until setItem() or resizeEvent() drops it. The offsets repeat those of
// paintEvent(), so a change to the card's layout has to be made in both.
const SkillShopCard::Texts &SkillShopCard::texts() {
    if (_texts)
        return *_texts;
    auto t = std::make_shared<Texts>();
    const double w = width();
    double right = w - 16;
    if (!_item.attachments.isEmpty()) {
        t->chip = QString::number(_item.attachments.size()) + QStringLiteral(" 个附件");
        t->chipWidth = QFontMetricsF(shopFont(11, 500)).horizontalAdvance(t->chip) + 14;
        // The chip shortens the room for the name. On a card 400 wide `right` starts at 384, and a
        // chip 62 wide moves it to 384 - 62 - 8 = 314. With textLeft at 68 the name may then take
        // 246.
        right = right - t->chipWidth - 8;
    }
    const double textLeft = 16 + 40 + 12; // after the icon tile
    const QFont nameFont = shopFont(15, 600);
    t->name = QFontMetrics(nameFont).elidedText(_item.name, Qt::ElideRight, int(right - textLeft));
    if (_item.status && !_item.status->isEmpty()) {
        const QFont f = shopFont(11, 500);
        // The badge's 12 of padding is subtracted before eliding and added back to the width
        // below, so a long status ends at `right` and does not run under the chip.
        t->status = QFontMetrics(f).elidedText(*_item.status, Qt::ElideRight, int(right - textLeft - 12));
        t->statusWidth = QFontMetricsF(f).horizontalAdvance(t->status) + 12;
    }
    const QFont descFont = shopFont(13, 400);
    const QString description =
        _item.description && !_item.description->isEmpty() ? *_item.description : QStringLiteral("暂无描述");
    // Wraps at the card width less 16 on both sides and keeps two lines at most, the number the
    // fixed card height has room for above the bottom row.
    for (const QString &line : shopWrapped(description, descFont, w - 32, 2))
        t->description.append(shopStatic(line, descFont));
    const QFont small = shopFont(12, 400);
    const double limit = actionRect().left() - 8;
    if (_item.author && !_item.author->isEmpty()) {
        const double x = 16 + 18;
        // The author may use 60% of the space before the action button, which leaves room for the
        // download count. On a card 400 wide with the install button, the limit is 288 - 8 = 280,
        // so the author gets at most (280 - 34) * 0.6 = 147.6. The lower bound of 0 covers cards
        // too narrow for any author text.
        t->authorWidth = std::min(QFontMetricsF(small).horizontalAdvance(*_item.author), std::max(0.0, (limit - x) * 0.6));
        t->author = QFontMetrics(small).elidedText(*_item.author, Qt::ElideRight, int(t->authorWidth));
    }
    t->downloads = SkillShopController::formatCount(_item.downloadCount());
    _texts = std::move(t);
    return *_texts;
}

// Shared by texts(), paintEvent() and mousePressEvent(), so the visible button and the clickable
// area are the same. The right and bottom edges stay 16 from the card's edge while the width
// varies by state: at a width of 400 the left edge is 312 when installed, 304 when downloading and
// 288 otherwise. Installed is tested before downloading, and the painting code keeps that order.
QRect SkillShopCard::actionRect() const {
    if (_installed)
        return QRect(width() - 16 - 72, height() - 16 - 28, 72, 28);
    if (_downloading)
        return QRect(width() - 16 - 80, height() - 16 - 28, 80, 28);
    return QRect(width() - 16 - 96, height() - 16 - 30, 96, 30);
}

void SkillShopCard::paintEvent(QPaintEvent *) {
    const DesktopTheme &c = currentDesktopTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the centre of the 1 px pen on pixel centres, so the antialiased
    // border is sharp and is not cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(_hovered ? DesktopLayoutTokens::primaryColor(c) : DesktopLayoutTokens::neutralLineColor(c, 0.12), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
    p.drawRoundedRect(box, 12, 12);

    const QColor text = DesktopLayoutTokens::neutralTextColor(c);
    const QColor muted = DesktopLayoutTokens::neutralMutedColor(c);
    const QColor primary = DesktopLayoutTokens::primaryColor(c);
    const double w = width();

    // Top row: icon tile, name and status, attachment count.
    const QRectF tile(16, 16, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::primarySoft(c));
    p.drawRoundedRect(tile, 10, 10);
    shopPaintIcon(p, QStringLiteral("package"), tile.adjusted(10, 10, -10, -10), primary);

    const Texts &t = texts();
    double right = w - 16;
    if (!t.chip.isEmpty()) {
        const QFont f = shopFont(11, 500);
        const QRectF chipRect(right - t.chipWidth, 18, t.chipWidth, 20);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceSoftColor(c));
        p.drawRoundedRect(chipRect, 10, 10);
        p.setPen(muted);
        p.setFont(f);
        p.drawText(chipRect, Qt::AlignCenter, t.chip);
        // Repeats the step made in texts(), so the name is drawn in exactly the width it was
        // elided for.
        right = chipRect.left() - 8;
    }
    const double textLeft = tile.right() + 12;
    const QFont nameFont = shopFont(15, 600);
    p.setFont(nameFont);
    p.setPen(text);
    p.drawText(QRectF(textLeft, 16, right - textLeft, 22), Qt::AlignLeft | Qt::AlignVCenter, t.name);
    if (!t.status.isEmpty()) {
        const QFont f = shopFont(11, 500);
        // The status can be dereferenced here because texts() fills t.status from a status that is
        // set. The colour is chosen by the full value and not by the elided text, which may no
        // longer match a known name.
        const QColor tone = shopStatusColor(c, *_item.status);
        const QRectF badge(textLeft, 40, t.statusWidth, 18);
        QColor fill = tone;
        fill.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(badge, 9, 9);
        p.setPen(tone);
        p.setFont(f);
        p.drawText(badge, Qt::AlignCenter, t.status);
    }

    // Description, two lines.
    const QFont descFont = shopFont(13, 400);
    p.setFont(descFont);
    p.setPen(muted);
    double y = 70;
    for (const QStaticText &line : t.description) {
        shopDrawStatic(p, QRectF(16, y, w - 32, 20), line);
        y += 20;
    }

    // Bottom row: author, downloads, action.
    const QRect action = actionRect();
    const double rowY = height() - 16 - 28;
    double x = 16;
    const QFont small = shopFont(12, 400);
    p.setFont(small);
    const double limit = action.left() - 8;
    if (_item.author && !_item.author->isEmpty()) {
        shopPaintIcon(p, QStringLiteral("user-round"), QRectF(x, rowY + 7, 14, 14), muted);
        x += 18;
        p.setPen(muted);
        p.drawText(QRectF(x, rowY, t.authorWidth, 28), Qt::AlignLeft | Qt::AlignVCenter, t.author);
        x += t.authorWidth + 12;
    }
    // The count is left out when fewer than 40 px remain, of which the icon takes 18. With the
    // author width of 147.6 worked out in texts(), x is 16 + 18 + 147.6 + 12 = 193.6, and 233.6 is
    // below the limit of 280, so the count is drawn.
    if (x + 40 < limit) {
        shopPaintIcon(p, QStringLiteral("download"), QRectF(x, rowY + 7, 14, 14), muted);
        x += 18;
        p.setPen(muted);
        p.drawText(QRectF(x, rowY, limit - x, 28), Qt::AlignLeft | Qt::AlignVCenter, t.downloads);
    }

    const QFont actionFont = shopFont(12, 600);
    p.setFont(actionFont);
    if (_installed) {
        const QColor rose = DesktopLayoutTokens::roseColor(c);
        QColor fill = rose;
        fill.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(action, 14, 14);
        shopPaintIcon(p, QStringLiteral("trash-2"), QRectF(action.left() + 12, action.top() + 7, 14, 14), rose);
        p.setPen(rose);
        p.drawText(QRectF(action).adjusted(30, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("卸载"));
    } else if (_downloading) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::neutralSurfaceSoftColor(c));
        p.drawRoundedRect(action, 6, 6);
        QRectF filled = action;
        // Clamping keeps the filled part inside the button even when the reported progress lies
        // outside 0 to 1.
        filled.setWidth(action.width() * std::clamp(_progress, 0.0, 1.0));
        p.setBrush(DesktopLayoutTokens::primarySoft(c, 0.5));
        p.drawRoundedRect(filled, 6, 6);
        p.setPen(text);
        // The conversion to int cuts the fraction off, so 0.456 shows as 45% and 100% does not
        // appear before the progress reaches 1.
        p.drawText(action, Qt::AlignCenter, QString::number(int(_progress * 100)) + u'%');
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(primary);
        p.drawRoundedRect(action, 8, 8);
        const QColor on = DesktopLayoutTokens::onPrimaryColor(c);
        shopPaintIcon(p, QStringLiteral("download"), QRectF(action.left() + 12, action.top() + 8, 14, 14), on);
        p.setPen(on);
        p.drawText(QRectF(action).adjusted(30, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("下载安装"));
    }
}

void SkillShopCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press inside the action area ends here even if it does nothing, as during a download, so
    // it does not open the details as well. The handlers run on the press and not on the release.
    if (actionRect().contains(event->position().toPoint())) {
        if (_installed && onUninstall)
            onUninstall();
        else if (!_installed && !_downloading && onInstall)
            onInstall();
        return;
    }
    if (onOpen)
        onOpen();
}

void SkillShopCard::enterEvent(QEnterEvent *) {
    _hovered = true;
    update();
}

void SkillShopCard::leaveEvent(QEvent *) {
    _hovered = false;
    update();
}

// ---- body

SkillShopBody::SkillShopBody(SkillShopController *controller, QWidget *parent) : QWidget(parent), _controller(controller) {
    QPointer<SkillShopController> c(controller);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Search bar.
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 16, 20, 8);
    row->setSpacing(8);
    DesktopFieldDecorationOptions fieldOptions;
    fieldOptions.hintText = QStringLiteral("搜索技能...");
    fieldOptions.prefixIcon = QStringLiteral("search");
    const DesktopInputDecoration decoration = DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), fieldOptions);
    _field = new DesktopTextField(decoration);
    _field->setObjectName(QStringLiteral("SkillShopSearchField"));
    _field->setFixedHeight(40);
    // The text is set before the signals are connected, so restoring the stored search text when
    // the body is built does not start a new search.
    _field->setText(controller->searchFieldText());
    // The clear button is a child of the field and sits in no layout. sync() and resizeEvent()
    // have to position it by hand.
    _clear = new DesktopButton({.icon = QStringLiteral("x"), .tooltip = QString(), .style = shopIconButton,
                                .onPressed = [c] {
                                    if (c)
                                        fireAndForget(c->clearSearch());
                                },
                                .iconSize = 14},
                               _field);
    _clear->setObjectName(QStringLiteral("SkillShopClearButton"));
    connect(_field, &DesktopTextField::textChanged, this, [c, this](const QString &text) {
        _clear->setVisible(!text.isEmpty());
        // The comparison tells typing from sync(), which writes the controller's own text into the
        // field and so arrives here with equal texts. Without it, such an update would be taken
        // for a new keyword. The field text is stored before the keyword is passed on, so that a
        // sync() running in between finds the field already up to date.
        if (c && c->searchFieldText() != text) {
            c->setSearchFieldText(text);
            c->setSearchKeyword(text);
        }
    });
    connect(_field, &DesktopTextField::submitted, this, [c] {
        if (c)
            fireAndForget(c->search());
    });
    row->addWidget(_field, 1);
    auto *search = new DesktopButton({.icon = QStringLiteral("search"), .label = QStringLiteral("搜索"),
                                      .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); },
                                      .onPressed = [c] {
                                          if (c)
                                              fireAndForget(c->search());
                                      },
                                      .iconSize = 16});
    search->setObjectName(QStringLiteral("SkillShopSearchButton"));
    row->addWidget(search);
    auto *refresh = new DesktopButton({.icon = QStringLiteral("refresh-cw"), .tooltip = QStringLiteral("刷新"), .style = shopIconButton,
                                       .onPressed = [c] {
                                           if (!c)
                                               return;
                                           // Refreshing stays in the current mode: with a keyword
                                           // the search is repeated, otherwise the plain list is
                                           // loaded again with its page reset.
                                           if (!c->keyword().isEmpty())
                                               fireAndForget(c->search());
                                           else
                                               fireAndForget(c->loadSkills(true));
                                       },
                                       .iconSize = 16});
    refresh->setObjectName(QStringLiteral("SkillShopRefreshButton"));
    row->addWidget(refresh);
    column->addWidget(bar);

    // Content.
    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area must not resize the grid, because placeCards() sets its width and height
    // itself from the number of rows.
    _scroll->setWidgetResizable(false);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    _grid = new QWidget;
    _grid->setAutoFillBackground(false);
    _scroll->setWidget(_grid);
    stack->addWidget(_scroll, 1);
    _spinner = shopText(QStringLiteral("加载中..."), 13, 400, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); });
    static_cast<DesktopText *>(_spinner)->setAlignment(Qt::AlignCenter);
    stack->addWidget(_spinner, 1);
    _empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->addStretch(1);
    auto *icon = new LucideIcon(QStringLiteral("package"), 40, DesktopLayoutTokens::neutralMutedColor(currentDesktopTheme()));
    emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    _emptyText = shopText(QString(), 14, 400, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); });
    _emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyText);
    emptyColumn->addStretch(1);
    stack->addWidget(_empty, 1);
    column->addWidget(content, 1);

    // Pagination.
    auto *pager = new QWidget;
    auto *pagerRow = new QHBoxLayout(pager);
    pagerRow->setContentsMargins(20, 8, 20, 12);
    pagerRow->setSpacing(8);
    auto muted = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); };
    _total = shopText(QString(), 12, 400, muted);
    pagerRow->addWidget(_total);
    // Both page buttons start without a handler. sync() gives them one while there is a page in
    // their direction and takes it away again at the ends.
    _previous = new DesktopButton({.icon = QStringLiteral("arrow-left"), .tooltip = QString(), .style = shopIconButton,
                                   .onPressed = {}, .iconSize = 16});
    _previous->setObjectName(QStringLiteral("SkillShopPreviousButton"));
    pagerRow->addWidget(_previous);
    _page = shopText(QString(), 13, 600, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
    pagerRow->addWidget(_page);
    _next = new DesktopButton({.icon = QStringLiteral("chevron-right"), .tooltip = QString(), .style = shopIconButton,
                               .onPressed = {}, .iconSize = 16});
    _next->setObjectName(QStringLiteral("SkillShopNextButton"));
    pagerRow->addWidget(_next);
    pagerRow->addStretch(1);
    pagerRow->addWidget(shopText(QStringLiteral("每页 ") + QString::number(controller->pageSize()) + QStringLiteral(" 条"), 12, 400, muted));
    column->addWidget(pager);
    // Has to stay last, since sync() touches the widgets created above. It also fills in the
    // texts, visibility and cards for the state the controller already has.
    sync();
}

// Brings the widgets in line with the controller and can be repeated at any time, as nothing here
// depends on what changed. It uses the controller without a null check, so the controller must
// still be alive. The callbacks set here test their guarded pointer instead, because they may run
// much later.
void SkillShopBody::sync() {
    SkillShopController *c = _controller;
    QPointer<SkillShopController> guarded(c);
    // The field is written only when its text differs, because setting it moves the cursor to the
    // end and would disturb someone who is typing.
    if (_field->text() != c->searchFieldText())
        _field->setText(c->searchFieldText());
    _clear->setVisible(!_field->text().isEmpty());
    const QRect field = _field->fieldRect();
    // A 24 by 24 button centred on the field's height, its left edge 30 from the field's right
    // edge, which leaves a margin of about 6.
    _clear->setGeometry(field.right() - 30, field.center().y() - 12, 24, 24);

    const QList<SkillShopItem> &items = c->items();
    // Exactly one of spinner, grid and empty notice is shown. With cards on screen a reload leaves
    // them visible, so the spinner appears only when there is nothing to show yet.
    const bool spinner = c->loading() && items.isEmpty();
    _spinner->setVisible(spinner);
    _scroll->setVisible(!spinner && !items.isEmpty());
    _empty->setVisible(!spinner && items.isEmpty());
    _emptyText->setText(c->keyword().isEmpty() ? QStringLiteral("暂无技能") : QStringLiteral("未找到匹配的技能"));

    // Cards are reused by position: surplus ones are deleted from the end and missing ones
    // appended, so a page of the same length creates no widgets. Card i may therefore stand for
    // another skill after a page change, which is why its data and all three handlers are set
    // again below.
    while (_cards.size() > items.size())
        delete _cards.takeLast();
    while (_cards.size() < items.size()) {
        auto *card = new SkillShopCard(_grid);
        card->setObjectName(QStringLiteral("SkillShopCard"));
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        card->show();
        _cards.append(card);
    }
    for (int i = 0; i < items.size(); ++i) {
        // The item is copied because the handlers keep it by value, and the controller's list may
        // have been replaced by the time one of them runs.
        const SkillShopItem item = items[i];
        SkillShopCard *card = _cards[i];
        card->setItem(item, c->showsInstalled(item), c->isDownloading(item.id), c->getDownloadProgress(item.id));
        // A later sync() can delete this card, so the handlers that use it as the context of a
        // dialog hold a guarded pointer and do nothing once it is gone.
        QPointer<SkillShopCard> self(card);
        card->onInstall = [guarded, item] {
            if (guarded)
                fireAndForget(guarded->downloadSkill(item));
        };
        // Uninstalling goes through the confirmation dialog first, while installing starts
        // directly.
        card->onUninstall = [guarded, item, self] {
            if (guarded && self)
                fireAndForget(SkillShopDialogs::confirmUninstall(self, guarded, item));
        };
        card->onOpen = [guarded, item, self] {
            if (guarded && self)
                fireAndForget(SkillShopDialogs::showDetail(self, guarded, item));
        };
    }
    placeCards();

    _total->setText(QStringLiteral("共 ") + QString::number(c->totalPages()) + QStringLiteral(" 页"));
    _page->setText(QString::number(c->currentPage()));
    // Page numbers start at 1, so there is a previous page from page 2 on and a next page below
    // the total. On page 1 of 1 neither button has a handler.
    _previous->setOnPressed(c->currentPage() >= 2 ? std::function<void()>([guarded] {
        if (guarded)
            fireAndForget(guarded->loadPreviousPage());
    })
                                                  : std::function<void()>());
    _next->setOnPressed(c->currentPage() < c->totalPages() ? std::function<void()>([guarded] {
        if (guarded)
            fireAndForget(guarded->loadNextPage());
    })
                                                           : std::function<void()>());
}

// Lays the cards out in equal columns and sizes the grid to match. It must run after the number of
// cards or the viewport width changes, which sync() and resizeEvent() take care of.
void SkillShopBody::placeCards() {
    // The viewport's width is used and not the scroll area's, because it leaves out the space a
    // vertical scroll bar takes. The lower bounds here and below keep the divisions valid while
    // the widget has no size yet.
    const int width = std::max(0, _scroll->viewport()->width());
    const int inner = std::max(1, width - 2 * kShopOuter);
    // Rounding up adds a column before a card would grow wider than kMaxWidth. If kMaxWidth were
    // 384, an inner width of 960 would give ceil(976 / 400) = 3 columns, with cells of (960 - 32)
    // / 3 = 309.
    const int columns = std::max(1, int(std::ceil(double(inner + kShopGap) / double(SkillShopCard::kMaxWidth + kShopGap))));
    const int cell = std::max(1, (inner - kShopGap * (columns - 1)) / columns);
    // Integer division rounded up: 7 cards in 3 columns make (7 + 2) / 3 = 3 rows.
    const int rows = (int(_cards.size()) + columns - 1) / columns;
    for (int i = 0; i < _cards.size(); ++i) {
        const int col = i % columns;
        const int row = i / columns;
        _cards[i]->setGeometry(kShopOuter + col * (cell + kShopGap), kShopOuter + row * (SkillShopCard::kHeight + kShopGap), cell,
                               SkillShopCard::kHeight);
    }
    // An empty grid needs its own case, because the formula would give 2 * 20 - 16 = 24 px for
    // zero rows. Two rows give 40 + 2 * kHeight + 16.
    _grid->resize(width, rows == 0 ? 0 : 2 * kShopOuter + rows * SkillShopCard::kHeight + (rows - 1) * kShopGap);
}

void SkillShopBody::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeCards();
    const QRect field = _field->fieldRect();
    _clear->setGeometry(field.right() - 30, field.center().y() - 12, 24, 24);
}

// ---- page and dialog

SkillShopPage::SkillShopPage(SkillShopController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // A toast handler that was set before the page was created is kept. The page's own handler
    // guards the page, since the controller's work may end after it is gone.
    if (!controller->onToast) {
        QPointer<SkillShopPage> self(this);
        controller->onToast = [self](const QString &text) {
            if (self)
                shopToast(self, text);
        };
    }
}

// The frame is built on the first call and later calls only sync the body. Rebuilding would lose
// the search field's focus and the scroll position.
void SkillShopPage::build() {
    auto *c = static_cast<SkillShopController *>(controller());
    if (_body) {
        _body->sync();
        return;
    }
    QPointer<SkillShopPage> self(this);
    auto *crumbs = new QWidget;
    auto *row = new QHBoxLayout(crumbs);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    DesktopTextStyle module;
    module.size = 13;
    row->addWidget(new BreadcrumbNavigationButton(QStringLiteral("AI团队"), [self] {
        if (self)
            NavigationHelper::navigateToAiEmployee(self);
    }, module));
    row->addWidget(shopText(QStringLiteral(" / "), 13, 400, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }));
    auto *current = shopText(QStringLiteral("技能商店"), 13, 600, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
    current->setObjectName(QStringLiteral("SkillShopCrumb"));
    row->addWidget(new WindowDragToMoveArea(current), 1);

    ZorvAppBar::Settings bar;
    bar.breadcrumb = crumbs;
    bar.actions = makeDocTitleBarActions(this, 17, 6).widgets;
    _body = new SkillShopBody(c);
    DesktopPageWrapper::Settings frame;
    frame.appBar = new ZorvAppBar(bar);
    frame.body = _body;
    frame.breadcrumbTitles = {QStringLiteral("AI团队"), QStringLiteral("技能商店")};
    layout()->addWidget(new DesktopPageWrapper(frame, this));
}

// Sets no toast handler, unlike the page. SkillShopDialog::show() does that for the controller it
// creates, so other code that opens this view has to set one itself.
SkillShopDialog::SkillShopDialog(SkillShopController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
}

// Follows the page's pattern of one build and then syncs, with a title row and close button in
// place of the app bar. The header has a fixed height, so the body gets the rest of the dialog.
void SkillShopDialog::build() {
    auto *c = static_cast<SkillShopController *>(controller());
    if (_body) {
        _body->sync();
        return;
    }
    QPointer<SkillShopDialog> self(this);
    auto *header = new QWidget;
    header->setFixedHeight(56);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 12, 0);
    auto *title = shopText(QStringLiteral("技能商店"), 16, 600, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); });
    title->setObjectName(QStringLiteral("SkillShopDialogTitle"));
    row->addWidget(title, 1, Qt::AlignVCenter);
    auto *close = new DesktopButton({.icon = QStringLiteral("x"), .tooltip = QStringLiteral("关闭"), .style = shopIconButton,
                                     .onPressed = [self] {
                                         if (self)
                                             closeDesktopDialog(self);
                                     },
                                     .iconSize = 18});
    close->setObjectName(QStringLiteral("SkillShopDialogClose"));
    row->addWidget(close);
    layout()->addWidget(header);
    _body = new SkillShopBody(c);
    layout()->addWidget(_body);
}

void SkillShopDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

namespace {

// The dialog's card: the dialog host places a card by its size hint, narrowed to the window.
class SkillShopDialogCard : public QWidget {
public:
    // The size given is both the preferred size and the upper limit. The minimum of 0 leaves the
    // host free to make the card smaller in a small window.
    explicit SkillShopDialogCard(QSize size) : _size(size) {
        setMaximumSize(size);
        setMinimumSize(0, 0);
    }
    QSize sizeHint() const override { return _size; }
    // Its height is the hint's, not that of its texts at the width.
    bool hasHeightForWidth() const override { return false; }

private:
    QSize _size;
};

} // namespace

QCoro::Task<> SkillShopDialog::show(QWidget *context) {
    QWidget *window = context ? context->window() : nullptr;
    const QSize size = window ? window->size() : QSize(1200, 800);
    // The dialog keeps clear of the window's edges within fixed bounds. A 1200 by 800 window gives
    // 1136 by 704, cut to 980 by 680, and a 900 by 600 window gives 836 by 504. In very small
    // windows the lower bounds of 360 and 420 win. Without a context, 1200 by 800 is assumed.
    const int width = std::clamp(size.width() - 64, 360, 980);
    const int height = std::clamp(size.height() - 96, 420, 680);
    QPointer<QWidget> anchor(context);
    std::function<QWidget *()> builder = [width, height, anchor]() -> QWidget * {
        // A dialog gets a controller of its own, so its search, page and progress are separate
        // from those of the page. The view's constructor needs the controller, so it is created
        // first and given to the view as its child afterwards, which makes it end with the dialog.
        auto *controller = new SkillShopController;
        auto *card = new SkillShopDialogCard(QSize(width, height));
        auto *box = new QVBoxLayout(card);
        box->setContentsMargins(0, 0, 0, 0);
        auto *view = new SkillShopDialog(controller, card);
        controller->setParent(view);
        QPointer<SkillShopDialog> guard(view);
        controller->onToast = [guard](const QString &text) {
            if (guard)
                shopToast(guard, text);
        };
        box->addWidget(view);
        return card;
    };
    co_await showDesktopDialog(context, builder);
}

// ---- detail and confirmation

QString SkillShopDialogs::statusLabel(const QString &status) {
    // A status that is not listed is returned as it came, so it still shows in the details. Keep
    // the values here in step with shopStatusColor(), which tests the same names.
    if (status == u"published")
        return QStringLiteral("已发布");
    if (status == u"draft")
        return QStringLiteral("草稿");
    if (status == u"archived")
        return QStringLiteral("已归档");
    return status;
}

// Builds the scrolling part of the detail dialog as a snapshot: nothing in it updates when the
// controller changes later. The controller must not be null, as the attachment rows ask it for
// paths at once. The result has no parent yet, so the caller has to give it one.
QWidget *SkillShopDialogs::detailContent(SkillShopController *controller, const SkillShopItem &item) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto text = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); };
    auto muted = [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); };
    // Wraps a widget with a heading and appends it to the column, so the order of the calls below
    // is the order on screen. Sections without data are not created at all, which avoids empty
    // headings.
    auto section = [&](const QString &title, QWidget *body) {
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(6);
        v->addWidget(shopText(title, 13, 600, text));
        v->addWidget(body);
        column->addWidget(box);
    };
    if (item.status && !item.status->isEmpty()) {
        const QString status = *item.status;
        // The colour is looked up with the raw status, because the label is already translated and
        // would match none of the known names.
        auto *chip = shopText(statusLabel(status), 12, 600, [status](const DesktopTheme &t) { return shopStatusColor(t, status); });
        chip->setObjectName(QStringLiteral("SkillShopStatusChip"));
        section(QStringLiteral("状态"), chip);
    }
    if (item.description && !item.description->isEmpty()) {
        auto *d = shopText(*item.description, 13, 400, muted);
        d->setMaxLines(0);
        section(QStringLiteral("描述"), d);
    }
    if (item.prompt && !item.prompt->isEmpty()) {
        auto *prompt = new DesktopText(*item.prompt, [](const DesktopTheme &t) {
            DesktopTextStyle s = shopTextStyle(12, 400, DesktopLayoutTokens::neutralTextColor(t));
            return s;
        });
        prompt->setFont(richtext::fixedPitchFont());
        prompt->setMaxLines(0);
        section(QStringLiteral("提示词"), prompt);
    }
    if (!item.attachments.isEmpty()) {
        auto *list = new QWidget;
        auto *v = new QVBoxLayout(list);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        QPointer<SkillShopController> guarded(controller);
        for (const SkillShopAttachment &a : item.attachments) {
            auto *rowWidget = new QWidget;
            auto *r = new QVBoxLayout(rowWidget);
            r->setContentsMargins(0, 0, 0, 0);
            r->setSpacing(2);
            auto *top = new QHBoxLayout;
            top->addWidget(new LucideIcon(QStringLiteral("archive"), 16));
            auto *name = shopText(a.fileName, 13, 500, text);
            // With the Ignored policy a long file name does not widen the dialog. The label takes
            // the width that the icon and the button leave over. The information values further
            // down use the same policy.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            top->addWidget(name, 1);
            auto *open = new DesktopButton({.icon = QStringLiteral("folder-open"), .tooltip = QStringLiteral("在文件夹中显示"),
                                            .style = shopIconButton,
                                            .onPressed = [guarded, a] {
                                                if (guarded)
                                                    fireAndForget(guarded->openAttachmentFile(a));
                                            },
                                            .iconSize = 16});
            top->addWidget(open);
            r->addLayout(top);
            const QString savePath = controller->getAttachmentSavePath(a);
            QString under;
            // A saved attachment shows its path. Otherwise the line has the size, if known, and
            // the download count: 1024 bytes and 3 downloads give "1.0 KB  ·  下载 3", and without a
            // size just the count remains.
            if (controller->isAttachmentDownloaded(a.id, savePath)) {
                under = savePath;
            } else {
                if (a.fileSize)
                    under = SkillShopController::formatFileSize(*a.fileSize) + QStringLiteral("  ·  ");
                under += QStringLiteral("下载 ") + QString::number(a.downloadCount);
            }
            auto *info = shopText(under, 12, 400, muted);
            r->addWidget(info);
            v->addWidget(rowWidget);
        }
        section(QStringLiteral("附件 (") + QString::number(item.attachments.size()) + u')', list);
    }
    auto *info = new QWidget;
    auto *grid = new QVBoxLayout(info);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    auto infoRow = [&](const QString &label, const QString &value) {
        auto *r = new QHBoxLayout;
        auto *l = shopText(label, 12, 400, muted);
        // The fixed label width makes the values start at the same place, since the rows are
        // separate layouts that do not align with one another.
        l->setFixedWidth(72);
        r->addWidget(l);
        auto *v = shopText(value, 12, 400, text);
        v->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        r->addWidget(v, 1);
        grid->addLayout(r);
    };
    infoRow(QStringLiteral("下载量"), SkillShopController::formatCount(item.downloadCount()));
    if (item.repoUrl && !item.repoUrl->isEmpty())
        infoRow(QStringLiteral("开源地址"), *item.repoUrl);
    if (item.createdAt)
        infoRow(QStringLiteral("发布时间"), formatSkillShopTime(*item.createdAt));
    if (item.updatedAt)
        infoRow(QStringLiteral("更新时间"), formatSkillShopTime(*item.updatedAt));
    section(QStringLiteral("信息"), info);
    // Takes up the spare height, so a skill with little information has its sections at the top
    // and not spread over the dialog.
    column->addStretch(1);
    return content;
}

// The item and the guarded pointer are taken by value because the coroutine continues after its
// caller has returned, when the card or list they came from may be gone.
QCoro::Task<> SkillShopDialogs::showDetail(QWidget *context, QPointer<SkillShopController> controller, SkillShopItem item) {
    if (!controller)
        co_return;
    // Read once, before the dialog opens. The button's icon, label and style and the action after
    // closing all use this value, so what happens is what the button said, even if the skill's
    // state changes while the dialog is open.
    const bool installed = controller->showsInstalled(item);
    std::function<QWidget *()> builder = [controller, item, installed]() -> QWidget * {
        auto *title = new QWidget;
        auto *row = new QHBoxLayout(title);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new LucideIcon(QStringLiteral("package"), 22, DesktopLayoutTokens::primaryColor(currentDesktopTheme())));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(shopText(item.name, 15, 600, [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralTextColor(t); }));
        if (item.author && !item.author->isEmpty())
            names->addWidget(shopText(QStringLiteral("作者: ") + *item.author, 12, 400,
                                      [](const DesktopTheme &t) { return DesktopLayoutTokens::neutralMutedColor(t); }));
        row->addLayout(names, 1);
        DesktopDialogFrameSettings s;
        s.titleView = title;
        s.content = detailContent(controller, item);
        s.width = 520;
        s.maxHeight = 520;
        s.scrollable = true;
        // Both buttons are created without a handler, because they are part of the settings the
        // frame is built from and their handlers need that frame. They are connected once it
        // exists.
        auto *close = new DesktopButton({.label = QStringLiteral("关闭"),
                                         .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::secondaryButtonStyle(t); }});
        auto *act = new DesktopButton({.icon = installed ? QStringLiteral("trash-2") : QStringLiteral("download"),
                                       .label = installed ? QStringLiteral("卸载") : QStringLiteral("下载安装"),
                                       .style = [installed](const DesktopTheme &t) {
                                           return installed ? DesktopLayoutTokens::dangerButtonStyle(t)
                                                            : DesktopLayoutTokens::primaryButtonStyle(t);
                                       }});
        act->setObjectName(QStringLiteral("SkillShopDetailAction"));
        s.actions = {close, act};
        auto *frame = new DesktopDialogFrame(s);
        QPointer<DesktopDialogFrame> guard(frame);
        close->setOnPressed([guard] {
            if (guard)
                closeDesktopDialog(guard);
        });
        // Closes the dialog with true as its result. The close button passes no value, and an
        // empty QVariant converts to false, so it counts as no action.
        act->setOnPressed([guard] {
            if (guard)
                closeDesktopDialog(guard, QVariant(true));
        });
        return frame;
    };
    const QVariant chosen = co_await showDesktopDialog(context, builder);
    // The controller is tested again because it may have been destroyed while the dialog was open.
    if (!chosen.toBool() || !controller)
        co_return;
    // Uninstalling asks a second time in its own dialog, as it also removes the skill's files.
    // Installing starts straight away.
    if (installed)
        co_await confirmUninstall(context, controller, item);
    else
        co_await controller->downloadSkill(item);
}

// Reached from a card's uninstall button and from the detail dialog, so both ask the same
// question. The item is a copy, which keeps the name shown and the skill removed the same even if
// the list changes meanwhile.
QCoro::Task<> SkillShopDialogs::confirmUninstall(QWidget *context, QPointer<SkillShopController> controller, SkillShopItem item) {
    DesktopConfirmOptions options;
    options.danger = true;
    const std::optional<bool> answer = co_await DesktopConfirmDialog::show(
        context, QStringLiteral("确认卸载"),
        QStringLiteral("确定要卸载技能「") + item.name + QStringLiteral("」吗？\n将从本地技能管理系统中移除该技能及其文件。"),
        QStringLiteral("卸载"), options);
    // A dialog that ends without an answer gives an empty optional, which counts as no. The
    // controller is checked after the wait for the same reason as in showDetail().
    if (answer.value_or(false) && controller)
        co_await controller->uninstallSkill(item);
}

// Must run before anything navigates to this path, since it is what supplies the path's builder. A
// new page and controller are made whenever the builder runs, so search text and page number do
// not carry over from an earlier visit.
void installSkillShopRoute() {
    Routes::setBuilder(QStringLiteral("/ai/skill-shop"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new SkillShopController;
        auto *page = new SkillShopPage(controller);
        // Makes the controller a child of its page, so both are destroyed together. No toast
        // handler is needed here because the page's constructor has already set one.
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
