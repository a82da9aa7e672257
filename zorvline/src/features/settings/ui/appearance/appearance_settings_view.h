#pragma once
// The appearance page ("外观") and the two dialogs it opens: the background pattern
// picker and the wallpaper picker with its history.
#include "kit/settings/settings_controls.h"
#include "zorv_ui/mvc_view.h"

#include <QList>
#include <QPointer>

#include <optional>

namespace zorv {

class AppearanceSettingsController;
class DesktopButton;
class DesktopThemePreviewCard;
class SettingsImageView;
class SettingsItem;
class SettingsSwitch;
class SettingsValueSlider;

// One wallpaper mask colour: a 30 × 30 circle, the no-mask one with a "ban" icon.
class AppearanceMaskSwatch : public SettingsPainted {
    Q_OBJECT
public:
    AppearanceMaskSwatch(quint32 argb, std::function<void()> onTap, QWidget *parent = nullptr);
    quint32 argb() const { return _argb; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    bool isHovered() const { return _hovered; }
    QColor borderColor() const;
    double borderWidth() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    quint32 _argb;
    std::function<void()> _onTap;
    bool _selected = false;
    bool _hovered = false;
};

// A pattern of the picker: the pattern over the tile, a label strip, a check when chosen.
class AppearancePatternTile : public SettingsPainted {
    Q_OBJECT
public:
    AppearancePatternTile(QString type, QString name, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    const QString &type() const { return _type; }
    bool isSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString _type;
    QString _name;
    bool _selected;
    bool _hovered = false;
    std::function<void()> _onTap;
};

// A wallpaper of the history: its picture, the check when current, a delete button on hover.
class AppearanceHistoryTile : public QWidget {
    Q_OBJECT
public:
    AppearanceHistoryTile(QString path, bool selected, std::function<void()> onSelect, std::function<void()> onRemove,
                          QWidget *parent = nullptr);
    const QString &path() const { return _path; }
    bool isSelected() const { return _selected; }
    bool fileExists() const { return _exists; }
    bool isHovered() const { return _hovered; }
    // Where the delete button is while shown.
    QRect deleteRect() const { return QRect(4, 4, 24, 24); }
    SettingsImageView *image() const { return _image; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class AppearanceHistoryOverlay;
    QString _path;
    bool _selected;
    bool _exists;
    bool _hovered = false;
    std::function<void()> _onSelect;
    std::function<void()> _onRemove;
    SettingsImageView *_image;
    QWidget *_overlay;
};

class AppearancePatternPicker : public SettingsPainted {
    Q_OBJECT
public:
    explicit AppearancePatternPicker(AppearanceSettingsController *controller, QWidget *parent = nullptr);
    QList<AppearancePatternTile *> tiles() const { return _tiles; }
    QSize sizeHint() const override { return QSize(600, 500); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<AppearancePatternTile *> _tiles;
};

class AppearanceWallpaperPicker : public SettingsPainted {
    Q_OBJECT
public:
    explicit AppearanceWallpaperPicker(AppearanceSettingsController *controller, QWidget *parent = nullptr);
    ~AppearanceWallpaperPicker() override;
    QList<AppearanceHistoryTile *> tiles() const { return _tiles; }
    SettingsImageView *preview() const { return _preview; }
    bool showsNoWallpaper() const { return _noWallpaper && _noWallpaper->isVisible(); }
    bool showsNoHistory() const { return _noHistory && _noHistory->isVisible(); }
    DesktopButton *pickButton() const { return _pick; }
    DesktopButton *clearButton() const { return _clear; }
    QSize sizeHint() const override { return QSize(700, 550); }
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    QPointer<AppearanceSettingsController> _controller;
    quint64 _listener = 0;
    SettingsImageView *_preview = nullptr;
    QWidget *_noWallpaper = nullptr;
    QWidget *_noHistory = nullptr;
    QWidget *_grid = nullptr;
    QList<AppearanceHistoryTile *> _tiles;
    QStringList _shownHistory;
    std::optional<QString> _shownCurrent;
    DesktopButton *_pick = nullptr;
    DesktopButton *_clear = nullptr;
};

class AppearanceSettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit AppearanceSettingsView(AppearanceSettingsController *controller, QWidget *parent = nullptr);
    SettingsSwitch *darkModeSwitch() const { return _dark; }
    DesktopThemePreviewCard *presetCard() const { return _card; }
    SettingsValueSlider *fontSlider() const { return _font; }
    DesktopButton *patternButton() const { return _pattern; }
    DesktopButton *wallpaperButton() const { return _wallpaper; }
    DesktopButton *clearWallpaperButton() const { return _clearWallpaper; }
    SettingsItem *opacityRow() const { return _opacityRow; }
    SettingsItem *maskRow() const { return _maskRow; }
    SettingsValueSlider *opacitySlider() const { return _opacity; }
    QList<AppearanceMaskSwatch *> swatches() const { return _swatches; }

protected:
    void build() override;

private:
    void buildOnce();
    SettingsSwitch *_dark = nullptr;
    DesktopThemePreviewCard *_card = nullptr;
    QWidget *_cardHolder = nullptr;
    QString _cardScheme;
    SettingsValueSlider *_font = nullptr;
    DesktopButton *_pattern = nullptr;
    DesktopButton *_wallpaper = nullptr;
    DesktopButton *_clearWallpaper = nullptr;
    SettingsItem *_opacityRow = nullptr;
    SettingsItem *_maskRow = nullptr;
    SettingsValueSlider *_opacity = nullptr;
    QList<AppearanceMaskSwatch *> _swatches;
};

} // namespace zorv
