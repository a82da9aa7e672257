#pragma once
// A square tile holding a centred Lucide icon: the icon tiles of dialog
// headers, popup headers, empty states and auth headers.
#include "kit/theme/desktop_theme_context.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopIconTile : public QWidget {
    Q_OBJECT
public:
    struct Colours {
        QColor background;
        QColor icon;
        std::optional<QColor> border; // a 1-pixel border
    };
    using ColourBuilder = std::function<Colours(const DesktopTheme &)>;

    DesktopIconTile(QString icon, double side, double iconSize, double radius, ColourBuilder colours,
                    QWidget *parent = nullptr);
    const QString &icon() const { return _icon; }
    double iconSize() const { return _iconSize; }
    Colours colours() const { return _colours(currentDesktopTheme()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    double _iconSize;
    double _radius;
    ColourBuilder _colours;
};

} // namespace zorv
