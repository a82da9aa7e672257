#include "features/account/ui/account_form.h"
#include "moc_account_form.cpp"
#include "kit/theme/text_scale.h"

#include "features/account/ui/account_session.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/icons/lucide_icon.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_shared/log_util.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

// ---- AccountField

AccountField::AccountField(Settings settings, QWidget *parent)
    : DesktopTextField(DesktopInputDecoration{}, parent), _settings(std::move(settings)) {
    if (_settings.obscured)
        edit()->setEchoMode(QLineEdit::Password);
    if (_settings.numeric)
        edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    else if (_settings.email)
        edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    if (_settings.centred)
        edit()->setAlignment(Qt::AlignCenter);
    if (_settings.maxLength > 0)
        edit()->setMaxLength(_settings.maxLength);
    // Only the user's typing marks the text edited; a text set by the screen does not.
    connect(edit(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!_text)
            return;
        _text->text = text;
        _text->edited = true;
        if (errorText())
            setErrorText(std::nullopt);
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyTheme(); });
    applyTheme();
}

void AccountField::applyTheme() {
    DesktopFieldDecorationOptions o;
    o.hintText = _settings.hint;
    o.prefixIcon = _settings.icon;
    setDecoration(DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme(), o));
}

void AccountField::bind(AccountTextRef text) {
    _text = std::move(text);
    sync();
}

void AccountField::sync() {
    if (_text && edit()->text() != _text->text)
        edit()->setText(_text->text);
}

bool AccountField::validate() {
    const std::optional<QString> error = _validator ? _validator(text()) : std::nullopt;
    setErrorText(error);
    return !error;
}

// ---- AccountTextArea

AccountTextArea::AccountTextArea(QString hint, int maxLength, int lines, QWidget *parent)
    : QWidget(parent), _edit(new QPlainTextEdit), _counter(new DesktopText), _error(new DesktopText),
      _maxLength(maxLength) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);
    _edit->setPlaceholderText(hint);
    _edit->setFrameShape(QFrame::NoFrame);
    _edit->setAutoFillBackground(false);
    _edit->viewport()->setAutoFillBackground(false);
    _edit->setTabChangesFocus(true);
    _edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    makeThinScrollBars(_edit);
    _edit->document()->setDocumentMargin(9);
    _edit->installEventFilter(this);
    const int line = _edit->fontMetrics().lineSpacing();
    _edit->setFixedHeight(line * lines + 18 + 2);
    box->addWidget(_edit);
    auto *under = new QHBoxLayout;
    under->setContentsMargins(0, 0, 0, 0);
    _error->setStyleBuilder([](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 12;
        s.color = DesktopLayoutTokens::palette(c).danger.toQColor();
        return s;
    });
    _error->hide();
    under->addWidget(_error, 1);
    _counter->setStyleBuilder([](const DesktopTheme &c) { return DesktopLayoutTokens::dialogMutedStyle(c); });
    _counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    under->addWidget(_counter, 0, Qt::AlignRight);
    box->addLayout(under);
    connect(_edit, &QPlainTextEdit::textChanged, this, [this] {
        QString text = _edit->toPlainText();
        // The maximum length holds for typing and pasting alike.
        if (_maxLength > 0 && text.size() > _maxLength && !_syncing) {
            text.truncate(_maxLength);
            // A surrogate pair is never cut in half.
            if (!text.isEmpty() && text.back().isHighSurrogate())
                text.chop(1);
            _syncing = true;
            _edit->setPlainText(text);
            _edit->moveCursor(QTextCursor::End);
            _syncing = false;
        }
        if (_text && !_syncing) {
            _text->text = text;
            _text->edited = true;
            _error->hide();
        }
        updateCounter();
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyTheme(); });
    applyTheme();
    updateCounter();
}

void AccountTextArea::applyTheme() {
    const DesktopTheme &c = currentDesktopTheme();
    QPalette pal = _edit->palette();
    pal.setColor(QPalette::Text, DesktopLayoutTokens::textColor(c));
    pal.setColor(QPalette::PlaceholderText, DesktopLayoutTokens::faintColor(c));
    pal.setColor(QPalette::Base, Qt::transparent);
    _edit->setPalette(pal);
    update();
}

void AccountTextArea::updateCounter() {
    _counter->setText(QStringLiteral("%1/%2").arg(_edit->toPlainText().size()).arg(_maxLength));
}

void AccountTextArea::bind(AccountTextRef text) {
    _text = std::move(text);
    sync();
}

void AccountTextArea::sync() {
    if (!_text || _edit->toPlainText() == _text->text)
        return;
    _syncing = true;
    _edit->setPlainText(_text->text);
    _syncing = false;
    updateCounter();
}

