#pragma once
// The phone's theme page ("/mobile/theme"): dark mode, the interface font size, a theme colour
// from a fixed table, a wallpaper with its history, the wallpaper's opacity and colour mask,
// and interface animations. Every change goes to the configuration store and the theme
// service at once; the theme service restyles the whole app.
#include "kit/theme/argb_color.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

namespace zorv {

class MobileKitText;
class SettingsImageView;
class SettingsSlider;
class SettingsSwitch;

struct MobileThemeColorRow {
    QString key;
    quint32 argb;
};

class MobileThemeController : public ui::MvcContextController {
    Q_OBJECT
public:
    static inline const QString darkModeKey = QStringLiteral("settings.darkMode");
    static inline const QString fontSizeKey = QStringLiteral("settings.fontSize");
    static inline const QString themeColorKey = QStringLiteral("settings.themeColor");
    static inline const QString enableAnimationsKey = QStringLiteral("settings.enableAnimations");
    // The theme colours, key and colour, in display order (13 rows).
    static const QList<MobileThemeColorRow> &themeColors();
    // The key of the row nearest to a colour (|Δred| + |Δgreen| + |Δblue|; a tie keeps the earlier row).
    static QString nearestThemeColor(const ArgbColor &color);
    // The wallpaper mask swatches (ARGB); the first stands for no mask.
    static const QList<quint32> &maskColors();

    using ui::MvcContextController::MvcContextController;

    bool isDarkMode = false;
    int fontSize = 14;
    QString themeColor = QStringLiteral("blue");
    bool enableAnimations = true;
    QStringList backgroundImageHistory;
    std::optional<QString> currentBackgroundImage;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void loadSettings();
    QCoro::Task<> loadBackgroundData();
    QCoro::Task<> updateDarkMode(bool value);
    QCoro::Task<> updateFontSize(int size);
    QCoro::Task<> updateThemeColor(QString key);
    void updateEnableAnimations(bool value);
    QCoro::Task<> updateBackgroundImageOpacity(double value);
    QCoro::Task<> updateBackgroundImageColor(std::optional<ArgbColor> color);
    // The photo picker (a file dialog here), a copy into the backgrounds folder, then selection.
    QCoro::Task<> pickBackgroundImage();
    QCoro::Task<> selectBackgroundImage(QString path);
    QCoro::Task<> removeBackgroundImage(QString path);
    QCoro::Task<> clearBackgroundImage();
    // A copy of the picked file in the backgrounds folder; none when anything fails.
    static QCoro::Task<std::optional<QString>> _saveImageToAppDirectory(QString picked);
    // A current wallpaper whose file exists.
    bool wallpaperShown() const;
    // Opens the wallpaper sheet over the page; completes when it closed.
    QCoro::Task<> showBackgroundImagePicker();
};

// A circle of one theme colour.
class MobileThemeColorItem : public QWidget {
    Q_OBJECT
public:
    MobileThemeColorItem(QColor color, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    QColor color() const { return _color; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor _color;
    bool _selected;
    std::function<void()> _onTap;
};

// A circle of one wallpaper mask; the one of alpha 0 stands for no mask.
class MobileThemeMaskItem : public QWidget {
    Q_OBJECT
public:
    MobileThemeMaskItem(quint32 argb, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    quint32 argb() const { return _argb; }
    bool isSelected() const { return _selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    quint32 _argb;
    bool _selected;
    std::function<void()> _onTap;
};

// One earlier wallpaper in the sheet's grid: the picture with a delete button, or a broken
// picture (no tap, no delete) when its file is gone.
class MobileThemeHistoryItem : public QWidget {
    Q_OBJECT
public:
    MobileThemeHistoryItem(QString path, bool selected, std::function<void()> onTap, std::function<void()> onDelete,
                           QWidget *parent = nullptr);
    const QString &path() const { return _path; }
    bool isSelected() const { return _selected; }
    bool fileExists() const { return _exists; }
    QWidget *deleteButton() const { return _delete; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _path;
    bool _selected;
    bool _exists;
    std::function<void()> _onTap;
    SettingsImageView *_image = nullptr;
    QWidget *_delete = nullptr;
    QWidget *_check = nullptr;
};

// The wallpaper sheet: the current wallpaper, the history grid and the pick and clear buttons.
class MobileBackgroundImagePickerSheet : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> pick;
        std::function<void(const QString &)> select;
        std::function<void(const QString &)> remove;
        std::function<void()> clear;
    };
    // `history` reads the controller's list as it stands at each rebuild.
    MobileBackgroundImagePickerSheet(std::optional<QString> current, std::function<QStringList()> history,
                                     Callbacks callbacks, QWidget *parent = nullptr);
    void rebuild(std::optional<QString> current);
    QList<MobileThemeHistoryItem *> historyItems() const { return _items; }
    QWidget *pickButton() const { return _pick; }
    QWidget *clearButton() const { return _clear; }
    QWidget *closeButton() const { return _close; }
    QWidget *handle() const { return _handle; }
    QWidget *header() const { return _header; }
    static constexpr double heightShare = 0.7;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QStringList()> _history;
    Callbacks _callbacks;
    QWidget *_body = nullptr;
    QWidget *_handle = nullptr;
    QWidget *_header = nullptr;
    QWidget *_close = nullptr;
    QWidget *_pick = nullptr;
    QWidget *_clear = nullptr;
    QList<MobileThemeHistoryItem *> _items;
};

class MobileThemePage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileThemePage(MobileThemeController *controller, QWidget *parent = nullptr);
    // The cards shown, top to bottom.
    QList<QWidget *> shownCards() const;
    SettingsSwitch *darkModeSwitch() const { return _darkSwitch; }
    SettingsSlider *fontSlider() const { return _fontSlider; }
    MobileKitText *fontValue() const { return _fontValue; }
    QList<MobileThemeColorItem *> colorItems() const { return _colors; }
    QWidget *wallpaperBox() const { return _wallpaperBox; }
    QWidget *clearWallpaperButton() const { return _clearWallpaper; }
    SettingsSlider *opacitySlider() const { return _opacitySlider; }
    MobileKitText *opacityValue() const { return _opacityValue; }
    QList<MobileThemeMaskItem *> maskItems() const { return _masks; }
    SettingsSwitch *animationsSwitch() const { return _animations; }

protected:
    void build() override;

private:
    // Builds every card again (the structure changed: brightness, wallpaper).
    void rebuildAll();
    // Brings the controls in line with the controller without remaking them (a slider may be held).
    void sync();
    QString structureKey() const;
    QString _builtKey;
    SettingsSwitch *_darkSwitch = nullptr;
    SettingsSwitch *_animations = nullptr;
    SettingsSlider *_fontSlider = nullptr;
    MobileKitText *_fontValue = nullptr;
    SettingsSlider *_opacitySlider = nullptr;
    MobileKitText *_opacityValue = nullptr;
    QList<MobileThemeColorItem *> _colors;
    QList<MobileThemeMaskItem *> _masks;
    QWidget *_wallpaperBox = nullptr;
    QWidget *_clearWallpaper = nullptr;
    QList<QWidget *> _cards;
};

} // namespace zorv
