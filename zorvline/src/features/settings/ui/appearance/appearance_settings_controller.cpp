/*
 * Holds the appearance page's current choices and carries each change to the theme service or the
 * configuration store. On start the fields are filled from those two places. A setter then stores
 * the new value, passes it on and calls updateView so that the page and an open picker redraw. The
 * picker coroutines keep a QPointer to the controller, because it can be destroyed while a dialog
 * or a file copy is still running. A new wallpaper goes from the file dialog through a copy on a
 * worker to selectBackgroundImage, the same method that a click in the history uses.
 */
#include "features/settings/ui/appearance/appearance_settings_controller.h"
#include "moc_appearance_settings_controller.cpp"

#include "core/config/config_service.h"
#include "kit/theme/theme_service.h"
#include "features/settings/ui/appearance/appearance_settings_view.h"
#include "features/settings/ui/theme_picker/desktop_theme_picker.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/on_worker.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cmath>

namespace zorv {

// The first string is the id that is written to the configuration and also names the pattern to
// paint; the second is only the label. Changing an id leaves an already stored value without a
// match, and getPatternName then falls back to the label of "none".
const QList<QPair<QString, QString>> &AppearanceSettingsController::patternOptions() {
    static const QList<QPair<QString, QString>> options{
        {QStringLiteral("none"), QStringLiteral("无花纹")},
        {QStringLiteral("grid"), QStringLiteral("网格花纹")},
        {QStringLiteral("checkered"), QStringLiteral("格子花纹")},
        {QStringLiteral("dots"), QStringLiteral("点状花纹")},
        {QStringLiteral("horizontalStripes"), QStringLiteral("水平条纹")},
        {QStringLiteral("verticalStripes"), QStringLiteral("垂直条纹")},
        {QStringLiteral("cloud"), QStringLiteral("云纹")},
        {QStringLiteral("meander"), QStringLiteral("回纹")},
        {QStringLiteral("swastika"), QStringLiteral("万字纹")},
        {QStringLiteral("wave"), QStringLiteral("波浪纹")},
        {QStringLiteral("bamboo"), QStringLiteral("竹节纹")},
        {QStringLiteral("lantern"), QStringLiteral("灯笼纹")},
        {QStringLiteral("chineseKnot"), QStringLiteral("中国结纹")},
        {QStringLiteral("plumBlossom"), QStringLiteral("梅花纹")},
        {QStringLiteral("bambooLeaf"), QStringLiteral("竹叶纹")},
        {QStringLiteral("peachBlossom"), QStringLiteral("桃花纹")},
    };
    return options;
}

// The top byte is the alpha: 0x80 is 128 of 255, about half covering, and 0x60 is 96 of 255, about
// 0.38. The view marks the chosen swatch by comparing the whole value, so two entries must not be
// equal.
const QList<quint32> &AppearanceSettingsController::maskColors() {
    static const QList<quint32> colors{0x00FFFFFF, 0x80FFFFFF, 0x80000000, 0x80E3F2FD, 0x80F5F5F5, 0x60FFFFFF, 0x60000000};
    return colors;
}

// Weighted by how bright each channel looks. For 0x80E3F2FD the sum is 0.299 * 227 + 0.587 * 242 +
// 0.114 * 253 = 238.8, or 0.94 after the division, so the answer is black; 0x80000000 gives 0 and
// white.
QColor AppearanceSettingsController::contrastColor(const QColor &c) {
    const double luminance = (0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue()) / 255.0;
    return luminance > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

// Returns a reference to one shared function, so an assignment through it replaces the picker for
// the whole process. An empty function is allowed: pickBackgroundImage treats it as a cancelled
// choice.
std::function<QString(QWidget *)> &AppearanceSettingsController::imagePicker() {
    static std::function<QString(QWidget *)> picker = [](QWidget *context) {
        return QFileDialog::getOpenFileName(context, QStringLiteral("选择背景图"),
                                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                            QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    };
    return picker;
}

void AppearanceSettingsController::onInit(QWidget *, ui::MvcView *) {
    ThemeServiceImpl &theme = themeService();
    darkMode = theme.brightness.value_or(QString()) == QStringLiteral("dark");
    // Converting a NaN or infinite double to int is undefined, so such a size becomes 16 before
    // the cast.
    fontSize = std::isfinite(theme.fontSize) ? int(theme.fontSize) : 16;
    schemeId = theme.desktopThemeScheme.value_or(QStringLiteral("classic"));
    try {
        patternType = configService().readConfig<QString>(backgroundPatternKey, QStringLiteral("none")).value_or(QStringLiteral("none"));
    } catch (const ConfigTypeError &) {
        // A stored value of another type must not stop the page from opening, so it counts as no
        // pattern.
        patternType = QStringLiteral("none");
    }
    // Last, because it ends in updateView and the view should then find every field filled.
    loadBackgroundData();
}

// Takes the state over from the controller it replaces instead of reading the services again. A
// controller of another type, or this same one, leaves the fields as they are.
void AppearanceSettingsController::onReplace(QWidget *, ui::MvcController *previous) {
    auto *old = dynamic_cast<AppearanceSettingsController *>(previous);
    if (!old || old == this)
        return;
    darkMode = old->darkMode;
    fontSize = old->fontSize;
    schemeId = old->schemeId;
    patternType = old->patternType;
    history = old->history;
    currentWallpaper = old->currentWallpaper;
}

void AppearanceSettingsController::loadBackgroundData() {
    ThemeServiceImpl &theme = themeService();
    currentWallpaper = theme.backgroundImage;
    try {
        // An unreadable history leaves an empty list; the current wallpaper set above is kept.
        history = theme.readHistoryBackgroundImages();
    } catch (...) {
        history.clear();
    }
    updateView();
}

// The field is set before the service is told, so a redraw caused by the brightness change already
// reads the new value.
void AppearanceSettingsController::updateDarkMode(bool on) {
    darkMode = on;
    configService().writeConfig<bool>(darkModeKey, on);
    themeService().setBrightness(on ? QStringLiteral("dark") : QStringLiteral("light"));
    updateView();
}

void AppearanceSettingsController::updateFontSize(int size) {
    fontSize = size;
    configService().writeConfig<int>(fontSizeKey, size);
    themeService().setFontSize(double(size));
    updateView();
}

const DesktopThemePreset &AppearanceSettingsController::desktopThemePreset() const { return DesktopThemePresets::resolve(schemeId); }

QCoro::Task<> AppearanceSettingsController::showDesktopThemePicker(QWidget *context) {
    QPointer<AppearanceSettingsController> self(this);
    const QString current = schemeId;
    std::function<QWidget *()> build = [self, current]() -> QWidget * {
        // The callback needs the picker's address, which exists only after the constructor has
        // returned. The shared slot is captured empty and filled below; as a QPointer it goes back
        // to null when the picker is destroyed.
        auto where = std::make_shared<QPointer<QWidget>>();
        // A card stores its preset, then closes the picker if it is still there.
        auto *picker = new DesktopThemePicker(current, [self, where](const QString &id) {
            if (self)
                self->updateDesktopThemeScheme(id);
            if (*where)
                closeDesktopDialog(*where);
        });
        *where = picker;
        return picker;
    };
    co_await showDesktopDialog(context, build, true);
}

void AppearanceSettingsController::updateDesktopThemeScheme(const QString &id) {
    schemeId = id;
    themeService().setDesktopThemeScheme(id);
    updateView();
}

QString AppearanceSettingsController::getPatternName(const QString &type) {
    for (const auto &[t, name] : patternOptions())
        if (t == type)
            return name;
    // An unknown type gets the label of "none", but patternType itself keeps the unknown value.
    return QStringLiteral("无花纹");
}

QCoro::Task<> AppearanceSettingsController::showPatternPicker(QWidget *context) {
    QPointer<AppearanceSettingsController> self(this);
    // The dialog code calls this later, so the controller is tested again at that time; the
    // picker's constructor uses it without a check of its own.
    std::function<QWidget *()> build = [self]() -> QWidget * { return self ? new AppearancePatternPicker(self) : nullptr; };
    co_await showDesktopDialog(context, build, true);
}

void AppearanceSettingsController::updateBackgroundPattern(const QString &type) {
    patternType = type;
    configService().writeConfig<QString>(backgroundPatternKey, type);
    updateView();
}

QCoro::Task<> AppearanceSettingsController::showBackgroundPicker(QWidget *context) {
    QPointer<AppearanceSettingsController> self(this);
    std::function<QWidget *()> build = [self]() -> QWidget * { return self ? new AppearanceWallpaperPicker(self) : nullptr; };
    co_await showDesktopDialog(context, build, true);
}

// Looks at the disk on each call, so a file deleted meanwhile counts as not shown at the next
// redraw, though its path is still set.
bool AppearanceSettingsController::wallpaperShown() const { return currentWallpaper && QFileInfo(*currentWallpaper).isFile(); }

// Static and given its own copy of the path, so neither the worker nor the rest of the coroutine
// touches the controller, which may be gone by then.
QCoro::Task<std::optional<QString>> AppearanceSettingsController::_saveImageToAppDirectory(QString picked) {
    std::function<std::optional<QString>()> copy = [picked]() -> std::optional<QString> {
        const QString folder = ThemeServiceImpl::backgroundsFolder();
        if (!QDir().mkpath(folder))
            return std::nullopt;
        const QString suffix = QFileInfo(picked).suffix();
        const QString extension = suffix.isEmpty() ? QString() : u'.' + suffix;
        // One new copy per pick: a name of the same millisecond is taken by the next one.
        qint64 ms = QDateTime::currentMSecsSinceEpoch();
        QString target;
        // With a clock value of 1000 and a .png picture, background_1000.png is tried first, then
        // background_1001.png if that name is taken.
        do {
            target = QDir(folder).filePath(QStringLiteral("background_") + QString::number(ms++) + extension);
        } while (QFileInfo::exists(target));
        // QFile::copy does not overwrite, so a name taken since the loop's test makes the copy
        // fail and leaves the other file untouched.
        if (!QFile::copy(picked, target))
            return std::nullopt;
        return target;
    };
    try {
        std::optional<QString> saved = co_await onWorker(std::move(copy));
        co_return saved;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<> AppearanceSettingsController::pickBackgroundImage(QWidget *dialogContext) {
    QPointer<AppearanceSettingsController> self(this);
    QPointer<QWidget> dialog(dialogContext);
    try {
        const QString picked = imagePicker() ? imagePicker()(dialogContext) : QString();
        // The file dialog runs its own event loop, in which the controller can be destroyed, hence
        // the test of self straight after it.
        if (picked.isEmpty() || !self)
            co_return;
        const std::optional<QString> saved = co_await _saveImageToAppDirectory(picked);
        // The copy may end after the page was left; the picture is then not selected. A picker
        // closed meanwhile is no obstacle: dialog is null and selectBackgroundImage only skips the
        // closing.
        if (saved && self && isActive)
            selectBackgroundImage(dialog, *saved);
    } catch (...) {
        // Nothing changes and nothing is said.
    }
}

void AppearanceSettingsController::selectBackgroundImage(QWidget *dialogContext, const QString &path) {
    ThemeServiceImpl &theme = themeService();
    // Reached when a file vanished after its tile was built. The entry is dropped from both
    // histories, the wallpaper does not change and the dialog stays open for another choice.
    if (!QFileInfo(path).isFile()) {
        theme.removeHistoryBackgroundImage(path);
        history.removeAll(path);
        updateView();
        return;
    }
    currentWallpaper = path;
    theme.setBackgroundImage(path);
    // Choosing an old picture again adds no second entry and does not move it within the list.
    if (!history.contains(path)) {
        theme.addHistoryBackgroundImage(path);
        history.append(path);
    }
    updateView();
    if (dialogContext)
        closeDesktopDialog(dialogContext);
}

void AppearanceSettingsController::removeBackgroundImage(const QString &path) {
    ThemeServiceImpl &theme = themeService();
    theme.removeHistoryBackgroundImage(path);
    history.removeAll(path);
    // Removing an entry that is not in use leaves the wallpaper alone; removing the one in use
    // also takes it off the background.
    if (currentWallpaper == path) {
        currentWallpaper.reset();
        theme.setBackgroundImage(std::nullopt);
    }
    updateView();
}

void AppearanceSettingsController::clearBackgroundImage(QWidget *dialogContext) {
    clearWallpaper();
    if (dialogContext)
        closeDesktopDialog(dialogContext);
}

// The history is not touched, so the picture can be chosen again later.
void AppearanceSettingsController::clearWallpaper() {
    currentWallpaper.reset();
    themeService().setBackgroundImage(std::nullopt);
    updateView();
}

// The controller keeps no copy of the opacity or the mask colour; the view reads both back from
// the theme service.
void AppearanceSettingsController::updateBackgroundImageOpacity(double value) {
    themeService().setBackgroundImageOpacity(value);
    updateView();
}

// An empty value removes the mask. The view sends it for a swatch with alpha 0.
void AppearanceSettingsController::updateBackgroundImageColor(std::optional<quint32> argb) {
    std::optional<ArgbColor> color;
    if (argb)
        color = ArgbColor::fromArgb32(*argb);
    themeService().setBackgroundImageColor(color);
    updateView();
}

} // namespace zorv
