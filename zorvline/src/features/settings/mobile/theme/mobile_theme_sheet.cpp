/*
 * Lets the user pick light or dark mode, a colour scheme, custom colours and a text size in a
 * bottom sheet, and sums up the current choice in one line. The sheet copies the stored state into
 * its fields once, and rebuild() draws the list from those fields alone. A tap sets a field,
 * redraws, then writes to the configuration store or the theme service and at last calls the
 * change callback. A custom colour first passes through a dialog that is awaited, and is then
 * applied as the "custom" scheme. Theme changes from the service queue one more redraw.
 */
#include "features/settings/mobile/theme/mobile_theme_sheet.h"
#include "moc_mobile_theme_sheet.cpp"

#include "core/config/config_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_sheet_parts.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text_field.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/dialog_styles.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/mobile/drawboard_sheet_frame.h"
#include "zorv_ui/popup_overlay.h"
#include "zorv_ui/toast_overlay.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace zorv {

// ---- options and summary ----

const QList<MobileThemeSizeOption> &MobileThemeSizeOption::all() {
    // The list is built once and lives until the program ends. Callers hold references into it,
    // and rebuild() compares the addresses of its elements, so it must stay a single shared list.
    static const QList<MobileThemeSizeOption> options{
        {QStringLiteral("紧凑"), QStringLiteral("更高信息密度"), 14},
        {QStringLiteral("标准"), QStringLiteral("设计稿默认尺寸"), 16},
        {QStringLiteral("舒展"), QStringLiteral("更轻松的阅读节奏"), 18},
        {QStringLiteral("大号"), QStringLiteral("更醒目的文字层级"), 20},
    };
    return options;
}

// The strict comparison keeps the earlier, smaller option on a tie: 15 is one away from both 14
// and 16 and gives 14. Sizes beyond the ends give the end options, so 10 gives 14 and 40 gives 20.
// The result refers into all() and needs no copy.
const MobileThemeSizeOption &MobileThemeSizeOption::nearest(double size) {
    const QList<MobileThemeSizeOption> &options = all();
    const MobileThemeSizeOption *best = &options.first();
    for (const MobileThemeSizeOption &option : options)
        if (std::abs(option.size - size) < std::abs(best->size - size))
            best = &option;
    return *best;
}

namespace {

// A missing value and a value of another type both end as "classic", so callers always get a
// scheme id and need no error path.
QString mobileThemeStoredScheme() {
    try {
        return configService().readConfig<QString>(ThemeKeys::mobileScheme, QStringLiteral("classic")).value_or(QStringLiteral("classic"));
    } catch (const ConfigTypeError &) {
        return QStringLiteral("classic");
    }
}

// A missing or wrongly typed value reaches the decoder as an empty optional, so the choice of
// fallback colours lies with decodeCustomPalette.
CustomPalette mobileThemeStoredPalette() {
    std::optional<QString> text;
    try {
        text = configService().readConfig<QString>(ThemeKeys::mobileCustomPalette);
    } catch (const ConfigTypeError &) {
        text.reset();
    }
    return MobileThemePresets::decodeCustomPalette(text);
}

} // namespace

// Reads the store and the service at each call and not an open sheet's fields. A brightness that
// is absent or neither "dark" nor "light" counts as following the system; an empty optional equals
// neither string.
QString mobileThemeSummary() {
    const QString name = MobileThemePresets::resolve(mobileThemeStoredScheme()).name;
    const std::optional<QString> &brightness = themeService().brightness;
    QString mode = QStringLiteral("跟随系统");
    if (brightness == QStringLiteral("dark"))
        mode = QStringLiteral("深色");
    else if (brightness == QStringLiteral("light"))
        mode = QStringLiteral("浅色");
    return name + QStringLiteral(" · ") + mode;
}

// ---- colour dialog ----

namespace {

// A circle of one colour.
class MobileThemeColorDot : public QWidget {
public:
    MobileThemeColorDot(QColor color, int size, QWidget *parent = nullptr) : QWidget(parent), _color(color) {
        setFixedSize(size, size);
        // A tap on the dot falls through to the widget below it, so a dot inside a tappable tile
        // doesn't swallow the tile's tap.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setColor(QColor color) {
        _color = color;
        update();
    }
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(_color);
        p.setPen(QPen(QColor(0, 0, 0, 40), 1));
        // The inset of 1 px keeps the outline, which is drawn half outside the path, within the
        // widget.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor _color;
};

void mobileThemeSnackBar(QWidget *context, const QString &text) {
    ui::ToastOverlay *overlay = ui::ToastOverlay::of(context);
    // Without a toast overlay around the context the message is dropped. The label is made after
    // this check, so nothing is left over.
    if (!overlay)
        return;
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("MobileThemeSnackBar"));
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(30,30,30,230); color: white; border-radius: 8px; padding: 10px 16px; }"));
    // Measured after the style sheet is set, so that the size includes the padding.
    label->adjustSize();
    overlay->showToast(label, std::chrono::seconds(4));
}

} // namespace

