#include "features/ai/ui/desktop_ai_team_style.h"
#include "moc_desktop_ai_team_style.cpp"

#include "features/account/ui/account_avatar.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/note_progress_indicator.h"
#include "kit/icons/lucide_icon.h"

#include <QFile>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>
#include <cstdlib>

namespace zorv {

namespace {

QColor aiTeamPaletteColor(const ArgbColor &c) { return QColor::fromRgba(c.toArgb32()); }

// A pill of minimum height 22 and radius 8 holding a row of views.
class AiTeamPill : public QWidget {
public:
    using Colours = std::function<std::pair<QColor, QColor>(const DesktopTheme &)>; // fill, border
    AiTeamPill(Colours colours, QWidget *parent) : QWidget(parent), _colours(std::move(colours)) {
        setMinimumHeight(22);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(0, 22)); }
    QSize minimumSizeHint() const override { return QWidget::minimumSizeHint().expandedTo(QSize(0, 22)); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto [fill, border] = _colours(currentDesktopTheme());
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 8, 8);
    }

private:
    Colours _colours;
};

// The glowing dot of the online badge.
class AiTeamOnlineDot : public QWidget {
public:
    explicit AiTeamOnlineDot(QWidget *parent) : QWidget(parent) { setFixedSize(13, 13); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = DesktopLayoutTokens::primaryColor(currentDesktopTheme());
        const QPointF centre = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(colorAtAlpha(primary, 0.12)); // spread 3
        p.drawEllipse(centre, 6.5, 6.5);
        p.setBrush(primary);
        p.drawEllipse(centre, 3.5, 3.5);
    }
};

// A circle filled with the colour at alpha 0.12 and the icon in the colour.
class AiTeamTonalIcon : public QWidget {
public:
    AiTeamTonalIcon(std::function<QColor(const DesktopTheme &)> color, QString icon, double iconSize, double boxSize,
                    QWidget *parent)
        : QWidget(parent), _color(std::move(color)), _icon(std::move(icon)), _iconSize(iconSize) {
        const int side = int(std::lround(boxSize));
        setFixedSize(side, side);
        connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = _color(currentDesktopTheme());
        p.setPen(Qt::NoPen);
        p.setBrush(colorAtAlpha(color, 0.12));
        p.drawEllipse(QRectF(rect()));
        const QRectF box(QRectF(rect()).center() - QPointF(_iconSize / 2, _iconSize / 2), QSizeF(_iconSize, _iconSize));
        LucideIconRenderer::paint(p, box, {.name = _icon, .size = _iconSize, .color = color});
    }

private:
    std::function<QColor(const DesktopTheme &)> _color;
    QString _icon;
    double _iconSize;
};

DesktopText *aiTeamBadgeText(const QString &text, DesktopText::StyleBuilder style, QWidget *parent) {
    auto *label = new DesktopText(text, std::move(style), 1, parent);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

} // namespace

QString desktopAiTeamToneName(DesktopAiTeamTone tone) {
    static const char *const names[] = {"primary", "muted", "blue", "amber", "rose", "violet"};
    return QStringLiteral("DesktopAiTeamTone.") + QLatin1String(names[int(tone)]);
}

