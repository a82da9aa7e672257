#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "moc_employee_detail_style.cpp"

#include "kit/theme/desktop_theme_context.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_keyboard_tap.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"

#include <QAccessible>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace zorv {

namespace {

QColor detailAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

QColor detailBlend(const QColor &a, const QColor &b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

DesktopText *detailText(const QString &text, double size, int weight, std::function<QColor(const DesktopTheme &)> color,
                        int lines = 1, std::optional<double> height = std::nullopt) {
    return new DesktopText(
        text,
        [size, weight, color, height](const DesktopTheme &c) {
            DesktopTextStyle s;
            s.size = size;
            s.weight = weight;
            s.color = color(c);
            s.height = height;
            return s;
        },
        lines);
}

QVBoxLayout *detailColumn(QWidget *w, int spacing, QMargins margins = {}) {
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(margins);
    v->setSpacing(spacing);
    return v;
}

} // namespace

// ---- box

EmployeeDetailBox::EmployeeDetailBox(QWidget *child, ColourBuilder colours, double padding, double radius, QWidget *parent)
    : QWidget(parent), _colours(std::move(colours)), _radius(radius) {
    auto *v = detailColumn(this, 0, QMargins(int(padding), int(padding), int(padding), int(padding)));
    if (child)
        v->addWidget(child);
}

EmployeeDetailBox::Colours EmployeeDetailBox::colours() const { return _colours(currentDesktopTheme()); }

void EmployeeDetailBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Colours c = colours();
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(c.border ? QPen(*c.border, 1) : Qt::NoPen);
    p.setBrush(c.background);
    p.drawRoundedRect(r, _radius, _radius);
}

// ---- style

QWidget *EmployeeDetailStyle::card(QWidget *child, const QString &icon, const QString &title) {
    auto *inner = new QWidget;
    auto *v = detailColumn(inner, 12);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new LucideIcon(icon, 18, DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme())));
    auto *t = detailText(title, 13, 800, [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryStrongColor(c); });
    t->setObjectName(QStringLiteral("detailCardTitle"));
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(t, 1);
    v->addLayout(header);
    if (child)
        v->addWidget(child);
    auto *box = new EmployeeDetailBox(
        inner,
        [](const DesktopTheme &c) {
            return EmployeeDetailBox::Colours{DesktopLayoutTokens::neutralSurfaceRaisedColor(c), DesktopLayoutTokens::line(c)};
        },
        14);
    box->setObjectName(QStringLiteral("employeeDetailCard"));
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return box;
}

QWidget *EmployeeDetailStyle::promptBox(QWidget *child, int minimumHeight) {
    auto *box = new EmployeeDetailBox(
        child,
        [](const DesktopTheme &c) {
            return EmployeeDetailBox::Colours{DesktopLayoutTokens::neutralSurfaceSoftColor(c), DesktopLayoutTokens::line(c)};
        },
        10);
    box->setObjectName(QStringLiteral("employeePromptBox"));
    box->setMinimumHeight(minimumHeight);
    return box;
}

QWidget *EmployeeDetailStyle::fieldPair(QWidget *left, QWidget *right) {
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(left, 1, Qt::AlignTop);
    h->addWidget(right, 1, Qt::AlignTop);
    return w;
}

QWidget *EmployeeDetailStyle::fieldRow(const QString &label, FieldRowContent content) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("employeeFieldRow"));
    auto *v = detailColumn(w, 4);
    auto *l = detailText(label, 12, 500, [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); });
    l->setObjectName(QStringLiteral("fieldRowLabel"));
    v->addWidget(l);
    if (content.child) {
        v->addWidget(content.child);
    } else if (content.description) {
        auto *d = detailText(*content.description, 12, 400, [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); },
                             0, 1.5);
        d->setObjectName(QStringLiteral("fieldRowDescription"));
        v->addWidget(d);
    } else {
        auto *value = detailText(content.value.value_or(QString()), 13, 700,
                                 [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralTextColor(c); });
        value->setObjectName(QStringLiteral("fieldRowValue"));
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->addWidget(value);
    }
    return w;
}

