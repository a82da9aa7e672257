/*
 * Paints a page's background as one of three modes: wallpaper, pattern or plain canvas. The
 * notifier turns the stored pattern text into a value and signals real changes; the container
 * answers by creating, updating or deleting its pattern layer. The wallpaper layer listens to the
 * theme service itself and reloads its image. Layers lie below the child and share its geometry,
 * and the container paints only in plain mode.
 */
#include "kit/container/background_container.h"
#include "moc_background_container.cpp"

#include "core/config/config_service.h"
#include "kit/theme/desktop_theme_context.h"
#include "kit/theme/theme_service.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace zorv {
namespace {

// Hands out the owning pointer itself, so that instance() can fill it and resetForTests() can
// empty it.
std::unique_ptr<BackgroundPatternNotifier> &sharedPatternNotifier() {
    static std::unique_ptr<BackgroundPatternNotifier> notifier;
    return notifier;
}

std::optional<QString> storedPatternText(ConfigService &store) {
    try {
        return store.readConfig<QString>(BackgroundPatternNotifier::configKey);
    } catch (const ConfigTypeError &) {
        return std::nullopt; // not a text: no pattern
    }
}

} // namespace

// ---- BackgroundPatternNotifier ----

BackgroundPatternNotifier &BackgroundPatternNotifier::instance() {
    auto &shared = sharedPatternNotifier();
    if (!shared)
        shared = std::make_unique<BackgroundPatternNotifier>(configService());
    return *shared;
}

void BackgroundPatternNotifier::resetForTests() { sharedPatternNotifier().reset(); }

BackgroundPatternNotifier::BackgroundPatternNotifier(ConfigService &store, QObject *parent) : QObject(parent) {
    // The first value is stored directly, without changed(); whoever needs it reads value().
    _value = PatternTypes::fromString(storedPatternText(store));
    _stream = store.watchConfigValue<QString>(configKey, QStringLiteral("none"));
    QPointer<BackgroundPatternNotifier> self(this);
    _subscription = _stream->subscribe([self](const std::optional<QString> &text) {
        if (self)
            self->set(PatternTypes::fromString(text));
    });
}

void BackgroundPatternNotifier::set(const std::optional<PatternType> &value) {
    // A text that maps to the same pattern as before emits nothing, so containers do not lay out
    // and repaint in vain.
    if (value == _value)
        return;
    _value = value;
    Q_EMIT changed();
}

// ---- BackgroundImage ----

BackgroundImage::BackgroundImage(ThemeService *theme, QWidget *parent) : QWidget(parent), _theme(theme) {
    // Holds because paintEvent first fills the whole rectangle with the canvas colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPointer<BackgroundImage> self(this);
    _listener = this->theme().addListener([self] {
        if (self)
            self->rebuild();
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, qOverload<>(&QWidget::update));
    rebuild();
}

BackgroundImage::~BackgroundImage() {
    // The listener is removed from the same service it was added to; its guarded pointer covers a
    // call that comes after destruction.
    if (_listener)
        theme().removeListener(*_listener);
}

ThemeService &BackgroundImage::theme() const { return _theme ? *_theme : themeService(); }

void BackgroundImage::rebuild() {
    const std::optional<QString> path = theme().backgroundImage;
    // An unset path, an empty one and a missing file all drop the image, and forgetting the path
    // makes the same file load again once it is back.
    if (!path || path->isEmpty() || !QFileInfo::exists(*path)) {
        _path.clear();
        _image = QImage();
    } else if (*path != _path || _image.isNull()) {
        // Reached only for a new path or when no image is held, so other theme changes, such as
        // the opacity, do not decode the file again. A failed decode leaves a null image and is
        // tried again at the next change.
        _path = *path;
        QImageReader reader(_path);
        reader.setAutoTransform(true);
        _image = reader.read(); // a file that cannot be decoded shows like a missing one
    }
    update();
}

void BackgroundImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), currentDesktopTheme().canvas);
    if (_image.isNull())
        return;
    // Scaled to cover the box, centred; what overflows is cropped.
    const QSizeF box = QSizeF(size());
    // For a box of 800 x 600 and an image of 400 x 400 this gives 800 x 800; the target then
    // starts at y = (600 - 800) / 2 = -100, and 100 px are cropped at the top and at the bottom.
    QSizeF scaled = QSizeF(_image.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(std::clamp(theme().backgroundImageOpacity, 0.0, 1.0));
    p.drawImage(target, _image);
    // Back to full opacity, so the mask is applied with its own alpha and not also with the
    // wallpaper's.
    p.setOpacity(1);
    if (const std::optional<ArgbColor> mask = theme().backgroundImageColor)
        p.fillRect(rect(), QColor::fromRgba(mask->toArgb32()));
}

