#pragma once
// Toolbar icons of the rich-text editor: an icon key ("format-bold", "more_horiz") names an
// icon of the Lucide SVG set the package carries (under :/zorv_richtext/assets/lucide/),
// and ZorvLucideToolbarIcon draws one, tinted.
#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace zorv::richtext {

// The Lucide names the package has an SVG of.
const QStringList &zorvLucideToolbarAssetNames();
// The Lucide name of an icon key: its alias, itself when it is an asset, else "puzzle".
QString zorvLucideToolbarIconName(const QString &iconKey);
// "assets/lucide/<name>.svg", relative to the package's assets.
QString zorvLucideToolbarAssetName(const QString &iconKey);
// The Qt resource path of that asset.
QString zorvLucideToolbarResourcePath(const QString &iconKey);

class ZorvLucideToolbarIcon : public QWidget {
    Q_OBJECT
public:
    struct Settings {
        QString name;
        std::optional<double> size; // none: the icon size of the style
        std::optional<QColor> color;
        std::optional<QColor> disabledColor;
        bool enabled = true;
    };

    explicit ZorvLucideToolbarIcon(Settings settings, QWidget *parent = nullptr);
    const Settings &settings() const { return _settings; }
    void setSettings(Settings settings);
    double iconSize() const;
    // The tint in force: the colour for the enabled state, else the surrounding text colour.
    std::optional<QColor> effectiveTint() const;
    // The drawing at the given pixel size, tinted like the view.
    QImage render(int pixels) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Settings _settings;
};

} // namespace zorv::richtext