QColor EmployeeDetailStyle::rowSurface(const DesktopTheme &c) {
    return detailBlend(DesktopLayoutTokens::neutralSurfaceColor(c), DesktopLayoutTokens::neutralSurfaceSoftColor(c), 0.04);
}

namespace {

// A list row that follows hover when it has an action.
class DetailListRow : public EmployeeDetailBox {
public:
    DetailListRow(QWidget *child, std::function<void()> onTap)
        : EmployeeDetailBox(
              child,
              [this](const DesktopTheme &c) {
                  QColor bg = _onTap ? QColor(Qt::transparent) : EmployeeDetailStyle::rowSurface(c);
                  if (_onTap && _hover > 0)
                      bg = detailAlpha(DesktopLayoutTokens::primarySoft(c), DesktopLayoutTokens::primarySoft(c).alphaF() * _hover);
                  return EmployeeDetailBox::Colours{bg, DesktopLayoutTokens::line(c)};
              },
              10),
          _onTap(std::move(onTap)) {
        if (_onTap) {
            setCursor(Qt::PointingHandCursor);
            makeKeyboardTappable(this, [this] { _onTap(); });
            _fade = new QVariantAnimation(this);
            _fade->setDuration(200);
            connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
                _hover = v.toDouble();
                update();
            });
        }
    }

protected:
    void enterEvent(QEnterEvent *) override { fadeTo(1); }
    void leaveEvent(QEvent *) override { fadeTo(0); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (_onTap && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            _onTap();
    }

private:
    void fadeTo(double target) {
        if (!_fade)
            return;
        _fade->stop();
        _fade->setStartValue(_hover);
        _fade->setEndValue(target);
        _fade->start();
    }
    std::function<void()> _onTap;
    QVariantAnimation *_fade = nullptr;
    double _hover = 0;
};

} // namespace

QWidget *EmployeeDetailStyle::listRow(const QString &title, const QString &icon, const QString &subtitle, ListRowOptions options) {
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    auto *slot = new QWidget;
    slot->setFixedWidth(22);
    auto *slotBox = new QHBoxLayout(slot);
    slotBox->setContentsMargins(0, 0, 0, 0);
    slotBox->addWidget(new LucideIcon(icon, 18, options.iconColor.value_or(DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme()))),
                       0, Qt::AlignCenter);
    h->addWidget(slot, 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    auto *v = detailColumn(texts, 3);
    auto *t = detailText(title, 13, 700, [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralTextColor(c); });
    t->setObjectName(QStringLiteral("listRowTitle"));
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    v->addWidget(t);
    if (!subtitle.isEmpty()) {
        auto *s = detailText(subtitle, 12, 400, [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }, 2, 1.5);
        s->setObjectName(QStringLiteral("listRowSubtitle"));
        s->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        v->addWidget(s);
    }
    h->addWidget(texts, 1, Qt::AlignVCenter);
    if (!options.trailing.isEmpty()) {
        auto *trail = new QWidget;
        trail->setObjectName(QStringLiteral("listRowTrailing"));
        auto *th = new QHBoxLayout(trail);
        th->setContentsMargins(0, 0, 0, 0);
        th->setSpacing(8);
        for (QWidget *w : options.trailing)
            th->addWidget(w, 0, Qt::AlignVCenter);
        h->addWidget(trail, 0, Qt::AlignVCenter);
    }
    auto *row = new DetailListRow(inner, std::move(options.onTap));
    row->setObjectName(QStringLiteral("employeeListRow"));
    row->setMinimumHeight(52);
    return row;
}

EmployeeBadgeColors EmployeeDetailStyle::badgeColors(const DesktopTheme &c, EmployeeBadgeTone tone) {
    switch (tone) {
    case EmployeeBadgeTone::primary:
    case EmployeeBadgeTone::good:
        return {DesktopLayoutTokens::primarySoft(c), detailAlpha(DesktopLayoutTokens::primaryColor(c), 0.34),
                DesktopLayoutTokens::primaryStrongColor(c)};
    case EmployeeBadgeTone::folder: {
        const QColor amber = DesktopLayoutTokens::amberColor(c);
        return {detailAlpha(amber, 0.12), detailAlpha(amber, 0.28), amber};
    }
    case EmployeeBadgeTone::warn: {
        const QColor rose = DesktopLayoutTokens::roseColor(c);
        return {detailAlpha(rose, 0.12), detailAlpha(rose, 0.28), rose};
    }
    case EmployeeBadgeTone::muted:
        break;
    }
    return {DesktopLayoutTokens::neutralSurfaceSoftColor(c), DesktopLayoutTokens::line(c), DesktopLayoutTokens::neutralMutedColor(c)};
}