// Accepts "#" and exactly six hex digits in either case, with blanks around them. " #2f7ed8 "
// gives 0xFF2F7ED8; "2F7ED8" and "#FFF" give none. The pattern has checked the digits before
// toUInt, so the conversion can't fail, and the colour is always opaque.
std::optional<ArgbColor> MobileThemeColorDialog::parse(const QString &text) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString trimmed = text.trimmed();
    if (!hex.match(trimmed).hasMatch())
        return std::nullopt;
    return ArgbColor::fromArgb32(0xFF000000u | trimmed.mid(1).toUInt(nullptr, 16));
}

// Makes the card without showing it. The result leaves through closeDesktopDialog as a QVariant: a
// QColor when saved, an invalid one when cancelled. show() tells the two apart by that type, so
// both ends must agree on it.
MobileAlertCard *MobileThemeColorDialog::build(const QString &title, const ArgbColor &current) {
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *dot = new MobileThemeColorDot(current.toQColor(), 44);
    dot->setObjectName(QStringLiteral("MobileThemeColorDialogDot"));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    auto *field = new DesktopTextField(
        DialogStyles::inputDecoration(currentDesktopTheme(), QStringLiteral("#2F7ED8"), QStringLiteral("HEX")));
    field->setObjectName(QStringLiteral("MobileThemeColorDialogField"));
    // These hints only guide an on-screen keyboard and don't restrict the text; parse() decides
    // what is valid.
    field->edit()->setInputMethodHints(Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText);
    field->setText(MobileThemePresets::colorToHex(current));
    row->addWidget(field, 1);
    const QColor fallback = current.toQColor();
    // While the text is incomplete the dot goes back to the colour the dialog opened with, not to
    // the last valid one. The connection ends with the dot, so the captured pointer isn't used
    // after it is gone.
    QObject::connect(field, &DesktopTextField::textChanged, dot, [dot, fallback](const QString &text) {
        const std::optional<ArgbColor> typed = MobileThemeColorDialog::parse(text);
        dot->setColor(typed ? typed->toQColor() : fallback);
    });
    auto *cancel = new DesktopButton({
        .label = QStringLiteral("取消"),
        .style = [](const DesktopTheme &c) { return DialogStyles::secondaryButtonStyle(c); },
    });
    auto *save = new DesktopButton({
        .label = QStringLiteral("保存"),
        .style = [](const DesktopTheme &c) { return DialogStyles::primaryButtonStyle(c); },
    });
    cancel->setOnPressed([cancel] { closeDesktopDialog(cancel, QVariant()); });
    // Shared by the save button and the field's submit signal. Text that doesn't parse shows a
    // message and leaves the dialog open with what was typed.
    auto submit = [field] {
        const std::optional<ArgbColor> color = parse(field->text());
        if (!color) {
            mobileThemeSnackBar(field, refusal);
            return;
        }
        closeDesktopDialog(field, QVariant::fromValue(color->toQColor()));
    };
    save->setOnPressed(submit);
    QObject::connect(field, &DesktopTextField::submitted, field, submit);
    auto *card = new MobileAlertCard(title, content, {cancel, save});
    // The focus waits for the event loop because the card is not on screen yet while build() runs.
    // If the field is deleted first, the timer does nothing.
    QTimer::singleShot(0, field, [field] { field->edit()->setFocus(Qt::OtherFocusReason); });
    return card;
}

QCoro::Task<std::optional<ArgbColor>> MobileThemeColorDialog::show(QWidget *context, QString title, ArgbColor current) {
    MobileAlertCard *card = build(title, current);
    QCoro::Task<QVariant> showing = MobileDialog::showCard(context, card);
    QVariant value = co_await showing;
    // Any result that is not a QColor, such as the empty one from the cancel button, means no
    // choice.
    if (value.typeId() == QMetaType::QColor)
        co_return std::optional<ArgbColor>(ArgbColor::fromQColor(value.value<QColor>()));
    co_return std::nullopt;
}

// ---- sheet pieces ----