void DesktopAiTeamBoxDecoration::paint(QPainter &painter, const QRectF &rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    if (radius > 0)
        painter.drawRoundedRect(rect, radius, radius);
    else
        painter.drawRect(rect);
    if (borderWidth > 0 && border.alpha() > 0) {
        if (bottomBorderOnly) {
            painter.fillRect(QRectF(rect.left(), rect.bottom() - borderWidth, rect.width(), borderWidth), border);
        } else {
            const double half = borderWidth / 2;
            painter.setPen(QPen(border, borderWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
        }
    }
    painter.restore();
}

std::uint32_t DesktopAiTeamStyle::textHash(const QString &text) {
    std::uint32_t h = 0;
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1 : h;
}

QList<QColor> DesktopAiTeamStyle::accentColors(const DesktopTheme &c) {
    return {DesktopLayoutTokens::primaryColor(c), DesktopLayoutTokens::amberColor(c),
            DesktopLayoutTokens::violetColor(c), DesktopLayoutTokens::blueColor(c)};
}

int DesktopAiTeamStyle::accentIndexForText(const QString &text) {
    if (text.trimmed().isEmpty())
        return -1;
    return int(textHash(text) % 4u);
}

QColor DesktopAiTeamStyle::accentForText(const DesktopTheme &c, const QString &text) {
    const int index = accentIndexForText(text);
    return index < 0 ? DesktopLayoutTokens::primaryColor(c) : accentForIndex(c, index);
}

QColor DesktopAiTeamStyle::accentForIndex(const DesktopTheme &c, int index) {
    const auto colors = accentColors(c);
    return colors.at(int(std::abs(static_cast<long long>(index)) % colors.size()));
}

QColor DesktopAiTeamStyle::toneColor(const DesktopTheme &c, DesktopAiTeamTone tone) {
    switch (tone) {
    case DesktopAiTeamTone::primary: return DesktopLayoutTokens::primaryColor(c);
    case DesktopAiTeamTone::muted: return DesktopLayoutTokens::neutralMutedColor(c);
    case DesktopAiTeamTone::blue: return DesktopLayoutTokens::blueColor(c);
    case DesktopAiTeamTone::amber: return DesktopLayoutTokens::amberColor(c);
    case DesktopAiTeamTone::rose: return DesktopLayoutTokens::roseColor(c);
    case DesktopAiTeamTone::violet: return DesktopLayoutTokens::violetColor(c);
    }
    return DesktopLayoutTokens::primaryColor(c);
}

QString DesktopAiTeamStyle::avatarInitial(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    return QString(trimmed.at(0)).toUpper();
}

QWidget *DesktopAiTeamStyle::avatar(const QString &name, double size, const DesktopAiTeamAvatarOptions &options,
                                    QWidget *parent) {
    return new DesktopAiTeamAvatar(name, size, options, parent);
}

QWidget *DesktopAiTeamStyle::onlineBadge(bool online, QWidget *parent) {
    if (!online)
        return badge(QStringLiteral("离线"), DesktopAiTeamTone::muted, parent);
    auto *pill = new AiTeamPill([](const DesktopTheme &c) {
        const QColor primary = DesktopLayoutTokens::primaryColor(c);
        return std::pair{colorAtAlpha(primary, 0.12), colorAtAlpha(primary, 0.34)};
    }, parent);
    pill->setObjectName(QStringLiteral("onlineBadge"));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(5, 0, 8, 0);
    row->setSpacing(3); // the dot's glow takes the other 3 of the gap of 6
    row->addWidget(new AiTeamOnlineDot(pill), 0, Qt::AlignVCenter);
    row->addWidget(aiTeamBadgeText(QStringLiteral("在线"), [](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopLayoutTokens::primaryStrongColor(c), 11.0, 700, std::nullopt, 0.0};
    }, pill), 0, Qt::AlignVCenter);
    return pill;
}

QWidget *DesktopAiTeamStyle::badge(const QString &text, DesktopAiTeamTone tone, QWidget *parent) {
    // Only the muted look is in use; other tones take their colour for the text on the same pill.
    auto *pill = new AiTeamPill([](const DesktopTheme &c) {
        return std::pair{DesktopLayoutTokens::neutralSurfaceSoftColor(c), DesktopAiTeamStyle::line(c)};
    }, parent);
    pill->setObjectName(QStringLiteral("badge"));
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 0, 8, 0);
    auto *label = aiTeamBadgeText(text, [tone](const DesktopTheme &c) {
        return DesktopTextStyle{DesktopAiTeamStyle::toneColor(c, tone), 11.0, 700, std::nullopt, 0.0};
    }, pill);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 0, Qt::AlignVCenter);
    return pill;
}

QWidget *DesktopAiTeamStyle::tonalIcon(std::function<QColor(const DesktopTheme &)> color, const QString &icon,
                                       double iconSize, double boxSize, QWidget *parent) {
    return new AiTeamTonalIcon(std::move(color), icon, iconSize, boxSize, parent);
}

QWidget *DesktopAiTeamStyle::loadingIndicator(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setFixedSize(22, 22);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new NoteProgressIndicator(22, DesktopLayoutTokens::primaryColor(currentDesktopTheme()), box));
    return box;
}