QWidget *EmployeeDetailStyle::badge(const QString &text, EmployeeBadgeTone tone) {
    auto *t = detailText(text, 11, 800, [tone](const DesktopTheme &c) { return badgeColors(c, tone).text; });
    t->setAlignment(Qt::AlignCenter);
    t->setObjectName(QStringLiteral("badgeText"));
    auto *box = new EmployeeDetailBox(
        t,
        [tone](const DesktopTheme &c) {
            const EmployeeBadgeColors b = badgeColors(c, tone);
            return EmployeeDetailBox::Colours{b.background, b.border};
        },
        0, 11);
    static_cast<QVBoxLayout *>(box->layout())->setContentsMargins(7, 3, 7, 3);
    box->setObjectName(QStringLiteral("employeeBadge"));
    box->setProperty("tone", int(tone));
    box->setProperty("text", text);
    box->setMinimumHeight(22);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

namespace {

class StatusDot : public QWidget {
public:
    StatusDot() { setFixedSize(13, 13); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const DesktopTheme &c = currentDesktopTheme();
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primarySoft(c));
        p.drawEllipse(QRectF(0, 0, 13, 13));
        p.setBrush(DesktopLayoutTokens::primaryColor(c));
        p.drawEllipse(QRectF(3, 3, 7, 7));
    }
};

} // namespace

QWidget *EmployeeDetailStyle::statusBadge(bool online) {
    if (!online) {
        QWidget *b = badge(QStringLiteral("离线"), EmployeeBadgeTone::muted);
        b->setObjectName(QStringLiteral("employeeStatusBadge"));
        return b;
    }
    auto *inner = new QWidget;
    auto *h = new QHBoxLayout(inner);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new StatusDot);
    auto *t = detailText(QStringLiteral("在线"), 11, 800, [](const DesktopTheme &c) { return DesktopLayoutTokens::primaryStrongColor(c); });
    t->setObjectName(QStringLiteral("badgeText"));
    h->addWidget(t);
    auto *box = new EmployeeDetailBox(
        inner,
        [](const DesktopTheme &c) {
            const EmployeeBadgeColors b = badgeColors(c, EmployeeBadgeTone::primary);
            return EmployeeDetailBox::Colours{b.background, b.border};
        },
        0, 11);
    static_cast<QVBoxLayout *>(box->layout())->setContentsMargins(7, 3, 7, 3);
    box->setObjectName(QStringLiteral("employeeStatusBadge"));
    box->setProperty("text", QStringLiteral("在线"));
    box->setMinimumHeight(22);
    box->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return box;
}

QWidget *EmployeeDetailStyle::toolbar(QWidget *leading, QWidget *trailing) {
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("employeeToolbar"));
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 10);
    h->setSpacing(8);
    if (leading)
        h->addWidget(leading, 0, Qt::AlignVCenter);
    h->addStretch(1);
    if (trailing)
        h->addWidget(trailing, 0, Qt::AlignVCenter);
    return w;
}

QWidget *EmployeeDetailStyle::list(const QList<QWidget *> &rows) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("employeeDetailList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *v = detailColumn(body, 8);
    for (QWidget *r : rows)
        v->addWidget(r);
    v->addStretch(1);
    scroll->setWidget(body);
    return scroll;
}

QWidget *EmployeeDetailStyle::loadingView() {
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->addStretch(1);
    v->addWidget(new ComposerProgressRing(28, 22), 0, Qt::AlignCenter);
    v->addStretch(1);
    return content;
}

