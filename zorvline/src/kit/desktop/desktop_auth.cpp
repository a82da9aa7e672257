/*
 * Lays out the parts of an authentication page: a scrolling frame with a centred card, a header,
 * field labels, info boxes, a busy ring and two kinds of button. Constructors build the layouts
 * from their settings, while colours come from functions of the theme or are read in paintEvent,
 * so the painted widgets here need only a repaint when the theme changes. The primary button alone
 * keeps its settings, because apply switches it between its press callback and the busy ring.
 */
#include "kit/desktop/desktop_auth.h"
#include "moc_desktop_auth.cpp"

#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_shadow.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_tile.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {
namespace {

// The card of the page frame.
class AuthCard : public QWidget {
public:
    // Padding and maximum width are rounded to whole pixels, as layouts work in integers. A null
    // child leaves an empty card.
    AuthCard(QWidget *child, double padding, double maxWidth) {
        auto *box = new QVBoxLayout(this);
        const int pad = int(std::lround(padding));
        box->setContentsMargins(pad, pad, pad, pad);
        if (child)
            box->addWidget(child);
        setMaximumWidth(int(std::lround(maxWidth)));
        // Horizontally the card asks for width up to the maximum set above. Vertically, Maximum
        // stops it from growing past its size hint, so that spare height goes to the stretches
        // around it.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
        // The shadow is passed as a function that reads the theme on each call, so no colour is
        // fixed at construction.
        DesktopShadowCaster::attach(this, DesktopAuthPageFrame::radius, [] {
            const DesktopTheme &c = currentDesktopTheme();
            return QList<BoxShadow>{
                BoxShadow{QColor(0, 0, 0, c.isDark() ? 71 : 20), QPointF(0, 8), 18, 0}}; // black at 0.28 / 0.08
        });
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &c = currentDesktopTheme();
        p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(c, 0.1), 1));
        p.setBrush(DesktopLayoutTokens::neutralSurfaceRaisedColor(c));
        // A pen of width 1 is centred on its path. Moving the path in by 0.5 keeps the whole
        // border inside the widget: a card 100 wide is outlined from 0.5 to 99.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), DesktopAuthPageFrame::radius,
                          DesktopAuthPageFrame::radius);
    }
};

} // namespace

// ---- DesktopAuthPageFrame ----

DesktopAuthPageFrame::DesktopAuthPageFrame(Settings settings, QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = new QScrollArea(this);
    makeTransparentScrollArea(_scroll);
    // Makes the content at least as large as the viewport, which gives the column's stretches
    // height to share. Without it the content would keep its own size and the card would not be
    // centred.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    const int m = int(std::lround(settings.margin));
    // At least the visible height less the margins: a short card sits in the middle.
    column->setContentsMargins(m, m, m, m);
    // This stretch and the equal one below the row divide the spare height. For a card taller than
    // the view both shrink to nothing and the page scrolls.
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(0);
    _card = new AuthCard(settings.child, settings.padding, settings.maxWidth);
    row->addWidget(_card, 1);
    row->addStretch(0);
    column->addLayout(row);
    column->addStretch(1);
    column->setAlignment(row, Qt::AlignHCenter);
    // The content was created without a parent; the scroll area takes ownership of it here.
    _scroll->setWidget(content);
    outer->addWidget(_scroll);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DesktopAuthPageFrame::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), DesktopLayoutTokens::neutralBackgroundColor(currentDesktopTheme()));
}

// ---- DesktopAuthHeader ----

DesktopAuthHeader::DesktopAuthHeader(Settings settings, QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const Qt::Alignment side = settings.centered ? Qt::AlignHCenter : Qt::AlignLeft;
    // A logo wins over an icon when both are given.
    if (settings.logo) {
        auto *box = new QWidget(this);
        // The box has the same size for every logo, so the title's position doesn't depend on the
        // logo.
        box->setFixedSize(220, 44);
        auto *inner = new QHBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        inner->addWidget(settings.logo, 0, (settings.centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        _mark = box;
        column->addWidget(box, 0, side);
    } else if (!settings.icon.isEmpty()) {
        _mark = new DesktopIconTile(settings.icon, 46, 24, 8, [](const DesktopTheme &c) {
            return DesktopIconTile::Colours{DesktopLayoutTokens::neutralSurfaceSoftColor(c),
                                            DesktopLayoutTokens::primaryStrongColor(c),
                                            DesktopLayoutTokens::neutralLineColor(c, 0.1)};
        });
        column->addWidget(_mark, 0, side);
    }
    // Outside the branches above, so the gap stands above the title even with neither logo nor
    // icon.
    column->addSpacing(22);
    const Qt::Alignment text = (settings.centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
    _title = new DesktopText(settings.title, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralTextColor(c), 24.0, 800, std::nullopt, 0.0};
    }, 0);
    // The title and subtitle are added without a layout alignment and take the full width, so they
    // are centred inside their own area, unlike the mark.
    _title->setAlignment(text);
    column->addWidget(_title);
    column->addSpacing(8);
    _subtitle = new DesktopText(settings.subtitle, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralMutedColor(c), 13.0, std::nullopt, 1.45, 0.0};
    }, 0);
    _subtitle->setAlignment(text);
    column->addWidget(_subtitle);
}

