#pragma once
// The appearance page's state: dark mode, font size, desktop preset, background pattern
// and the wallpaper with its history. Theme values go to the theme service, the pattern to
// the configuration store; both take effect at once. Picked wallpapers are copied into the
// backgrounds folder, one new copy for each pick.
#include "kit/theme/theme_presets.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

struct ArgbColor;

class AppearanceSettingsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    static inline const QString darkModeKey = QStringLiteral("settings.darkMode");
    static inline const QString fontSizeKey = QStringLiteral("settings.fontSize");
    static inline const QString backgroundPatternKey = QStringLiteral("settings.backgroundPattern");
    // Type and name, in the pattern picker's order ("none" first).
    static const QList<QPair<QString, QString>> &patternOptions();
    // The mask colours (ARGB), in display order; the first stands for no mask.
    static const QList<quint32> &maskColors();
    // Black when the colour's luminance (alpha ignored) is above 0.5, else white.
    static QColor contrastColor(const QColor &color);
    // Chooses one picture file; empty when cancelled (tests stand in for the dialog).
    static std::function<QString(QWidget *context)> &imagePicker();

    using ui::MvcContextController::MvcContextController;

    bool darkMode = false;
    int fontSize = 14;
    QString schemeId = QStringLiteral("classic");
    QString patternType = QStringLiteral("none");
    QStringList history;
    std::optional<QString> currentWallpaper;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    void loadBackgroundData();
    void updateDarkMode(bool on);
    void updateFontSize(int size);
    const DesktopThemePreset &desktopThemePreset() const;
    QCoro::Task<> showDesktopThemePicker(QWidget *context);
    void updateDesktopThemeScheme(const QString &id);
    static QString getPatternName(const QString &type);
    QCoro::Task<> showPatternPicker(QWidget *context);
    void updateBackgroundPattern(const QString &type);
    QCoro::Task<> showBackgroundPicker(QWidget *context);
    // A wallpaper is shown: a path is set and its file exists.
    bool wallpaperShown() const;

    QCoro::Task<> pickBackgroundImage(QWidget *dialogContext);
    // A copy in the backgrounds folder named after the time; none when anything fails.
    static QCoro::Task<std::optional<QString>> _saveImageToAppDirectory(QString pickedFile);
    void selectBackgroundImage(QWidget *dialogContext, const QString &path);
    void removeBackgroundImage(const QString &path);
    void clearBackgroundImage(QWidget *dialogContext);
    // The page's clear button: no dialog to close.
    void clearWallpaper();
    void updateBackgroundImageOpacity(double value);
    void updateBackgroundImageColor(std::optional<quint32> argb);
};

} // namespace zorv