QColor DesktopAiTeamStyle::rowSurface(const DesktopTheme &c, bool hovered, bool selected) {
    if (selected)
        return DesktopLayoutTokens::neutralSurfacePressedColor(c);
    if (hovered)
        return DesktopLayoutTokens::neutralSurfaceHoverColor(c);
    return Qt::transparent;
}

QColor DesktopAiTeamStyle::cardSurface(const DesktopTheme &c) {
    return DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.96);
}

DesktopAiTeamBoxDecoration DesktopAiTeamStyle::softCardDecoration(const DesktopTheme &c) {
    return {cardSurface(c), line(c), 1, 8, false};
}

DesktopAiTeamBoxDecoration DesktopAiTeamStyle::panelHeaderDecoration(const DesktopTheme &c) {
    return {DesktopLayoutTokens::neutralSurfaceRaisedColor(c), line(c), 1, 0, true};
}

DesktopInputDecoration DesktopAiTeamStyle::fieldDecoration(const DesktopTheme &c, const QString &label,
                                                           const std::optional<QString> &hintText) {
    DesktopInputDecoration d;
    d.dense = true;
    d.filled = true;
    d.fillColor = DesktopLayoutTokens::neutralSurfaceMixColor(c, 0.86);
    d.labelText = label;
    d.hintText = hintText.value_or(QString());
    d.radius = 8;
    d.borderWidth = 1;
    d.border = line(c);
    d.enabledBorder = line(c);
    d.focusedBorder = colorAtAlpha(DesktopLayoutTokens::primaryColor(c), 0.52);
    return d;
}

QColor DesktopAiTeamStyle::dangerForegroundColor(const DesktopTheme &c) {
    return aiTeamPaletteColor(DesktopLayoutTokens::palette(c).onDanger);
}

DesktopButtonStyle DesktopAiTeamStyle::dangerActionButtonStyle(const DesktopTheme &c) {
    DesktopButtonStyle s;
    s.kind = DesktopButtonStyle::Kind::filled;
    s.radius = 8;
    s.elevation = 0;
    s.shadowColor = QColor(Qt::transparent);
    s.shrinkTapTarget = true;
    s.padding = QMarginsF(16, 0, 16, 0);
    s.minimumSize = QSizeF(64, 36);
    const QColor rose = DesktopLayoutTokens::roseColor(c);
    const QColor foreground = dangerForegroundColor(c);
    s.backgroundColor = [rose](ControlStates states) -> std::optional<QColor> {
        return states.testFlag(ControlState::disabled) ? colorAtAlpha(rose, 0.38) : rose;
    };
    s.foregroundColor = stateColorAll(foreground);
    s.iconColor = stateColorAll(foreground);
    s.overlayColor = [foreground](ControlStates states) -> std::optional<QColor> {
        if (states.testFlag(ControlState::pressed))
            return colorAtAlpha(foreground, 0.12);
        if (states.testFlag(ControlState::hovered))
            return colorAtAlpha(foreground, 0.08);
        return std::nullopt;
    };
    s.textStyle = DesktopTextStyle{std::nullopt, 13.0, 600, std::nullopt, 0.0};
    return s;
}

DesktopTextStyle DesktopAiTeamStyle::sidebarTitleStyle(const DesktopTheme &c, bool selected) {
    return {selected ? DesktopLayoutTokens::primaryStrongColor(c) : DesktopLayoutTokens::neutralTextColor(c), 13.0,
            selected ? 700 : 600, std::nullopt, 0.0};
}

DesktopTextStyle DesktopAiTeamStyle::sidebarDescriptionStyle(const DesktopTheme &c) {
    return {DesktopLayoutTokens::neutralMutedColor(c), 12.0, 400, 1.4, 0.0};
}

DesktopTextStyle DesktopAiTeamStyle::sectionTitleStyle(const DesktopTheme &c) {
    return {DesktopLayoutTokens::primaryStrongColor(c), 13.0, 700, std::nullopt, 0.0};
}

DesktopTextStyle DesktopAiTeamStyle::detailTitleStyle(const DesktopTheme &c) {
    return {DesktopLayoutTokens::neutralTextColor(c), 15.0, 700, std::nullopt, 0.0};
}

