/*
 * Lets the user choose an opaque colour from preset dots, a spectrum or a hex field, and hands it
 * to a coroutine. Hue, saturation and value are the one shared state: each input writes them,
 * rewrites the hex text and calls refresh(), which brings the dots, preview and spectrum into
 * line. pick() opens the dialog and waits for ended, which is emitted once, by done() or else by
 * the destructor. The result is empty unless Apply was clicked.
 */
#include "zorv_draw/ui/color_picker_dialog.h"

#include "zorv_draw/ui/color_dot.h"
#include "zorv_draw/ui/rgb_spectrum_picker.h"
#include "zorv_ui/text_scale.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::draw {

namespace {
// The eighteen colours both copies share, grey to rose.
const Argb kShared[] = {0xFF6B7280, 0xFFEF4444, 0xFFF97316, 0xFFF59E0B, 0xFFEAB308, 0xFF84CC16,
                        0xFF22C55E, 0xFF10B981, 0xFF14B8A6, 0xFF06B6D4, 0xFF0EA5E9, 0xFF3B82F6,
                        0xFF6366F1, 0xFF8B5CF6, 0xFFA855F7, 0xFFD946EF, 0xFFEC4899, 0xFFF43F5E};
constexpr int kDotsPerRow = 9;
} // namespace

ColorPickerTexts ColorPickerTexts::chinese() {
    return {QStringLiteral("颜色选择器"), QStringLiteral("取消"), QStringLiteral("应用")};
}

ColorPickerTexts ColorPickerTexts::textToolbar() {
    return {QStringLiteral("Text color"), QStringLiteral("Cancel"), QStringLiteral("Apply")};
}

// Built on the first call and shared by reference afterwards. Nineteen colours fill two rows of
// nine and leave one dot on a third; the text toolbar's twenty leave two.
const QList<Argb> &ColorPickerDialog::presets() {
    static const QList<Argb> list = [] {
        QList<Argb> l{0xFF111827};
        l.append(QList<Argb>(std::begin(kShared), std::end(kShared)));
        return l;
    }();
    return list;
}

const QList<Argb> &ColorPickerDialog::textToolbarPresets() {
    static const QList<Argb> list = [] {
        QList<Argb> l{0xFF000000, 0xFFFFFFFF};
        l.append(QList<Argb>(std::begin(kShared), std::end(kShared)));
        return l;
    }();
    return list;
}