namespace {

// The scheme's look in a small box: primary to 46 %, the second colour to 72 %, the cool accent
// after, with three small bars over it.
class MobileThemeSwatch : public QWidget {
public:
    MobileThemeSwatch(QColor primary, QColor second, QColor cool, QWidget *parent = nullptr)
        : QWidget(parent), _primary(primary), _second(second), _cool(cool) {
        setObjectName(QStringLiteral("MobileThemeSwatch"));
        setFixedSize(44, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, _primary);
        // Each colour is set at both ends of its stretch, and the next begins 0.0001 later. That
        // gives hard edges; with single stops the colours would run into each other.
        g.setColorAt(0.46, _primary);
        g.setColorAt(0.4601, _second);
        g.setColorAt(0.72, _second);
        g.setColorAt(0.7201, _cool);
        g.setColorAt(1, _cool);
        QPainterPath box;
        box.addRoundedRect(r, 8, 8);
        p.fillPath(box, g);
        p.setPen(QPen(QColor(0, 0, 0, 28), 1));
        p.drawPath(box);
        const QList<QColor> bars{QColor(255, 255, 255, 209), QColor(0, 0, 0, 56), QColor(0, 0, 0, 140)};
        const double w = 6, gap = 3, h = 4;
        // Centres the three bars: 3 × 6 + 2 × 3 = 24 px wide around the middle at 22, so they
        // start at 10, 19 and 28 and leave 10 px on either side.
        double x = r.center().x() - (3 * w + 2 * gap) / 2;
        p.setPen(Qt::NoPen);
        for (const QColor &c : bars) {
            p.setBrush(c);
            p.drawRoundedRect(QRectF(x, r.bottom() - 9, w, h), 2, 2);
            x += w + gap;
        }
    }

private:
    QColor _primary, _second, _cool;
};

// The light palette is used even in dark mode. The custom scheme shows its background as the
// second colour, where the others show their surface.
MobileThemeSwatch *mobileThemeSwatchOf(const MobileThemePreset &preset) {
    const bool custom = preset.id == QStringLiteral("custom");
    const MobileThemePalette &light = preset.light;
    return new MobileThemeSwatch(light.primary.toQColor(), (custom ? light.bg : light.surface).toQColor(), light.blue.toQColor());
}

// A field of the list: its label above its content.
QWidget *mobileThemeField(const QString &label, QWidget *content, bool gapBelow) {
    auto *field = new QWidget;
    auto *column = new QVBoxLayout(field);
    // The list itself has no spacing between its fields, so the gap to the next one is part of
    // this field's bottom margin.
    column->setContentsMargins(0, 0, 0, gapBelow ? 18 : 0);
    column->setSpacing(8);
    auto *caption = new MobileKitText(label, MobileTextStyle::labelSmall, true, MobileKitText::Role::onSurfaceVariant, 1);
    caption->setObjectName(QStringLiteral("MobileThemeFieldLabel"));
    column->addWidget(caption);
    column->addWidget(content);
    return field;
}

// An option row or chip: tinted, bordered and checked when selected.
MobileSurfaceCard *mobileThemeOption(QWidget *child, bool selected, double borderShare, std::function<void()> onTap,
                                     const MobileKitColors &colors, QMarginsF padding = QMarginsF(12, 10, 12, 10)) {
    MobileSurfaceCard::Settings card;
    card.child = child;
    card.padding = padding;
    card.color = selected ? MobileKitColors::at(colors.primary, 14) : MobileKitColors::at(colors.surface, 70);
    card.borderColor = selected ? MobileKitColors::at(colors.primary, borderShare) : MobileKitColors::at(colors.outlineVariant, 70);
    card.onTap = std::move(onTap);
    auto *option = new MobileSurfaceCard(std::move(card));
    // The property records the state on the widget. The card's look doesn't follow it: a new
    // selection makes new cards in rebuild().
    option->setProperty("selected", selected);
    return option;
}

QWidget *mobileThemeOptionRow(QWidget *lead, const QString &title, const QString &subtitle, bool selected,
                              const MobileKitColors &colors) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    box->addWidget(lead, 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    // With the width ignored, a long title or subtitle can't widen the row; the texts get what the
    // lead and the check mark leave over.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *name = new MobileKitText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1);
    name->setObjectName(QStringLiteral("MobileThemeOptionTitle"));
    column->addWidget(name);
    auto *line = new MobileKitText(subtitle, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
    line->setObjectName(QStringLiteral("MobileThemeOptionSubtitle"));
    column->addWidget(line);
    box->addWidget(texts, 1, Qt::AlignVCenter);
    if (selected) {
        QWidget *check = mobileAdaptiveIcon(QStringLiteral("check"), colors.primary, 20);
        check->setObjectName(QStringLiteral("MobileThemeOptionCheck"));
        box->addWidget(check, 0, Qt::AlignVCenter);
    }
    return row;
}

// "Aa" in a small frame, at the option's size less 2 (11 to 18).
class MobileThemeSizeMark : public QWidget {
public:
    // The four options give 12, 14, 16 and 18. The clamp keeps "Aa" inside the fixed 40 × 32 frame
    // for any other size.
    MobileThemeSizeMark(double size, QWidget *parent = nullptr) : QWidget(parent), _size(std::clamp(size - 2, 11.0, 18.0)) {
        setFixedSize(40, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Colours are looked up at each paint, so a repaint after a theme change needs no new
        // widget.
        const MobileKitColors colors = MobileKitColors::of(this);
        p.setPen(QPen(MobileKitColors::at(colors.outlineVariant, 90), 1));
        p.setBrush(MobileKitColors::at(colors.surface, 80));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        QFont f = mobileKitFont(MobileTextStyle::titleSmall, true);
        f.setPixelSize(int(std::lround(_size)));
        p.setFont(f);
        p.setPen(colors.primary);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Aa"));
    }

private:
    double _size;
};

// towardsB runs from 0 (all a) to 1 (all b), and alpha is mixed like the other channels. A red of
// 200 blended towards 100 at 0.42 gives 158. Values outside 0 to 1 could leave the 0 to 255 range
// that QColor needs.
QColor mobileThemeBlend(QColor a, QColor b, double towardsB) {
    auto mix = [&](int x, int y) { return int(std::lround(x + (y - x) * towardsB)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

} // namespace

// ---- sheet ----

MobileThemeSheet::MobileThemeSheet(std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), _onChanged(std::move(onChanged)) {
    // The handle, header, hairline and scroll area made here stay for the sheet's whole life;
    // rebuild() replaces just the list inside the scroll area.
    setObjectName(QStringLiteral("MobileThemeSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _handle = new MobileSheetHandle(this);
    _handle->setObjectName(QStringLiteral("MobileThemeSheetHandle"));
    column->addWidget(_handle);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("MobileThemeSheetHeader"));
    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(20, 0, 12, 10);
    auto *title = new MobileKitText(QStringLiteral("配色主题"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    title->setObjectName(QStringLiteral("MobileThemeSheetTitle"));
    headerRow->addWidget(title, 1);
    auto *closeIcon = mobileAdaptiveIcon(QStringLiteral("x"), MobileKitColors::of(parent).onSurfaceVariant, 20);
    MobileSurfaceCard::Settings close;
    close.child = closeIcon;
    close.padding = QMarginsF(6, 6, 6, 6);
    close.color = QColor(Qt::transparent);
    close.borderColor = QColor(Qt::transparent);
    QPointer<MobileThemeSheet> self(this);
    // The popup is looked up at the tap, because the sheet is not inside one yet while it is
    // constructed. Where there is none, as in a screenshot scene, the tap does nothing.
    close.onTap = [self] {
        if (self)
            if (ui::PopupWindowWidget *popup = ui::PopupWindowWidget::enclosing(self))
                popup->close();
    };
    auto *closeButton = new MobileSurfaceCard(std::move(close));
    closeButton->setObjectName(QStringLiteral("MobileThemeSheetClose"));
    _close = closeButton;
    headerRow->addWidget(closeButton, 0, Qt::AlignVCenter);
    column->addWidget(_header);
    auto *hairline = new QWidget(this);
    // rebuild() finds the line by this name to recolour it, so the two strings must stay equal.
    hairline->setObjectName(QStringLiteral("MobileThemeSheetHairline"));
    hairline->setFixedHeight(1);
    column->addWidget(hairline);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("MobileThemeSheetScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list scrolls without a scroll bar.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    new MobileTouchScroll(_scroll);
    column->addWidget(_scroll, 1);
    // The theme service restyles the app while the sheet is open: the tints follow.
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] { changed(); });
    // The order matters: rebuild() draws from the fields that _loadState() fills, and it needs the
    // scroll area made above.
    _loadState();
    rebuild();
}

// Called from the constructor only. Later redraws use the fields as the update methods left them
// and don't read the store again.
void MobileThemeSheet::_loadState() {
    const std::optional<QString> &brightness = themeService().brightness;
    // The optional is read only after a comparison has matched, which proves that it holds a
    // value. Everything else becomes "auto", the value of the first mode chip.
    themeMode = brightness == QStringLiteral("light") || brightness == QStringLiteral("dark") ? *brightness : QStringLiteral("auto");
    themeScheme = mobileThemeStoredScheme();
    customPalette = mobileThemeStoredPalette();
    fontSize = themeService().fontSize;
}

// Adds up the parts, with 1 for the hairline. The list's height comes from its own layout, because
// a scroll area's size hint is bounded and would report a long list as too short. The host can
// then limit the height and let the rest scroll.
QSize MobileThemeSheet::sizeHint() const {
    const int list = _scroll->widget() && _scroll->widget()->layout() ? _scroll->widget()->layout()->sizeHint().height() : 0;
    return QSize(360, _handle->minimumHeight() + _header->sizeHint().height() + 1 + list);
}

// Gathers bursts: setting a scheme touches the theme service three times in a row, and however
// many signals that raises in one turn, one redraw follows. The flag is cleared before rebuild(),
// so a signal raised during the redraw queues another.
void MobileThemeSheet::changed() {
    if (_rebuildQueued)
        return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildQueued = false;
        rebuild();
    });
}

// Makes the whole list anew from the fields and stores nothing, so it may run at any time after
// the constructor has set up the frame. It keeps the scroll position, and it can be called from a
// tap on a widget of the list it replaces.
void MobileThemeSheet::rebuild() {
    const MobileKitColors colors = MobileKitColors::of(this);
    if (auto *hairline = findChild<QWidget *>(QStringLiteral("MobileThemeSheetHairline"))) {
        hairline->setAutoFillBackground(true);
        QPalette pal = hairline->palette();
        pal.setColor(QPalette::Window, colors.outlineVariant);
        hairline->setPalette(pal);
    }
    QPointer<MobileThemeSheet> self(this);
    // These pointers lead to widgets of the old list, which is about to go; they are filled again
    // below. The custom panel and the reset button stay null unless the custom scheme is chosen.
    _chips.clear();
    _schemes.clear();
    _sizes.clear();
    _customFields.clear();
    _customPanel = nullptr;
    _reset = nullptr;

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("MobileThemeSheetList"));
    auto *column = new QVBoxLayout(list);
    // The end clears the bottom inset (none on this platform).
    column->setContentsMargins(16, 14, 16, 20);
    column->setSpacing(0);

    // 明暗模式
    {
        auto *chips = new QWidget;
        auto *row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        const QList<QPair<QString, QString>> modes{{QStringLiteral("跟随系统"), QStringLiteral("auto")},
                                                   {QStringLiteral("浅色"), QStringLiteral("light")},
                                                   {QStringLiteral("深色"), QStringLiteral("dark")}};
        for (const auto &[label, mode] : modes) {
            const bool selected = themeMode == mode;
            auto *text = new MobileKitText(label, MobileTextStyle::labelLarge, true,
                                           selected ? MobileKitText::Role::primary : MobileKitText::Role::onSurface, 1);
            text->setAlignment(Qt::AlignHCenter);
            // The tap comes long after this loop and its local list are gone, so the handler keeps
            // its own copy of the mode.
            const QString chosen = mode;
            MobileSurfaceCard *chip = mobileThemeOption(text, selected, 42, [self, chosen] {
                if (self)
                    fireAndForget(self->_updateThemeMode(chosen));
            }, colors, QMarginsF(8, 9, 8, 9));
            chip->setObjectName(QStringLiteral("MobileThemeModeChip"));
            chip->setProperty("mode", mode);
            chip->setProperty("label", label);
            _chips << chip;
            row->addWidget(chip, 1);
        }
        column->addWidget(mobileThemeField(QStringLiteral("明暗模式"), chips, true));
    }

    // 配色方案
    {
        auto *options = new QWidget;
        auto *v = new QVBoxLayout(options);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        for (const MobileThemePreset &listed : MobileThemePresets::presets()) {
            const bool custom = listed.id == QStringLiteral("custom");
            // The listed custom entry is swapped for one made from the user's palette, so its
            // swatch shows the chosen colours even while another scheme is active.
            const MobileThemePreset preset = custom ? MobileThemePresets::customPreset(customPalette) : listed;
            const bool selected = themeScheme == preset.id;
            const QString id = preset.id;
            MobileSurfaceCard *option = mobileThemeOption(
                mobileThemeOptionRow(mobileThemeSwatchOf(preset), preset.name, preset.description, selected, colors), selected, 46,
                [self, id] {
                    if (self)
                        fireAndForget(self->_updateThemeScheme(id));
                },
                colors);
            option->setObjectName(QStringLiteral("MobileThemeSchemeOption"));
            option->setProperty("schemeId", id);
            _schemes << option;
            v->addWidget(option);
        }
        // With the custom scheme the panel comes right below and brings its own margins, so the
        // field leaves out its gap.
        column->addWidget(mobileThemeField(QStringLiteral("配色方案"), options, themeScheme != QStringLiteral("custom")));
    }

    // The custom panel.
    if (themeScheme == QStringLiteral("custom")) {
        // Normalised before use because each field's colour is read below with at(), which needs
        // an entry for every key in customFields().
        const CustomPalette palette = MobileThemePresets::normalizeCustomPalette(customPalette);
        auto *panel = new QWidget;
        auto *v = new QVBoxLayout(panel);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(12);
        auto *head = new QHBoxLayout;
        head->setSpacing(12);
        head->addWidget(mobileThemeSwatchOf(MobileThemePresets::customPreset(palette)), 0, Qt::AlignVCenter);
        auto *headTexts = new QVBoxLayout;
        headTexts->setSpacing(2);
        headTexts->addWidget(new MobileKitText(QStringLiteral("自定义星盘"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1));
        QStringList hexes;
        for (const MobileCustomColorField &field : MobileThemePresets::customFields())
            hexes << MobileThemePresets::colorToHex(palette.at(field.key));
        auto *joined = new MobileKitText(hexes.join(QStringLiteral(" · ")), MobileTextStyle::caption, false,
                                         MobileKitText::Role::onSurfaceVariant, 1);
        joined->setObjectName(QStringLiteral("MobileThemeCustomSummary"));
        headTexts->addWidget(joined);
        head->addLayout(headTexts, 1);
        v->addLayout(head);
        auto *grid = new QGridLayout;
        grid->setSpacing(8);
        const QList<MobileCustomColorField> &fields = MobileThemePresets::customFields();
        for (int i = 0; i < fields.size(); ++i) {
            const MobileCustomColorField field = fields[i];
            const ArgbColor color = palette.at(field.key);
            auto *tile = new QWidget;
            auto *row = new QHBoxLayout(tile);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            auto *texts = new QWidget;
            texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            auto *tv = new QVBoxLayout(texts);
            tv->setContentsMargins(0, 0, 0, 0);
            tv->setSpacing(1);
            tv->addWidget(new MobileKitText(field.label, MobileTextStyle::bodySmall, true, MobileKitText::Role::onSurface, 1));
            auto *hex = new MobileKitText(MobileThemePresets::colorToHex(color), MobileTextStyle::caption, false,
                                          MobileKitText::Role::onSurfaceVariant, 1);
            hex->setObjectName(QStringLiteral("MobileThemeCustomHex"));
            tv->addWidget(hex);
            row->addWidget(texts, 1);
            row->addWidget(new MobileThemeColorDot(color.toQColor(), 24), 0, Qt::AlignVCenter);
            MobileSurfaceCard::Settings box;
            box.child = tile;
            box.padding = QMarginsF(10, 8, 10, 8);
            box.color = MobileKitColors::at(colors.surface, 80);
            box.borderColor = MobileKitColors::at(colors.outlineVariant, 80);
            const QString key = field.key;
            // The handler holds the colour drawn on this tile, and the dialog opens with it. A
            // changed palette makes new tiles, so the copy doesn't go stale.
            box.onTap = [self, key, color] {
                if (self)
                    fireAndForget(self->_showCustomColorDialog(key, color));
            };
            auto *fieldTile = new MobileSurfaceCard(std::move(box));
            fieldTile->setObjectName(QStringLiteral("MobileThemeCustomField"));
            fieldTile->setProperty("field", key);
            _customFields << fieldTile;
            // Two columns, filled row by row: the field at index 3 goes to row 1, column 1.
            grid->addWidget(fieldTile, i / 2, i % 2);
        }
        // Equal stretch, together with the ignored text widths, keeps both columns equally wide
        // whatever the labels say.
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        v->addLayout(grid);
        auto *resetText = new MobileKitText(QStringLiteral("恢复默认"), MobileTextStyle::labelLarge, true, MobileKitText::Role::primary, 1);
        resetText->setAlignment(Qt::AlignHCenter);
        MobileSurfaceCard::Settings reset;
        reset.child = resetText;
        reset.padding = QMarginsF(12, 10, 12, 10);
        reset.color = QColor(Qt::transparent);
        reset.borderColor = MobileKitColors::at(colors.primary, 60);
        reset.onTap = [self] {
            if (self)
                fireAndForget(self->_resetCustomPalette());
        };
        auto *resetButton = new MobileSurfaceCard(std::move(reset));
        resetButton->setObjectName(QStringLiteral("MobileThemeCustomReset"));
        _reset = resetButton;
        v->addWidget(resetButton);
        MobileSurfaceCard::Settings frame;
        frame.child = panel;
        frame.padding = QMarginsF(14, 14, 14, 14);
        // The 18 below stands in for the gap that the scheme field left out, and the 8 above
        // matches the spacing between the options.
        frame.margin = QMarginsF(0, 8, 0, 18);
        frame.color = mobileThemeBlend(colors.surface, colors.surfaceContainerHighest, 0.42);
        frame.borderColor = colors.outlineVariant;
        auto *customPanel = new MobileSurfaceCard(std::move(frame));
        customPanel->setObjectName(QStringLiteral("MobileThemeCustomPanel"));
        _customPanel = customPanel;
        column->addWidget(customPanel);
    }

    // 主题大小
    {
        auto *options = new QWidget;
        auto *v = new QVBoxLayout(options);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(8);
        const MobileThemeSizeOption &current = _currentThemeSizeOption();
        for (const MobileThemeSizeOption &size : MobileThemeSizeOption::all()) {
            // Compares addresses, not values, so _currentThemeSizeOption() must return an element
            // of all() itself. A copy would leave every row unselected.
            const bool selected = &size == &current;
            const QString second = size.description + QStringLiteral(" · ") + QString::number(std::lround(size.size)) + QStringLiteral(" px");
            const double value = size.size;
            MobileSurfaceCard *option = mobileThemeOption(
                mobileThemeOptionRow(new MobileThemeSizeMark(size.size), size.label, second, selected, colors), selected, 46,
                [self, value] {
                    if (self)
                        fireAndForget(self->_updateFontSize(value));
                },
                colors);
            option->setObjectName(QStringLiteral("MobileThemeSizeOption"));
            option->setProperty("label", size.label);
            _sizes << option;
            v->addWidget(option);
        }
        column->addWidget(mobileThemeField(QStringLiteral("主题大小"), options, false));
    }
    // Takes up the spare height when the list is shorter than the view, so the fields stay
    // together at the top.
    column->addStretch(1);

    // The old list goes after this turn: a tap on it may be what rebuilt it.
    const int scrolled = _scroll->verticalScrollBar()->value();
    // setWidget() deletes the widget it replaces at once. Taking the old list out first hands it
    // to this method, and deleteLater() can then put off its end.
    if (QWidget *old = _scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    _scroll->setWidget(list);
    _scroll->verticalScrollBar()->setValue(scrolled);
    // The first setValue() is cut to the bar's range at that moment, which may not cover the new
    // list yet. This one repeats it after the layout has run, so the list doesn't jump on a tap.
    QTimer::singleShot(0, _scroll, [scroll = _scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    // The list's height may have changed, for instance when the custom panel appears, and
    // sizeHint() depends on it.
    updateGeometry();
}

void MobileThemeSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintMobileSheetCard(p, QRectF(rect()), 22, MobileKitColors::of(this).surface);
}

// The field and the list change first, so the chip answers the tap before the service restyles the
// app. Nothing is awaited here; the co_return makes the body a coroutine like the other updates.
QCoro::Task<> MobileThemeSheet::_updateThemeMode(QString mode) {
    themeMode = mode;
    rebuild();
    themeService().setBrightness(mode);
    if (_onChanged) {
        // The callback runs from a local copy, so it stays alive even if it destroys the sheet and
        // _onChanged with it. No member is used after the call.
        const std::function<void()> call = _onChanged;
        call();
    }
    co_return;
}

QCoro::Task<> MobileThemeSheet::_updateThemeScheme(QString id) {
    // The custom preset is made from customPalette, so a caller with a new palette must set that
    // field first.
    const MobileThemePreset preset =
        id == QStringLiteral("custom") ? MobileThemePresets::customPreset(customPalette) : MobileThemePresets::resolve(id);
    // Takes the id of the resolved preset, not the one passed in, so the marked row, the stored id
    // and the applied colours all belong to the same scheme.
    themeScheme = preset.id;
    rebuild();
    configService().writeConfig<QString>(ThemeKeys::mobileScheme, preset.id);
    themeService().setPrimaryColor(preset.light.primary);
    themeService().setBackgroundColor(preset.light.bg);
    // One theme service colours both layouts, and its desktop preset decides the pages' colours
    // whenever one is set: the scheme takes the preset of its own id, light and dark; the custom
    // scheme has none, so its primary colour decides them.
    themeService().setDesktopThemeScheme(preset.id == u"custom" ? QString() : preset.id);
    if (_onChanged) {
        const std::function<void()> call = _onChanged;
        call();
    }
    co_return;
}

// Follows the same order as the other updates. There is no write to the configuration store here;
// the size goes to the theme service.
QCoro::Task<> MobileThemeSheet::_updateFontSize(double size) {
    fontSize = size;
    rebuild();
    themeService().setFontSize(size);
    if (_onChanged) {
        const std::function<void()> call = _onChanged;
        call();
    }
    co_return;
}

QCoro::Task<> MobileThemeSheet::_showCustomColorDialog(QString fieldKey, ArgbColor current) {
    // The sheet can be closed and deleted while the dialog is open, and then "this" would no
    // longer be valid after the await.
    QPointer<MobileThemeSheet> self(this);
    // A key that matches no field stays as the title.
    QString title = fieldKey;
    for (const MobileCustomColorField &field : MobileThemePresets::customFields())
        if (field.key == fieldKey)
            title = field.label;
    QCoro::Task<std::optional<ArgbColor>> showing = MobileThemeColorDialog::show(this, title, current);
    std::optional<ArgbColor> chosen = co_await showing;
    // Applies the colour if one was saved and the sheet still exists and is on screen. The
    // visibility test also covers a sheet that is closed but not deleted yet.
    if (chosen && self && self->isVisible()) {
        QCoro::Task<> update = self->_updateCustomPaletteColor(fieldKey, *chosen);
        co_await update;
    }
}

QCoro::Task<> MobileThemeSheet::_updateCustomPaletteColor(QString fieldKey, ArgbColor color) {
    bool known = false;
    for (const MobileCustomColorField &field : MobileThemePresets::customFields())
        known = known || field.key == fieldKey;
    // Stops before the palette is touched, so no key outside customFields() gets into it or into
    // the store.
    if (!known)
        co_return;
    CustomPalette palette = MobileThemePresets::normalizeCustomPalette(customPalette);
    palette[fieldKey] = color;
    // Must come before _updateThemeScheme(), which builds the custom preset from this field;
    // otherwise the previous colours would be applied.
    customPalette = palette;
    rebuild();
    configService().writeConfig<QString>(ThemeKeys::mobileCustomPalette, MobileThemePresets::encodeCustomPalette(palette));
    // Applying the scheme, and not just storing the palette, is what sends the new colours to the
    // theme service, selects "custom" and calls the change callback.
    QCoro::Task<> apply = _updateThemeScheme(QStringLiteral("custom"));
    co_await apply;
}

// Takes the same path as a colour change: field, redraw, store, then the scheme. The default
// colours are written out as a palette; the stored entry is not removed.
QCoro::Task<> MobileThemeSheet::_resetCustomPalette() {
    customPalette = MobileThemePresets::defaultCustomPalette();
    rebuild();
    configService().writeConfig<QString>(ThemeKeys::mobileCustomPalette, MobileThemePresets::encodeCustomPalette(customPalette));
    QCoro::Task<> apply = _updateThemeScheme(QStringLiteral("custom"));
    co_await apply;
}

QCoro::Task<> showMobileThemeSheet(QWidget *context, std::function<void()> onChanged) {
    ui::PopupOverlay *overlay = context ? ui::PopupOverlay::of(context) : nullptr;
    // Without a context or an overlay the task completes at once. No sheet is made and onChanged
    // is never called.
    if (!overlay)
        co_return;
    // The context serves as parent during construction so that the colours can be looked up from
    // it. The sheet is then detached and handed to the host.
    auto *sheet = new MobileThemeSheet(std::move(onChanged), context);
    sheet->setParent(nullptr);
    auto *host = new DrawboardBottomSheetHost(sheet, MobileThemeSheet::heightShare, false);
    host->setObjectName(QStringLiteral("MobileThemeSheetHost"));
    host->enableDragToClose({sheet});
    ui::PopupWindowWidget *popup = overlay->showPopup(host, true);
    popup->setBarrierColor(QColor(0, 0, 0, 71)); // black at 28 %
    QPointer<ui::PopupWindowWidget> guard(popup);
    // Closes the sheet when the widget that opened it goes away. The guard is null once the popup
    // itself has been deleted.
    QObject::connect(context, &QObject::destroyed, popup, [guard] {
        if (guard)
            guard->close();
    });
    ui::PopupClosed closed = popup->whenClosed();
    // The caller resumes here after the popup has closed, whichever way that happened. The context
    // may be gone by then, so it must not be used below this point.
    co_await closed;
}

} // namespace zorv