bool AccountTextArea::validate() {
    const std::optional<QString> error = _validator ? _validator(_edit->toPlainText()) : std::nullopt;
    _error->setText(error.value_or(QString()));
    _error->setVisible(error.has_value());
    update();
    return !error;
}

QString AccountTextArea::errorText() const { return _error->isVisible() ? _error->text() : QString(); }

bool AccountTextArea::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    return QWidget::eventFilter(watched, event);
}

void AccountTextArea::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopInputDecoration d = DesktopLayoutTokens::desktopFieldDecoration(currentDesktopTheme());
    const QRectF box = QRectF(_edit->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(d.fillColor);
    QColor border = _edit->hasFocus() ? d.focusedBorder : d.enabledBorder;
    if (_error->isVisible())
        border = DesktopLayoutTokens::palette(currentDesktopTheme()).danger.toQColor();
    p.setPen(QPen(border, d.borderWidth));
    p.drawRoundedRect(box, d.radius, d.radius);
}

// ---- AccountCheckBox

AccountCheckBox::AccountCheckBox(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void AccountCheckBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    const QRectF box = QRectF(2, 2, 18, 18).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primaryColor(c));
        p.drawRoundedRect(box, 4, 4);
        QPen tick(DesktopLayoutTokens::onPrimaryColor(c), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        QPainterPath path;
        path.moveTo(box.left() + 4.5, box.center().y());
        path.lineTo(box.left() + 7.5, box.bottom() - 5);
        path.lineTo(box.right() - 4, box.top() + 5);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    } else {
        p.setPen(QPen(DesktopLayoutTokens::mutedColor(c), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 4, 4);
    }
    if (hasFocus()) {
        p.setPen(QPen(colorAtAlpha(DesktopLayoutTokens::primaryColor(c), 0.5), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
}

// ---- AccountSwitch

AccountSwitch::AccountSwitch(QWidget *parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void AccountSwitch::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesktopTheme &c = currentDesktopTheme();
    const QRectF track = QRectF(rect()).adjusted(1, 2, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? DesktopLayoutTokens::primaryColor(c) : DesktopLayoutTokens::neutralLineColor(c, 0.18));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(isChecked() ? DesktopLayoutTokens::onPrimaryColor(c) : QColor(Qt::white));
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// ---- AccountTermsRow

AccountTermsRow::AccountTermsRow(std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), _check(new AccountCheckBox), _text(new QLabel) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_check, 0, Qt::AlignTop);
    _text->setWordWrap(true);
    _text->setTextFormat(Qt::RichText);
    _text->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    QFont f = _text->font();
    f.setPixelSize(scaledTextPixels(13));
    _text->setFont(f);
    _text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(_text, &QLabel::linkActivated, this, [](const QString &link) {
        LogUtil::print(QStringLiteral("[Account] %1 pressed").arg(link == u"privacy" ? QStringLiteral("《隐私条款》")
                                                                                      : QStringLiteral("《用户协议》")));
    });
    row->addWidget(_text, 1);
    connect(_check, &QAbstractButton::toggled, this, [onChanged = std::move(onChanged)](bool checked) {
        if (onChanged)
            onChanged(checked);
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyTheme(); });
    applyTheme();
}

void AccountTermsRow::applyTheme() {
    const DesktopTheme &c = currentDesktopTheme();
    const QString link = DesktopLayoutTokens::primaryColor(c).name();
    auto anchor = [&](const char *href, const QString &title) {
        return QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none;\">%3</a>")
            .arg(QString::fromLatin1(href), link, title);
    };
    _text->setText(QStringLiteral("<span style=\"color:%1;\">我已阅读并同意</span>").arg(DesktopLayoutTokens::textColor(c).name()) +
                   anchor("privacy", QStringLiteral("《隐私条款》")) +
                   QStringLiteral("<span style=\"color:%1;\">和</span>").arg(DesktopLayoutTokens::textColor(c).name()) +
                   anchor("terms", QStringLiteral("《用户协议》")));
}

void AccountTermsRow::setChecked(bool checked) {
    if (_check->isChecked() == checked)
        return;
    const QSignalBlocker block(_check);
    _check->setChecked(checked);
}

} // namespace zorv