QScrollArea *EmployeeDetailStyle::scrollView() {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

DesktopButton *EmployeeDetailStyle::tonalButton(const QString &icon, const QString &label, std::function<void()> onPressed) {
    return new DesktopButton({.icon = icon,
                              .label = label,
                              .style = [](const DesktopTheme &t) {
                                  DesktopButtonStyle s = secondaryButtonStyle(t, DesktopLayoutTokens::primaryStrongColor(t));
                                  s.backgroundColor = stateColorAll(DesktopLayoutTokens::primarySoft(t));
                                  s.borderWidth = 0;
                                  return s;
                              },
                              .onPressed = std::move(onPressed),
                              .iconSize = 14,
                              .iconGap = 6});
}

DesktopButton *EmployeeDetailStyle::iconButton(const QString &icon, const QString &tooltip, std::function<void()> onPressed,
                                               std::optional<QColor> color, double iconSize) {
    return new DesktopButton({.icon = icon,
                              .tooltip = tooltip,
                              .style = [color](const DesktopTheme &t) {
                                  DesktopButtonStyle s = DesktopLayoutTokens::iconButtonStyle(t);
                                  if (color) {
                                      s.foregroundColor = stateColorAll(*color);
                                      s.iconColor = stateColorAll(*color);
                                  }
                                  return s;
                              },
                              .onPressed = std::move(onPressed),
                              .iconSize = iconSize});
}

DesktopButtonStyle EmployeeDetailStyle::primaryButtonStyle(const DesktopTheme &c) {
    DesktopButtonStyle s = DesktopLayoutTokens::primaryButtonStyle(c);
    s.minimumSize = QSizeF(0, 30);
    s.padding = QMarginsF(10, 0, 10, 0);
    s.compactDensity = true;
    s.shrinkTapTarget = true;
    s.backgroundColor = stateColorAll(DesktopLayoutTokens::primaryColor(c));
    s.foregroundColor = stateColorAll(DesktopLayoutTokens::onPrimaryColor(c));
    s.iconColor = stateColorAll(DesktopLayoutTokens::onPrimaryColor(c));
    s.textStyle.size = 12;
    s.textStyle.weight = 800;
    return s;
}

DesktopButtonStyle EmployeeDetailStyle::secondaryButtonStyle(const DesktopTheme &c, std::optional<QColor> foregroundColor) {
    DesktopButtonStyle s = DesktopLayoutTokens::secondaryButtonStyle(c);
    s.minimumSize = QSizeF(0, 30);
    s.padding = QMarginsF(10, 0, 10, 0);
    s.compactDensity = true;
    s.shrinkTapTarget = true;
    s.backgroundColor = stateColorAll(DesktopLayoutTokens::neutralSurfaceColor(c));
    s.borderColor = stateColorAll(DesktopLayoutTokens::line(c));
    s.borderWidth = 1;
    const QColor fg = foregroundColor.value_or(DesktopLayoutTokens::neutralMutedColor(c));
    s.foregroundColor = stateColorAll(fg);
    s.iconColor = stateColorAll(fg);
    s.textStyle.size = 12;
    s.textStyle.weight = 800;
    return s;
}

void EmployeeDetailStyle::styleField(QWidget *field) {
    auto apply = [field] {
        const DesktopTheme &t = currentDesktopTheme();
        const QString kind = QString::fromLatin1(field->metaObject()->className());
        field->setStyleSheet(kind + QStringLiteral(" { border: 1px solid %1; border-radius: 8px; padding: 4px 6px; background: %2; color: %3; }")
                                        .arg(DesktopLayoutTokens::line(t, 0.16).name(QColor::HexArgb),
                                             DesktopLayoutTokens::neutralSurfaceColor(t).name(QColor::HexArgb),
                                             DesktopLayoutTokens::neutralTextColor(t).name(QColor::HexArgb)));
    };
    apply();
    QObject::connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, field, apply);
}

DesktopText *EmployeeDetailStyle::mutedText(const QString &text, int maxLines) {
    return detailText(text, 12, 400, [](const DesktopTheme &c) { return DesktopLayoutTokens::neutralMutedColor(c); }, maxLines);
}

// ---- toggle