DesktopTextStyle DesktopAiTeamStyle::managementTitleStyle(const DesktopTheme &c) {
    return {DesktopLayoutTokens::neutralTextColor(c), 14.0, 700, std::nullopt, 0.0};
}

DesktopTextStyle DesktopAiTeamStyle::managementSubtitleStyle(const DesktopTheme &c) {
    return {DesktopLayoutTokens::neutralMutedColor(c), 12.0, 400, std::nullopt, 0.0};
}

DesktopTextStyle DesktopAiTeamStyle::fieldLabelStyle(const DesktopTheme &c) {
    return {DesktopLayoutTokens::primaryStrongColor(c), 12.0, 700, std::nullopt, 0.0};
}

QColor DesktopAiTeamStyle::line(const DesktopTheme &c, double alpha) {
    return DesktopLayoutTokens::neutralLineColor(c, alpha);
}

// ---- DesktopAiTeamRow ----

DesktopAiTeamRow::DesktopAiTeamRow(bool selected, QWidget *parent) : QWidget(parent), _selected(selected) {
    setCursor(Qt::PointingHandCursor);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
}

void DesktopAiTeamRow::setSelected(bool selected) {
    if (selected == _selected)
        return;
    _selected = selected;
    onSelectedChanged();
    update();
}

QColor DesktopAiTeamRow::backgroundColor() const {
    return DesktopAiTeamStyle::rowSurface(currentDesktopTheme(), _hovered, _selected);
}

void DesktopAiTeamRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void DesktopAiTeamRow::enterEvent(QEnterEvent *event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void DesktopAiTeamRow::leaveEvent(QEvent *event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void DesktopAiTeamRow::mouseReleaseEvent(QMouseEvent *event) {
    if (!rect().contains(event->position().toPoint()))
        return;
    if (event->button() == Qt::LeftButton)
        onTap(); // may delete this row
    else if (event->button() == Qt::RightButton)
        onSecondaryTap(event->globalPosition());
}

// ---- DesktopAiTeamAvatar ----

DesktopAiTeamAvatar::DesktopAiTeamAvatar(QString name, double size, DesktopAiTeamAvatarOptions options,
                                         QWidget *parent)
    : QWidget(parent), _name(std::move(name)), _size(size), _options(std::move(options)) {
    const int side = int(std::lround(size));
    setFixedSize(side, side);
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    loadImage();
}

QColor DesktopAiTeamAvatar::accent() const {
    return _options.color ? *_options.color : DesktopAiTeamStyle::accentForText(currentDesktopTheme(), _name);
}

bool DesktopAiTeamAvatar::showsImage() const { return !_image.isNull(); }

QSize DesktopAiTeamAvatar::sizeHint() const { return size(); }

void DesktopAiTeamAvatar::loadImage() {
    const QString address = _options.imageUrl.value_or(QString()).trimmed();
    if (address.isEmpty())
        return;
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        auto &cache = AccountAvatarCache::instance();
        if (auto image = cache.image(address)) {
            _image = *image;
            return;
        }
        connect(&cache, &AccountAvatarCache::finished, this, [this, address](const QString &done, bool) {
            if (done != address)
                return;
            if (auto image = AccountAvatarCache::instance().image(address); image && !image->isNull()) {
                _image = *image;
                update();
            }
        });
        return;
    }
    // A picture on this device (a path or a file: address); anything else shows the initial.
    const QString path = scheme == QLatin1String("file") ? url.toLocalFile() : (scheme.size() > 1 ? QString() : address);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > AccountAvatarCache::kMaxBodyBytes)
        return;
    _image = AccountAvatarCache::decode(file.readAll());
}

void DesktopAiTeamAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, _size, _size);
    QPainterPath circle;
    circle.addEllipse(box);
    p.setClipPath(circle);
    const QColor color = accent();
    p.fillRect(box, colorAtAlpha(color, 0.12));
    if (!_image.isNull()) {
        const QSizeF scaled = QSizeF(_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawImage(target, _image);
        return;
    }
    QFont font = DesktopTextStyle{color, 13.0, 800, std::nullopt, 0.0}.font(this->font());
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, initial());
}

} // namespace zorv
