#pragma once
// The icon and colour of a picker entry, by its file extension.
#include <QColor>
#include <QString>

#include <optional>

namespace zorv {

struct ColorScheme;

class FileIconHelper {
public:
    static QString getIcon(const std::optional<QString> &extension);
    // None for an absent or empty extension (the icon view's default colour).
    static std::optional<QColor> getIconColor(const ColorScheme &scheme, const std::optional<QString> &extension);
    static QColor getFolderColor(const ColorScheme &scheme);
};

} // namespace zorv