EmployeeDetailToggle::EmployeeDetailToggle(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), _value(value), _onChanged(std::move(onChanged)), _position(value ? 1 : 0), _move(new QVariantAnimation(this)) {
    setFixedSize(32, 18);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(QStringLiteral("启用")); // rows name what it turns on
    _move->setDuration(moveMs);
    connect(_move, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _position = v.toDouble();
        update();
    });
}

void EmployeeDetailToggle::setValue(bool value) {
    if (value == _value)
        return;
    _value = value;
    _move->stop();
    _move->setStartValue(_position);
    _move->setEndValue(value ? 1.0 : 0.0);
    _move->start();
    QAccessible::State state;
    state.checked = true;
    QAccessibleStateChangeEvent event(this, state);
    QAccessible::updateAccessibility(&event);
}

QColor EmployeeDetailToggle::trackColor() const {
    const DesktopTheme &c = currentDesktopTheme();
    if (_value)
        return DesktopLayoutTokens::primaryColor(c);
    return detailBlend(DesktopLayoutTokens::neutralFaintColor(c), DesktopLayoutTokens::line(c), 0.48);
}

void EmployeeDetailToggle::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor());
    p.drawRoundedRect(QRectF(0, 0, 32, 18), 9, 9);
    const double x = 2 + _position * (32 - 4 - 14);
    p.setBrush(QColor(0, 0, 0, 30));
    p.drawEllipse(QRectF(x, 2.6, 14, 14));
    p.setBrush(DesktopLayoutTokens::neutralSurfaceColor(currentDesktopTheme()));
    p.drawEllipse(QRectF(x, 2, 14, 14));
}

void EmployeeDetailToggle::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onChanged)
        _onChanged(!_value);
}

