#pragma once
// The process-wide appearance settings, kept as text in the configuration
// store under keys that begin with "theme.". Every setter notifies.
#include "kit/theme/argb_color.h"
#include "zorv_ui/change_notifier.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

class ConfigService;

struct ThemeKeys {
    static inline const QString brightness = QStringLiteral("theme.brightness");
    static inline const QString primaryColor = QStringLiteral("theme.primaryColor");
    static inline const QString backgroundColor = QStringLiteral("theme.backgroundColor");
    static inline const QString backgroundImage = QStringLiteral("theme.backgroundImage");
    static inline const QString backgroundImageColor = QStringLiteral("theme.backgroundImageColor");
    static inline const QString backgroundImageOpacity = QStringLiteral("theme.backgroundImageOpacity");
    static inline const QString fontFamily = QStringLiteral("theme.fontFamily");
    static inline const QString fontSize = QStringLiteral("theme.fontSize");
    static inline const QString desktopScheme = QStringLiteral("theme.desktopScheme");
    static inline const QString historyImages = QStringLiteral("theme.historyImages");
    static inline const QString mobileScheme = QStringLiteral("theme.mobileScheme");
    static inline const QString mobileCustomPalette = QStringLiteral("theme.mobileCustomPalette");
};

class ThemeService : public ui::ChangeNotifier {
public:
    std::optional<QString> brightness;
    std::optional<ArgbColor> primaryColor;
    std::optional<QString> backgroundImage;
    std::optional<ArgbColor> backgroundImageColor;
    double backgroundImageOpacity = 1.0;
    std::optional<QString> fontFamily;
    double fontSize = 16.0;
    std::optional<QString> desktopThemeScheme;

    virtual QCoro::Task<> init() = 0;
    virtual void setBrightness(const QString &value) = 0;
    virtual void setPrimaryColor(const ArgbColor &value) = 0;
    virtual void setBackgroundColor(const ArgbColor &value) = 0;
    virtual void setBackgroundImage(const std::optional<QString> &path) = 0;
    virtual void setBackgroundImageColor(const std::optional<ArgbColor> &value) = 0;
    virtual void setBackgroundImageOpacity(double value) = 0;
    virtual void setFontSize(double value) = 0;
    virtual void setDesktopThemeScheme(const QString &id) = 0;
    virtual void setHistoryBackgroundImages(const QStringList &paths) = 0;
};

class ThemeServiceImpl : public ThemeService {
public:
    // Uses the shared configuration store unless one is given.
    explicit ThemeServiceImpl(ConfigService *store = nullptr) : _store(store) {}
    static ThemeServiceImpl &instance();

    QCoro::Task<> init() override;

    std::optional<QString> readBrightness() const;
    std::optional<ArgbColor> readPrimaryColor() const;
    std::optional<ArgbColor> readBackgroundColor() const;
    std::optional<QString> readBackgroundImage() const;
    std::optional<ArgbColor> readBackgroundImageColor() const;
    double readBackgroundImageOpacity() const;
    std::optional<QString> readFontFamily() const;
    // Throws when the store is not open.
    double readFontSize() const;
    std::optional<QString> readDesktopThemeScheme() const;
    // Throws on stored text that is not JSON, or JSON that is neither a list nor null.
    QStringList readHistoryBackgroundImages() const;

    void setBrightness(const QString &value) override;
    void setPrimaryColor(const ArgbColor &value) override;
    void setBackgroundColor(const ArgbColor &value) override;
    void setBackgroundImage(const std::optional<QString> &path) override;
    void setBackgroundImageColor(const std::optional<ArgbColor> &value) override;
    void setBackgroundImageOpacity(double value) override;
    void setFontSize(double value) override;
    void setDesktopThemeScheme(const QString &id) override;
    void setHistoryBackgroundImages(const QStringList &paths) override;
    void addHistoryBackgroundImage(const QString &path);
    // Also deletes the image file (a copy the settings screens made), only when
    // the path was in the history and names a file of the backgrounds folder.
    void removeHistoryBackgroundImage(const QString &path);
    // "backgrounds" in the application's documents folder, where those copies live.
    static QString backgroundsFolder();

    // The stored form of a real: shortest text that reads back, "16.0" for 16.
    static QString doubleToText(double value);
    // The colour of a decimal ARGB text, none when it is not a whole number.
    static std::optional<ArgbColor> colorFromText(const std::optional<QString> &text);
    static QString colorToText(const ArgbColor &value);

private:
    ConfigService &store() const;
    std::optional<QString> readText(const QString &key, const std::optional<QString> &defaultValue) const;
    void writeText(const QString &key, const std::optional<QString> &value);

    ConfigService *_store;
};

// The shared theme service.
ThemeServiceImpl &themeService();

} // namespace zorv
