/*
 * Shows an alert as a card centred in its widget, with an optional title, optional content and a
 * bar of actions that wraps onto more lines. The constructor stacks these parts in the card's
 * column, while the outer widget places the card itself through placeCard on each resize and show.
 * The bar reports a height for its width, which reaches placeCard through the column's layout, so
 * a narrow card grows taller. The first show also moves the focus into the dialog.
 */
#include "zorv_ui/custom_alert_dialog.h"

#include "zorv_ui/app_color.h"
#include "zorv_ui/text_scale.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zorv::ui {
namespace {
// The surface tint over the dialog's background at its elevation of 6.
constexpr double kDialogTintOpacity = 0.11;

// Font and text colours are set on the wrapping box, so the child takes them over unless it sets
// its own. The layout makes the box the child's parent; the box itself has no parent until the
// caller adds it to a layout.
QWidget *dialogSection(QWidget *child, const QFont &font, const QColor &text, const QMargins &inset) {
    auto *box = new QWidget;
    box->setFont(font);
    QPalette palette = box->palette();
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    box->setPalette(palette);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(inset);
    layout->setSpacing(0);
    layout->addWidget(child);
    return box;
}

// The size a layout would give a widget: its hint within its minimum and maximum.
QSize dialogActionSize(const QWidget *w) { return w->sizeHint().expandedTo(w->minimumSize()).boundedTo(w->maximumSize()); }

QColor dialogBackground() {
    const QColor base = appColor().theme().dark ? QColor(0xFF1C1B1F) : QColor(0xFFFFFBFE);
    const QColor tint = appColor().primary();
    // Moves a channel 11 percent of the way to the primary colour: 255 against a tint of 0 gives
    // 226.95, rounded to 227.
    auto mix = [](int a, int b) { return int(std::lround(a + (b - a) * kDialogTintOpacity)); };
    return QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()), mix(base.blue(), tint.blue()));
}
} // namespace

// The actions: in one row aligned to the end with 8 between them; when they do not fit,
// further lines, each aligned to the end.
class CustomAlertDialog::ActionsBar : public QWidget {
public:
    explicit ActionsBar(QList<QWidget *> actions, QWidget *parent = nullptr) : QWidget(parent), _actions(actions) {
        for (QWidget *a : _actions)
            a->setParent(this);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        int width = 0, height = 0;
        for (QWidget *a : _actions) {
            const QSize s = dialogActionSize(a);
            width += s.width() + (width > 0 ? actionSpacing : 0);
            height = std::max(height, s.height());
        }
        return {width, height};
    }
    // The narrowest bar is as wide as its widest action; the height is what the wrapped lines then
    // need.
    QSize minimumSizeHint() const override {
        int width = 0;
        for (QWidget *a : _actions)
            width = std::max(width, dialogActionSize(a).width());
        return {width, heightForWidth(width)};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutLines(width, false); }

protected:
    void resizeEvent(QResizeEvent *) override { layoutLines(width(), true); }

private:
    // Measures and places with the same code, so the height reported to the layout matches the
    // lines laid out. At width 200, actions 80, 100 and 60 wide with gaps of 8 give a first line
    // of 188 starting at x 12 and a second of 60 starting at x 140.
    int layoutLines(int width, bool place) const {
        // Lines from the first action on; each line right-aligned.
        QList<QList<QWidget *>> lines;
        int used = 0;
        for (QWidget *a : _actions) {
            const int w = dialogActionSize(a).width();
            // The test on used keeps an action wider than the bar from leaving an empty line
            // before it.
            if (lines.isEmpty() || (used > 0 && used + actionSpacing + w > width)) {
                lines.append(QList<QWidget *>());
                used = 0;
            }
            used += (used > 0 ? actionSpacing : 0) + w;
            lines.last().append(a);
        }
        int y = 0;
        for (const auto &line : lines) {
            int lineWidth = 0, lineHeight = 0;
            for (QWidget *a : line) {
                lineWidth += dialogActionSize(a).width() + (lineWidth > 0 ? actionSpacing : 0);
                lineHeight = std::max(lineHeight, dialogActionSize(a).height());
            }
            int x = width - lineWidth;
            for (QWidget *a : line) {
                const QSize s = dialogActionSize(a);
                if (place)
                    a->setGeometry(x, y + (lineHeight - s.height()) / 2, s.width(), s.height());
                x += s.width() + actionSpacing;
            }
            // The gap goes between lines, not under the last one.
            y += lineHeight + (&line == &lines.last() ? 0 : actionSpacing);
        }
        return y;
    }
    QList<QWidget *> _actions;
};