// ---- BackgroundContainer ----

BackgroundContainer::BackgroundContainer(Settings settings, QWidget *parent)
    : QWidget(parent), _settings(std::move(settings)), _child(_settings.child) {
    // _child was read from the stored settings, so _settings must stay declared before it.
    if (_child)
        _child->setParent(this);
    // Under a wallpaper a pattern change is ignored; a later rebuild() reads the notifier's
    // current value anyway.
    connect(&patterns(), &BackgroundPatternNotifier::changed, this, [this] {
        if (_mode != Mode::wallpaper)
            applyPattern();
    });
    connect(&DesktopThemeContext::instance(), &DesktopThemeContext::changed, this, [this] {
        // The pattern layer keeps its own copy of the background set here, so it must be given the
        // new colour.
        if (_pattern)
            _pattern->setBackground(baseColor());
        updateOpaque();
        update();
    });
    rebuild();
}

void BackgroundContainer::updateOpaque() {
    // The plain canvas covers the whole box: what the views below would paint there is never
    // seen, and the toolkit leaves them out (the root view's and the frame's full fills).
    setAttribute(Qt::WA_OpaquePaintEvent, _mode == Mode::plain && baseColor().alpha() == 255);
}

ThemeService &BackgroundContainer::theme() const { return _settings.theme ? *_settings.theme : themeService(); }

BackgroundPatternNotifier &BackgroundContainer::patterns() const {
    return _settings.patterns ? *_settings.patterns : BackgroundPatternNotifier::instance();
}

void BackgroundContainer::rebuild() {
    const std::optional<QString> wallpaper = theme().backgroundImage;
    if (wallpaper && !wallpaper->isEmpty()) {
        // The wallpaper branch is chosen by the path alone: a missing file shows the canvas, not a pattern.
        _mode = Mode::wallpaper;
        // Deleting through the guarded pointer also clears it, so later null checks see that the
        // layer is gone.
        delete _pattern.data();
        if (!_wallpaper)
            _wallpaper = new BackgroundImage(&theme(), this);
        _wallpaper->show();
    } else {
        delete _wallpaper.data();
        applyPattern();
    }
    // Run after the mode is settled: updateOpaque() depends on it, and a new layer still needs its
    // geometry and its place below the child.
    place();
    updateOpaque();
    update();
}

void BackgroundContainer::applyPattern() {
    const std::optional<PatternType> type = patterns().value();
    if (!type) {
        _mode = Mode::plain;
        delete _pattern.data();
    } else {
        _mode = Mode::pattern;
        if (!_pattern) {
            PatternContainer::Settings s;
            s.type = *type;
            s.cellSize = cellSize;
            s.background = baseColor();
            _pattern = new PatternContainer(s, this);
            _pattern->show();
        } else {
            // An existing layer is kept and only switches its type.
            _pattern->setPatternType(*type);
        }
    }
    place();
    updateOpaque();
    update();
}

void BackgroundContainer::place() {
    // Layers that do not exist are null and skipped. Lowering them and raising the child keeps the
    // content on top, whichever was created last.
    for (QWidget *layer : {static_cast<QWidget *>(_wallpaper.data()), static_cast<QWidget *>(_pattern.data())})
        if (layer) {
            layer->setGeometry(rect());
            layer->lower();
        }
    if (_child) {
        _child->setGeometry(rect());
        _child->raise();
    }
}

void BackgroundContainer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

QColor BackgroundContainer::baseColor() const {
    const QColor canvas = currentDesktopTheme().canvas;
    if (!_settings.decoration)
        return canvas;
    // The decoration over the canvas, as one opaque colour.
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    // The canvas is laid down first and the decoration blended over it: half-transparent black on
    // a white canvas yields a mid grey. An opaque canvas therefore gives an opaque result, which
    // updateOpaque() tests for.
    pixel.fill(canvas);
    QPainter p(&pixel);
    p.fillRect(QRect(0, 0, 1, 1), *_settings.decoration);
    p.end();
    return pixel.pixelColor(0, 0);
}

void BackgroundContainer::paintEvent(QPaintEvent *) {
    if (_mode != Mode::plain)
        return; // a layer covers the box
    QPainter p(this);
    p.fillRect(rect(), baseColor());
}

} // namespace zorv