void EmployeeDetailToggle::keyPressEvent(QKeyEvent *event) {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && _onChanged) {
        _onChanged(!_value);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- inline field

InlineEditField::InlineEditField(Settings settings, QWidget *parent) : QWidget(parent), _settings(std::move(settings)) {
    setObjectName(QStringLiteral("inlineEditField"));
    setCursor(Qt::IBeamCursor);
    auto *v = detailColumn(this, 0);
    _display = new QWidget;
    auto *h = new QHBoxLayout(_display);
    h->setContentsMargins(4, 2, 4, 2);
    h->setSpacing(6);
    _text = new DesktopText(QString(), DesktopText::StyleBuilder(), _settings.maxLines <= 1 ? 1 : 0);
    _text->setObjectName(QStringLiteral("inlineEditText"));
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(_text, 1);
    _pencil = new LucideIcon(QStringLiteral("edit"), 16, detailAlpha(DesktopLayoutTokens::primaryColor(currentDesktopTheme()), 0.7));
    _pencil->setObjectName(QStringLiteral("inlineEditPencil"));
    _pencil->setVisible(false);
    h->addWidget(_pencil, 0, Qt::AlignTop);
    v->addWidget(_display);
    rebuildDisplay();
}

InlineEditField::~InlineEditField() {
    if (_line)
        _line->removeEventFilter(this);
    if (_multi)
        _multi->removeEventFilter(this);
}

QString InlineEditField::shownText() const {
    if (!_settings.value.isEmpty())
        return _settings.value;
    return _settings.placeholder.value_or(QStringLiteral("点击编辑"));
}

void InlineEditField::rebuildDisplay() {
    _text->setText(shownText());
    auto style = _settings.textStyle;
    _text->setStyleBuilder([this, style](const DesktopTheme &c) {
        DesktopTextStyle s;
        if (style)
            s = style(c);
        else {
            s.size = 13;
            s.color = DesktopLayoutTokens::neutralTextColor(c);
        }
        if (_settings.value.isEmpty())
            s.color = DesktopLayoutTokens::neutralMutedColor(c);
        return s;
    });
    _pencil->setVisible(_hovering && !_editing);
    update();
}

void InlineEditField::setValue(const QString &value) {
    if (value == _settings.value)
        return;
    _settings.value = value;
    rebuildDisplay();
}

QString InlineEditField::editText() const {
    if (_line)
        return _line->text();
    if (_multi)
        return _multi->toPlainText();
    return QString();
}

void InlineEditField::setEditText(const QString &text) {
    if (_line)
        _line->setText(text);
    else if (_multi)
        _multi->setPlainText(text);
}

void InlineEditField::startEditing() {
    if (_editing)
        return;
    _editing = true;
    _editor = new QWidget(this);
    _editor->setObjectName(QStringLiteral("inlineEditEditor"));
    auto *h = new QHBoxLayout(_editor);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    const DesktopTheme &c = currentDesktopTheme();
    const QString css = QStringLiteral("border: 1px solid %1; border-radius: 4px; padding: 3px 6px; background: %2; color: %3;")
                            .arg(DesktopLayoutTokens::primaryColor(c).name(QColor::HexArgb),
                                 DesktopLayoutTokens::neutralSurfaceColor(c).name(QColor::HexArgb),
                                 DesktopLayoutTokens::neutralTextColor(c).name(QColor::HexArgb));
    const QString hint = _settings.placeholder.value_or(QStringLiteral("输入") + _settings.label);
    QWidget *field = nullptr;
    if (_settings.maxLines <= 1) {
        _line = new QLineEdit(_settings.value);
        _line->setPlaceholderText(hint);
        _line->setStyleSheet(QStringLiteral("QLineEdit {") + css + u'}');
        connect(_line, &QLineEdit::returnPressed, this, &InlineEditField::save);
        _line->installEventFilter(this);
        field = _line;
    } else {
        _multi = new QPlainTextEdit(_settings.value);
        _multi->setPlaceholderText(hint);
        _multi->setStyleSheet(QStringLiteral("QPlainTextEdit {") + css + u'}');
        const int lineHeight = _multi->fontMetrics().lineSpacing();
        _multi->setMinimumHeight(lineHeight * 3 + 14);
        _multi->setMaximumHeight(lineHeight * std::max(3, _settings.maxLines) + 14);
        _multi->installEventFilter(this);
        field = _multi;
    }
    field->setObjectName(QStringLiteral("inlineEditInput"));
    h->addWidget(field, 1);
    _check = new DesktopButton({.icon = QStringLiteral("check"),
                                .tooltip = QStringLiteral("保存"),
                                .style = [](const DesktopTheme &t) { return DesktopLayoutTokens::iconButtonStyle(t, true); },
                                .onPressed = [this] { save(); },
                                .iconSize = 18});
    _check->setObjectName(QStringLiteral("inlineEditSave"));
    _check->setFocusPolicy(Qt::NoFocus);
    h->addWidget(_check, 0, Qt::AlignTop);
    _display->setVisible(false);
    layout()->addWidget(_editor);
    QPointer<QWidget> target(field);
    QTimer::singleShot(0, this, [target] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

void InlineEditField::save() {
    if (!_editing)
        return;
    const QString text = editText().trimmed();
    _editing = false;
    if (_line)
        _line->removeEventFilter(this);
    if (_multi)
        _multi->removeEventFilter(this);
    _line = nullptr;
    _multi = nullptr;
    _check = nullptr;
    if (_editor) {
        _editor->hide();
        _editor->deleteLater();
        _editor = nullptr;
    }
    _display->setVisible(true);
    rebuildDisplay();
    // The callbacks may rebuild the owner and with it this field: nothing of it is used after them.
    auto onSave = _settings.onSave;
    auto onEditEnd = _settings.onEditEnd;
    if (text != _settings.value && onSave)
        onSave(text);
    if (onEditEnd)
        onEditEnd();
}

void InlineEditField::onFocusChange(bool focused) {
    if (!focused && _editing)
        save();
}

bool InlineEditField::eventFilter(QObject *watched, QEvent *event) {
    if ((watched == _line || watched == _multi) && event->type() == QEvent::FocusOut) {
        auto *fe = static_cast<QFocusEvent *>(event);
        // A click on the check button keeps no focus of its own; anything else leaving saves.
        if (fe->reason() != Qt::PopupFocusReason) {
            QPointer<InlineEditField> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->onFocusChange(false);
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InlineEditField::enterEvent(QEnterEvent *) {
    _hovering = true;
    rebuildDisplay();
}

void InlineEditField::leaveEvent(QEvent *) {
    _hovering = false;
    rebuildDisplay();
}

void InlineEditField::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !_editing)
        startEditing();
}

} // namespace zorv