namespace zorv {

DesktopText *accountNote(const QString &text, bool muted) {
    auto *note = new DesktopText(text, [muted](const DesktopTheme &c) {
        DesktopTextStyle s = muted ? DesktopLayoutTokens::dialogMutedStyle(c) : DesktopLayoutTokens::dialogBodyStyle(c);
        s.size = 13;
        s.height = 1.5;
        return s;
    }, 0);
    return note;
}

QWidget *accountServerInfoBox() {
    return new DesktopAuthInfoBox(accountNote(QStringLiteral("官方服务器 (") + AccountSession::apiServerUrl() + u')', false),
                                  QStringLiteral("server"), false);
}

void addAccountField(QVBoxLayout *column, const QString &label, QWidget *field) {
    column->addWidget(new DesktopAuthFieldLabel(label));
    column->addSpacing(8);
    column->addWidget(field);
    column->addSpacing(16);
}

QWidget *accountLogo() {
    auto *logo = new ZorvlineLogo;
    logo->setFixedSize(218, 34);
    return logo;
}

QScrollArea *accountScrollArea() {
    auto *scroll = new QScrollArea;
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return scroll;
}

void accountRefitDialog(QWidget *inside) {
    QPointer<QWidget> start(inside);
    QTimer::singleShot(0, inside, [start] {
        // From above the widget: its own layout has measured already (and would post another request).
        for (QWidget *w = start ? start->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (w->layout())
                w->layout()->invalidate();
            w->updateGeometry();
            if (auto *host = qobject_cast<DesktopDialogHost *>(w)) {
                host->placeCard();
                return;
            }
        }
    });
}

QWidget *accountInputLabel(const QString &icon, const QString &text) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto *glyph = new LucideIcon(icon, 18);
    glyph->setColorBuilder([] { return DesktopLayoutTokens::mutedColor(currentDesktopTheme()); });
    box->addWidget(glyph);
    box->addWidget(new DesktopText(text, [](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = 13;
        s.weight = 700;
        s.color = DesktopLayoutTokens::textColor(c);
        return s;
    }), 1);
    return row;
}

QWidget *accountCentredRow(const QList<QWidget *> &items, int gap) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(gap);
    box->addStretch(1);
    for (QWidget *item : items)
        box->addWidget(item, 0, Qt::AlignVCenter);
    box->addStretch(1);
    return row;
}

} // namespace zorv

namespace zorv {

AccountButtonRow::AccountButtonRow(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    _secondary = new DesktopButton({
        .label = _settings.secondaryLabel,
        .style = [](const DesktopTheme &c) {
            DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(c);
            s.minimumSize = QSizeF(0, 40);
            return s;
        },
        .onPressed = _settings.onSecondary,
    });
    const bool danger = _settings.dangerPrimary;
    _primary = new DesktopButton({
        .label = _settings.primaryLabel,
        .style = [danger](const DesktopTheme &c) {
            DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(c);
            // The readable ink on the primary colour (white on a light primary does not read).
            const QColor ink = DesktopLayoutTokens::onPrimaryColor(c);
            const StateColor base = s.foregroundColor;
            s.foregroundColor = [ink, base](ControlStates st) -> std::optional<QColor> {
                if (st & ControlState::disabled)
                    return base ? base(st) : std::nullopt;
                return ink;
            };
            if (danger) {
                const QColor fill = DesktopLayoutTokens::palette(c).danger.toQColor();
                const QColor ink = DesktopLayoutTokens::palette(c).onDanger.toQColor();
                s.backgroundColor = stateColorAll(fill);
                s.foregroundColor = stateColorAll(ink);
            }
            s.minimumSize = QSizeF(0, 40);
            return s;
        },
        .onPressed = _settings.onPrimary,
    });
    _secondary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(_secondary, 1);
    row->addWidget(_primary, 2);
}

AccountButtonRow *AccountButtonRow::forDialog(QWidget *dialog, const QString &primaryLabel, std::function<void()> onPrimary,
                                             bool cancelWaits) {
    QPointer<QWidget> inside(dialog);
    return new AccountButtonRow({
        .secondaryLabel = QStringLiteral("取消"),
        .onSecondary = [inside] {
            if (inside)
                closeDesktopDialog(inside);
        },
        .primaryLabel = primaryLabel,
        .onPrimary = std::move(onPrimary),
        .secondaryWaits = cancelWaits,
    });
}

QSize AccountButtonRow::sizeHint() const { return QSize(4096, QWidget::sizeHint().height()); }

QSize AccountButtonRow::minimumSizeHint() const { return QSize(160, QWidget::sizeHint().height()); }

void AccountButtonRow::setBusy(bool busy) {
    if (busy == _busy)
        return;
    _busy = busy;
    _primary->setOnPressed(busy ? std::function<void()>() : _settings.onPrimary);
    _primary->setContent(busy ? new DesktopBusyRing(18, 2, DesktopLayoutTokens::onPrimaryColor(currentDesktopTheme())) : nullptr);
    if (_settings.secondaryWaits)
        _secondary->setOnPressed(busy ? std::function<void()>() : _settings.onSecondary);
}

} // namespace zorv