// Drops alpha and pads to six digits, so 0xFF00000A gives "00000A".
QString ColorPickerDialog::hexFor(Argb color) {
    return QStringLiteral("%1").arg(color & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// Six digits get full alpha, so "#3b82f6" gives 0xFF3B82F6; eight digits carry their own alpha in
// the first two. Any other length gives nullopt, which is the normal case while the user is still
// typing.
std::optional<Argb> ColorPickerDialog::parseHex(const QString &text) {
    const QString t = QString(text).remove(u'#').trimmed();
    if (t.size() != 6 && t.size() != 8)
        return std::nullopt;
    // Checked digit by digit so that signs, inner spaces and prefixes are turned away before
    // toUInt sees them.
    for (const QChar c : t) {
        if (!isxdigit(c.unicode()) || c.unicode() > 0x7F)
            return std::nullopt;
    }
    bool ok = false;
    const uint v = t.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return t.size() == 6 ? (0xFF000000u | v) : v;
}

// Alpha is ignored. Greys have d == 0, so hue keeps the default of Hsv, and black skips the
// division by max. When red is largest the hue can come out negative: 0xFFF43F5E gives 60 * (63 -
// 94) / 181, about -10.3, which wraps to 349.7.
ColorPickerDialog::Hsv ColorPickerDialog::toHsv(Argb color) {
    const double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0, b = (color & 0xFF) / 255.0;
    const double max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
    Hsv out;
    out.value = max;
    out.saturation = max == 0 ? 0 : d / max;
    if (d > 0) {
        double h;
        if (max == r)
            h = 60 * std::fmod((g - b) / d, 6.0);
        else if (max == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
        out.hue = h < 0 ? h + 360 : h;
    }
    return out;
}

// Takes any finite hue and wraps it into one turn. For hue 210 with saturation and value 1, hp is
// 3.5 and x is 0.5, so case 3 sets green 0.5 and blue 1, giving 0xFF0080FF.
Argb ColorPickerDialog::fromHsv(double hue, double saturation, double value) {
    double h = std::fmod(hue, 360.0);
    if (h < 0)
        h += 360;
    const double c = value * saturation;
    const double hp = h / 60;
    const double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (int(hp)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
    }
    const double m = value - c;
    auto byte = [&](double v) { return Argb(std::clamp<long>(std::lround((v + m) * 255), 0, 255)); };
    return 0xFF000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

ColorPickerDialog::ColorPickerDialog(Argb initialColor, const QList<Argb> &presets, const ColorPickerTexts &texts,
                                     QWidget *parent)
    : QDialog(parent) {
    setWindowTitle(texts.title);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(0);
    auto *title = new QLabel(texts.title, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(ui::scaledTextPixels(16));
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addSpacing(12);

    auto *body = new QWidget(this);
    body->setFixedWidth(kColumnWidth);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (qsizetype i = 0; i < presets.size(); ++i) {
        auto *dot = new ColorDot(presets[i], false, 14, body);
        // Copied so that the lambda does not depend on the caller's list, which may be gone by the
        // time a dot is tapped.
        const Argb preset = presets[i];
        connect(dot, &ColorDot::tapped, this, [this, preset] { setColor(preset); });
        grid->addWidget(dot, int(i / kDotsPerRow), int(i % kDotsPerRow));
        _dots.append(dot);
    }
    // The empty tenth column takes the spare width, which keeps the dots packed to the left.
    grid->setColumnStretch(kDotsPerRow, 1);
    bodyColumn->addLayout(grid);
    bodyColumn->addSpacing(16);
    _spectrum = new RgbSpectrumPicker(body);
    connect(_spectrum, &RgbSpectrumPicker::changed, this, &ColorPickerDialog::setSpectrumColor);
    bodyColumn->addWidget(_spectrum, 0, Qt::AlignLeft);
    bodyColumn->addSpacing(12);
    auto *hexRow = new QHBoxLayout;
    hexRow->setContentsMargins(0, 0, 0, 0);
    hexRow->setSpacing(12);
    _current = new ColorDot(0xFF000000u, true, 11, body);
    // This dot is a preview of the current colour, so it must neither react to hovering nor take
    // taps.
    _current->setAttribute(Qt::WA_TransparentForMouseEvents);
    hexRow->addWidget(_current);
    auto *hexLabel = new QLabel(QStringLiteral("HEX"), body);
    hexRow->addWidget(hexLabel);
    auto *field = new QWidget(body);
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(2);
    fieldRow->addWidget(new QLabel(QStringLiteral("#"), field));
    _hex = new QLineEdit(field);
    _hex->setMaxLength(32);
    fieldRow->addWidget(_hex, 1);
    hexRow->addWidget(field, 1);
    bodyColumn->addLayout(hexRow);
    column->addWidget(body);
    column->addSpacing(16);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _cancel = new QPushButton(texts.cancel, this);
    _cancel->setFlat(true);
    // With Cancel out of the running and Apply as the default button, Enter in the hex field
    // applies.
    _cancel->setAutoDefault(false);
    _apply = new QPushButton(texts.apply, this);
    _apply->setDefault(true);
    _apply->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border: none; border-radius: 6px;"
                                         " padding: 6px 16px; } QPushButton:pressed { background: #1D4ED8; }"));
    actions->addWidget(_cancel);
    actions->addWidget(_apply);
    column->addLayout(actions);
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_apply, &QPushButton::clicked, this, [this] {
        // Stored before accept(), because accept() runs done(), and the listener on ended reads
        // the result at that moment.
        _result = color();
        accept();
    });
    // textEdited fires for the user's typing but not for setText, so the rewrites in setColor do
    // not come back into setHex.
    connect(_hex, &QLineEdit::textEdited, this, &ColorPickerDialog::setHex);

    // Comes last because it writes to the hex field, dots, preview and spectrum created above.
    setColor(initialColor);
}

// Covers a dialog destroyed without done(), such as when its parent window goes; otherwise the
// coroutine in pick() would wait forever.
ColorPickerDialog::~ColorPickerDialog() {
    if (!std::exchange(_ended, true))
        Q_EMIT ended();
}

// Accept, reject and closing all pass through here. The flag is set before the signal, so the
// destructor stays silent later.
void ColorPickerDialog::done(int code) {
    if (!std::exchange(_ended, true))
        Q_EMIT ended();
    QDialog::done(code);
}

Argb ColorPickerDialog::color() const { return fromHsv(_hue, _saturation, _value); }

void ColorPickerDialog::setColor(Argb c) {
    const Hsv hsv = toHsv(c);
    _hue = hsv.hue;
    _saturation = hsv.saturation;
    _value = hsv.value;
    _hex->setText(hexFor(color()));
    refresh();
}

// Text that does not parse leaves the colour as it was; text that does is rewritten in the
// six-digit form.
void ColorPickerDialog::setHex(const QString &text) {
    if (const std::optional<Argb> c = parseHex(text))
        setColor(*c);
}

// Stores the three numbers as given instead of going through setColor. At value 0 every hue is
// black, and a round trip through Argb would lose the hue and saturation the user had set.
void ColorPickerDialog::setSpectrumColor(double hue, double saturation, double value) {
    _hue = hue;
    _saturation = saturation;
    _value = value;
    _hex->setText(hexFor(color()));
    refresh();
}

void ColorPickerDialog::refresh() {
    const Argb c = color();
    // Compares the whole Argb. color() is opaque, so a preset with any transparency would never
    // show as selected.
    for (ColorDot *dot : std::as_const(_dots))
        dot->setSelected(dot->color() == c);
    _current->setColor(c);
    _spectrum->setValues(_hue, _saturation, _value);
}

QCoro::Task<std::optional<Argb>> ColorPickerDialog::pick(QWidget *parent, Argb initialColor, QList<Argb> presets,
                                                         ColorPickerTexts texts) {
    auto *dialog = new ColorPickerDialog(initialColor, presets, texts, parent ? parent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Settled by the dialog's end, whether it closed or went with its window; the future
    // outlives the dialog.
    auto promise = std::make_shared<QPromise<std::optional<Argb>>>();
    promise->start();
    QFuture<std::optional<Argb>> future = promise->future();
    // Runs while the dialog still exists, even when its destructor emits the signal. The result
    // must be added before finish() wakes the waiting coroutine.
    connect(dialog, &ColorPickerDialog::ended, dialog, [promise, dialog] {
        promise->addResult(dialog->result());
        promise->finish();
    });
    dialog->open();
    // The dialog may be deleted by the time this resumes, so nothing below touches it.
    co_await future;
    const std::optional<Argb> picked = future.resultCount() > 0 ? future.result() : std::nullopt;
    co_return picked;
}

} // namespace zorv::draw
