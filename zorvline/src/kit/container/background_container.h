#pragma once
// The page background: under a page's content it paints, in this order of
// preference, the user's wallpaper image (with its opacity and optional colour
// mask, from the theme service), else the pattern chosen under the
// configuration key "settings.backgroundPattern" (cell size 20), else the plain
// canvas colour of the theme.
//
// A changed pattern reaches every container at once through one process-wide
// notifier; a changed wallpaper reaches the wallpaper view through the theme
// service. Whether a container shows the wallpaper or the pattern is decided
// when it is built (and when it is rebuilt).
#include "kit/container/pattern_container.h"
#include "zorvline_shared/broadcast.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace zorv {

class ConfigService;
class ThemeService;

// The pattern of "settings.backgroundPattern", followed for the life of the process.
class BackgroundPatternNotifier : public QObject {
    Q_OBJECT
public:
    static inline const QString configKey = QStringLiteral("settings.backgroundPattern");

    // The shared notifier, made on first use over the shared configuration store.
    static BackgroundPatternNotifier &instance();
    explicit BackgroundPatternNotifier(ConfigService &store, QObject *parent = nullptr);

    const std::optional<PatternType> &value() const { return _value; }
    // Drops the shared notifier, so the next use reads the store again (tests only).
    static void resetForTests();

Q_SIGNALS:
    void changed();

private:
    void set(const std::optional<PatternType> &value);
    std::optional<PatternType> _value;
    std::shared_ptr<Broadcast<std::optional<QString>>> _stream;
    Subscription _subscription;
};

// The wallpaper: the image scaled to cover the box (cropping what overflows) at the
// wallpaper opacity, under the mask colour when one is set; the canvas colour when there
// is no wallpaper or its file does not exist.
class BackgroundImage : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundImage(ThemeService *theme = nullptr, QWidget *parent = nullptr);
    ~BackgroundImage() override;
    // Whether an image is drawn (the path is set and the file exists at the last rebuild).
    bool showsImage() const { return !_image.isNull(); }
    // Tests the file again and repaints (on every change of the theme service).
    void rebuild();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeService &theme() const;
    ThemeService *_theme;
    std::optional<std::uint64_t> _listener;
    QString _path;
    QImage _image;
};

class BackgroundContainer : public QWidget {
    Q_OBJECT
public:
    enum class Mode { wallpaper, pattern, plain };
    struct Settings {
        QWidget *child = nullptr;
        std::optional<QColor> decoration; // filled over the canvas colour in pattern and plain mode
        ThemeService *theme = nullptr;    // the shared theme service when none
        BackgroundPatternNotifier *patterns = nullptr; // the shared notifier when none
    };
    explicit BackgroundContainer(Settings settings, QWidget *parent = nullptr);

    // Chooses wallpaper or pattern again (a page that is built again).
    void rebuild();
    Mode mode() const { return _mode; }
    QWidget *child() const { return _child; }
    PatternContainer *patternLayer() const { return _pattern; }
    BackgroundImage *wallpaperLayer() const { return _wallpaper; }
    static constexpr double cellSize = 20;
    // The canvas colour, with the decoration over it.
    QColor baseColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyPattern();
    void place();
    void updateOpaque();
    ThemeService &theme() const;
    BackgroundPatternNotifier &patterns() const;

    Settings _settings;
    QPointer<QWidget> _child;
    Mode _mode = Mode::plain;
    QPointer<PatternContainer> _pattern;
    QPointer<BackgroundImage> _wallpaper;
};

} // namespace zorv