namespace zorv {

AccountCard::AccountCard(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(_settings.padding);
    if (_settings.child)
        box->addWidget(_settings.child);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void AccountCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(_settings.border ? QPen(_settings.border(), 1) : QPen(Qt::NoPen));
    p.setBrush(_settings.fill ? _settings.fill() : QColor(Qt::transparent));
    p.drawRoundedRect(box, _settings.radius, _settings.radius);
    paintOverlay(p, box);
}

AccountTapBox::AccountTapBox(Settings settings, std::function<void()> onTap, QWidget *parent)
    : AccountCard(std::move(settings), parent), _onTap(std::move(onTap)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    if (QWidget *child = cardSettings().child)
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AccountTapBox::paintOverlay(QPainter &p, const QRectF &box) {
    if (!_pressed && !_hovered && !hasFocus())
        return;
    const DesktopTheme &c = currentDesktopTheme();
    p.setPen(Qt::NoPen);
    p.setBrush(_pressed ? DesktopLayoutTokens::neutralSurfacePressedColor(c)
                        : colorAtAlpha(DesktopLayoutTokens::neutralSurfaceHoverColor(c), 0.7));
    p.drawRoundedRect(box, cardSettings().radius, cardSettings().radius);
}

void AccountTapBox::tap() {
    // The callback may close what holds this box.
    if (const std::function<void()> onTap = _onTap)
        onTap();
}

void AccountTapBox::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void AccountTapBox::leaveEvent(QEvent *event) {
    _hovered = false;
    _pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void AccountTapBox::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
}

void AccountTapBox::mouseReleaseEvent(QMouseEvent *event) {
    const bool tapped = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    update();
    if (tapped)
        tap();
}

void AccountTapBox::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AccountTapBox::focusInEvent(QFocusEvent *event) {
    update();
    QWidget::focusInEvent(event);
}

void AccountTapBox::focusOutEvent(QFocusEvent *event) {
    update();
    QWidget::focusOutEvent(event);
}

QWidget *accountIconRow(const QString &icon, const QString &label, std::function<QColor()> color, QWidget *trailing,
                        double iconSize) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    auto *glyph = new LucideIcon(icon, iconSize);
    glyph->setColorBuilder([color] { return color ? color() : DesktopLayoutTokens::textColor(currentDesktopTheme()); });
    box->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *text = new DesktopText(label, [color](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(c);
        s.weight = 600;
        if (color)
            s.color = color();
        return s;
    });
    text->setObjectName(QStringLiteral("AccountIconRowLabel"));
    box->addWidget(text, 1, Qt::AlignVCenter);
    if (trailing)
        box->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

} // namespace zorv

namespace zorv {

AccountInfoRow::AccountInfoRow(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(16);
    const double labelSize = _settings.labelSize;
    const int labelWeight = _settings.labelWeight;
    _label = new DesktopText(_settings.label, [labelSize, labelWeight](const DesktopTheme &c) {
        DesktopTextStyle s;
        s.size = labelSize;
        s.weight = labelWeight;
        s.color = DesktopLayoutTokens::mutedColor(c);
        return s;
    });
    _label->setFixedWidth(_settings.labelWidth);
    row->addWidget(_label, 0, Qt::AlignVCenter);
    _value = new QLabel;
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _value->setWordWrap(true);
    _value->setTextFormat(Qt::PlainText);
    _value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(_value, 1, Qt::AlignVCenter);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { applyTheme(); });
    setValue(QString());
}

void AccountInfoRow::setValue(const QString &value) {
    _empty = value.isEmpty();
    _value->setText(_empty && _settings.dashWhenEmpty ? QStringLiteral("-") : value);
    applyTheme();
}

QString AccountInfoRow::shownValue() const { return _value->text(); }

void AccountInfoRow::applyTheme() {
    const DesktopTheme &c = currentDesktopTheme();
    QFont f = font();
    f.setPixelSize(scaledTextPixels(_settings.valueSize));
    _value->setFont(f);
    QPalette pal = _value->palette();
    pal.setColor(QPalette::WindowText, _empty && _settings.dashWhenEmpty ? DesktopLayoutTokens::faintColor(c)
                                                                         : DesktopLayoutTokens::textColor(c));
    pal.setColor(QPalette::Highlight, DesktopLayoutTokens::primarySoft(c, 0.3));
    pal.setColor(QPalette::HighlightedText, DesktopLayoutTokens::textColor(c));
    _value->setPalette(pal);
    update();
}

void AccountInfoRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(QPen(DesktopLayoutTokens::neutralLineColor(currentDesktopTheme(), _settings.lineAlpha), 1));
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

} // namespace zorv