// The card: its background and rounded corners.
class CustomAlertDialog::Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        p.fillPath(path, dialogBackground());
    }
};

CustomAlertDialog::CustomAlertDialog(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)) {
    _card = new Card(this);
    _card->setObjectName(QStringLiteral("dialogCard"));
    // Announced as an alert dialog to assistive technology.
    _card->setAccessibleName(tr("Alert"));
    const double s = insetScale(_settings.textScaleFactor);
    const int side = int(std::lround(24 * s));
    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor text = appColor().textColor();
    if (_settings.title) {
        _titleBox = dialogSection(_settings.title, titleFont(), text, QMargins(side, side, side, 0));
        column->addWidget(_titleBox);
    }
    if (_settings.content) {
        _contentBox = dialogSection(_settings.content, contentFont(), text, QMargins(side, 16, side, 24));
        column->addWidget(_contentBox, 1); // may shrink when space is short
    }
    _actionsBar = new ActionsBar(_settings.actions);
    auto *actionsBox = new QWidget;
    auto *actionsLayout = new QVBoxLayout(actionsBox);
    actionsLayout->setContentsMargins(24, 0, 24, 24);
    actionsLayout->addWidget(_actionsBar);
    if (!_settings.actions.isEmpty())
        column->addWidget(actionsBox);
    else
        actionsBox->deleteLater();
}

// Insets shrink as text grows from scale 1 to 2: the constructor's 24 stays 24 at 1, becomes 16 at
// 1.5 and 8 at 2. A scale outside that range counts as the nearer end.
double CustomAlertDialog::insetScale(double t) { return 1.0 - (2.0 / 3.0) * (std::min(std::max(t, 1.0), 2.0) - 1.0); }

QFont CustomAlertDialog::titleFont() {
    QFont font = QApplication::font();
    font.setPixelSize(scaledTextPixels(24));
    font.setWeight(QFont::Normal);
    return font;
}

QFont CustomAlertDialog::contentFont() {
    QFont font = QApplication::font();
    font.setPixelSize(scaledTextPixels(14));
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.25);
    return font;
}

QWidget *CustomAlertDialog::card() const { return _card; }
QWidget *CustomAlertDialog::actionsBar() const { return _actionsBar; }

QRect CustomAlertDialog::cardRect() const { return _card->geometry(); }

// Adds back the outer inset that placeCard takes off, so at this size the card gets its full
// width.
QSize CustomAlertDialog::sizeHint() const {
    const QSize card = _card->sizeHint();
    return QSize(std::max(card.width(), minWidth), card.height()).grownBy(outerInset);
}

void CustomAlertDialog::placeCard() {
    const QRect area = rect().marginsRemoved(outerInset);
    // Inside the insets no room is left, and a negative size must not reach the card.
    if (area.width() <= 0 || area.height() <= 0) {
        _card->setGeometry(QRect(area.topLeft(), QSize(0, 0)));
        return;
    }
    // As wide as its widest part, at least 280 unless the area is narrower.
    const int natural = _card->sizeHint().width();
    // Taking the smaller of minWidth and the area's width keeps the lower bound from passing the
    // upper one, which std::clamp requires.
    const int width = std::clamp(natural, std::min(minWidth, area.width()), area.width());
    QLayout *layout = _card->layout();
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : _card->sizeHint().height();
    // The card gets at least the layout's minimum height, but the area's height wins where that is
    // smaller.
    const int height = std::min(std::max(wanted, layout->totalMinimumSize().height()), area.height());
    const QRect r(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
    _card->setGeometry(r);
}

void CustomAlertDialog::resizeEvent(QResizeEvent *) { placeCard(); }

void CustomAlertDialog::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    placeCard();
    // A dialog that is hidden and shown again does not pull the focus back to its first widget.
    if (_focusedOnce)
        return;
    _focusedOnce = true;
    // Runs once the show event is through, and is dropped if the dialog is destroyed first, since
    // the dialog is the timer's context. The content is searched before the actions, so a field in
    // it wins over a button; the title is not searched.
    QTimer::singleShot(0, this, [this] {
        for (QWidget *root : {_contentBox, static_cast<QWidget *>(_actionsBar)}) {
            if (!root)
                continue;
            for (QWidget *w : root->findChildren<QWidget *>()) {
                if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
                    w->setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
        }
    });
}

} // namespace zorv::ui
