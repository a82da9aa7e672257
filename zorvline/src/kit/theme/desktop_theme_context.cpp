#include "kit/theme/desktop_theme_context.h"
#include "moc_desktop_theme_context.cpp"

#include "kit/theme/app_theme.h"
#include "kit/theme/text_scale.h"
#include "zorv_ui/text_scale.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zorv {

QColor DesktopTheme::hoverColor() const { return isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 10); }

DesktopTheme DesktopTheme::of(Brightness brightness, std::optional<DesktopThemePalette> palette) {
    DesktopTheme t;
    t.brightness = brightness;
    t.palette = std::move(palette);
    if (brightness == Brightness::dark) {
        t.error = QColor(0xFFF2B8B5);
        t.primary = QColor(0xFF90CAF9);
        t.canvas = QColor(0xFF121212);
    }
    return t;
}

DesktopTheme DesktopTheme::lerp(const DesktopTheme &a, const DesktopTheme &b, double t) {
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    DesktopTheme out = t < 0.5 ? a : b;
    if (a.palette && b.palette)
        out.palette = a.palette->lerp(&*b.palette, t);
    out.error = ThemeColours::lerp(a.error, b.error, t);
    out.primary = ThemeColours::lerp(a.primary, b.primary, t);
    out.canvas = ThemeColours::lerp(a.canvas, b.canvas, t);
    return out;
}

bool DesktopTheme::operator==(const DesktopTheme &other) const {
    return brightness == other.brightness && palette == other.palette && error == other.error &&
           primary == other.primary && canvas == other.canvas;
}

DesktopThemeContext &DesktopThemeContext::instance() {
    static DesktopThemeContext *context = new DesktopThemeContext; // lives as long as the process
    return *context;
}

void DesktopThemeContext::setTheme(const DesktopTheme &theme) {
    if (theme == _theme)
        return;
    _theme = theme;
    Q_EMIT changed();
}

namespace {
// What a widget's own font was made for: the size at a scale of 1 and the size it was given.
constexpr const char *kTextBasePixels = "zorvTextBasePixels";
constexpr const char *kTextShownPixels = "zorvTextShownPixels";
constexpr const char *kTextKeepsSize = "zorvTextKeepsSize";

// Widgets whose own font names a pixel size were made at the scale that held then: they take
// the new one at once. The base size is kept with the widget so that repeated changes do not
// drift by rounding; a widget that set another size since is read again. Every widget then
// lays out again, since texts painted with the scaled sizes measure differently.
void rescaleWidgetFonts(double from, double to) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *w : widgets) {
        if (!w->testAttribute(Qt::WA_SetFont) || w->property(kTextKeepsSize).toBool())
            continue;
        QFont f = w->font();
        if (f.pixelSize() <= 0 || !(f.resolveMask() & QFont::SizeResolved))
            continue;
        const QVariant shown = w->property(kTextShownPixels);
        const double base = shown.isValid() && shown.toInt() == f.pixelSize() ? w->property(kTextBasePixels).toDouble()
                                                                               : f.pixelSize() / from;
        const int pixels = std::max(1, int(std::lround(base * to)));
        w->setProperty(kTextBasePixels, base);
        w->setProperty(kTextShownPixels, pixels);
        if (pixels == f.pixelSize())
            continue;
        f.setPixelSize(pixels);
        w->setFont(f);
    }
    for (QWidget *w : widgets) {
        w->updateGeometry();
        w->update();
    }
}
} // namespace

// One scale for the App and the kit: the kit keeps it.
double textScale() { return ui::textScale(); }

void setTextScale(double scale) {
    const double from = ui::textScale();
    if (!(scale > 0) || scale == from)
        return;
    ui::setTextScale(scale);
    rescaleWidgetFonts(from, scale);
    Q_EMIT DesktopThemeContext::instance().changed();
}

QString scaledTextCss(const QString &css) {
    static const QRegularExpression size(QStringLiteral(R"(font-size:\s*(\d+(?:\.\d+)?)px)"));
    QString out;
    qsizetype from = 0;
    for (auto it = size.globalMatch(css); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(css).mid(from, m.capturedStart() - from);
        out += QStringLiteral("font-size: %1px").arg(scaledTextPixels(m.captured(1).toDouble()));
        from = m.capturedEnd();
    }
    out += QStringView(css).mid(from);
    return out;
}

namespace {
class FontFit : public QObject {
public:
    FontFit(QWidget *widget, std::function<void()> fit) : QObject(widget), _fit(std::move(fit)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::FontChange)
            _fit();
        return false;
    }

private:
    std::function<void()> _fit;
};
} // namespace

void fitToFont(QWidget *widget, std::function<void()> fit) {
    fit();
    new FontFit(widget, std::move(fit));
}

void keepTextSize(QWidget *widget) { widget->setProperty(kTextKeepsSize, true); }

int scaledTextPixels(double pixels) { return ui::scaledTextPixels(pixels); }

} // namespace zorv