// ---- DesktopAuthFieldLabel ----

DesktopAuthFieldLabel::DesktopAuthFieldLabel(const QString &text, QWidget *parent) : QWidget(parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new DesktopText(text, [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::neutralTextColor(c), 13.0, 700, std::nullopt, 0.0};
    }, 0));
}

// ---- DesktopAuthInfoBox ----

DesktopAuthInfoBox::DesktopAuthInfoBox(QWidget *child, const QString &icon, bool highlighted, QWidget *parent)
    : QWidget(parent), _highlighted(highlighted) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(0);
    if (!icon.isEmpty()) {
        auto *mark = new LucideIcon(icon, 20);
        // Captures the flag by value and reads the theme on each call, so the function needs no
        // pointer to the box.
        mark->setColorBuilder([highlighted] {
            const DesktopTheme &c = currentDesktopTheme();
            return highlighted ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralMutedColor(c);
        });
        // Aligned to the top so that the icon stays beside the first line when the child is
        // taller.
        row->addWidget(mark, 0, Qt::AlignTop);
        row->addSpacing(8);
    }
    // The stretch gives the child all the width that the icon and its gap leave.
    if (child)
        row->addWidget(child, 1);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

// Highlighting changes the border and the icon only; paintEvent fills both kinds of box with the
// same surface colour.
QColor DesktopAuthInfoBox::borderColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    return _highlighted ? colorAtAlpha(DesktopLayoutTokens::primaryColor(c), 0.24)
                        : DesktopLayoutTokens::neutralLineColor(c, 0.1);
}

void DesktopAuthInfoBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(borderColor(), 1));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceSoftColor(currentDesktopTheme()));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- DesktopBusyRing ----

DesktopBusyRing::DesktopBusyRing(double side, double strokeWidth, const QColor &color, QWidget *parent)
    : QWidget(parent), _stroke(strokeWidth), _color(color), _timer(new QTimer(this)) {
    setFixedSize(int(std::lround(side)), int(std::lround(side)));
    // One turn takes 45 ticks of 8 degrees, about 720 ms at 16 ms each. The timer is a child of
    // the ring and ends with it.
    _timer->setInterval(16);
    connect(_timer, &QTimer::timeout, this, [this] {
        _angle = (_angle + 8) % 360;
        update();
    });
    _timer->start();
}

void DesktopBusyRing::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_color, _stroke, Qt::SolidLine, Qt::RoundCap));
    // Half the stroke is taken off each side so that the line isn't cut at the edge: a ring of
    // side 18 with stroke 2 follows a circle 16 across.
    const double h = _stroke / 2;
    // drawArc counts in sixteenths of a degree and goes counter-clockwise for positive values, so
    // the negated start angle turns the ring clockwise. The arc covers 270 degrees and leaves a
    // quarter open.
    p.drawArc(QRectF(rect()).adjusted(h, h, -h, -h), -_angle * 16, 270 * 16);
}

// ---- DesktopAuthPrimaryButton ----

DesktopAuthPrimaryButton::DesktopAuthPrimaryButton(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    // Created without a press callback. The apply call at the end of the constructor sets it, so a
    // button can start out busy.
    _button = new DesktopButton({
        .icon = _settings.icon,
        .label = _settings.text,
        .style =
            [](const DesktopTheme &c) {
                // Starts from the shared primary style and changes only the text, so other changes
                // to that style show here too.
                DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(c);
                s.textStyle.size = 14;
                s.textStyle.weight = 700;
                s.textStyle.letterSpacing = 0;
                return s;
            },
        .iconSize = 20,
    });
    _button->setFixedHeight(44);
    _button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->addWidget(_button);
    apply();
}

// The press callback stays in the settings while busy, which lets apply put it back afterwards.
void DesktopAuthPrimaryButton::setBusy(bool busy) {
    _settings.busy = busy;
    apply();
}

// Sets callback and content together; a ring with a live callback would let a second press through
// while the first is still being handled.
void DesktopAuthPrimaryButton::apply() {
    if (_settings.busy) {
        // No press callback while busy: the button shows as disabled, with the ring instead of its text.
        _button->setOnPressed({});
        _button->setContent(new DesktopBusyRing(18, 2, Qt::white));
    } else {
        _button->setOnPressed(_settings.onPressed);
        _button->setContent(nullptr);
    }
}

// ---- DesktopAuthLinkButton ----

DesktopAuthLinkButton::DesktopAuthLinkButton(const QString &text, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    _button = new DesktopButton({
        .label = text,
        .style = [](const DesktopTheme &c) { return DesktopLayoutTokens::secondaryButtonStyle(c); },
        .onPressed = std::move(onPressed),
    });
    // Left alignment keeps the button at its own width. Without it the button could stretch over
    // the row, and the empty space beside the text would react to clicks.
    box->addWidget(_button, 0, Qt::AlignLeft);
}

} // namespace zorv
