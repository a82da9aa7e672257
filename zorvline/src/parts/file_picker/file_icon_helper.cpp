/*
 * Maps a file extension to an icon name and a colour through one shared table, built on the first
 * lookup and only read afterwards. Both lookups lower-case the extension first, so "JPG" finds the
 * "jpg" entry. The table holds a tone instead of a finished colour, because the primary tone
 * depends on the scheme the caller passes in. Folders bypass the table and take the scheme's
 * secondary colour.
 */
#include "parts/file_picker/file_icon_helper.h"

#include "kit/theme/color_scheme.h"

#include <QHash>

namespace zorv {

namespace {

enum class FileIconTone { green, purple, orange, red, blue, teal, brown, primary };

struct FileIconKind {
    // Not owned: it points at a string literal, which lives as long as the program. A new entry
    // must also pass text that outlives the table.
    const char *icon;
    FileIconTone tone;
};

const QHash<QString, FileIconKind> &fileIconTable() {
    static const QHash<QString, FileIconKind> table = [] {
        QHash<QString, FileIconKind> t;
        // Keys are stored exactly as written, so they must be lower case and without a dot for the
        // lookups to find them. Listing an extension twice would let the later entry replace the
        // earlier one.
        auto add = [&t](std::initializer_list<const char *> exts, const char *icon, FileIconTone tone) {
            for (const char *e : exts)
                t.insert(QString::fromLatin1(e), {icon, tone});
        };
        using T = FileIconTone;
        add({"jpg", "jpeg", "png", "gif", "bmp", "webp", "svg", "ico"}, "image", T::green);
        add({"tiff"}, "image", T::primary);
        add({"mp4", "avi", "mkv", "mov", "wmv", "flv", "webm"}, "file-video", T::purple);
        add({"mp3", "wav", "flac", "aac", "ogg"}, "file-audio", T::orange);
        add({"wma"}, "file-audio", T::primary);
        add({"pdf"}, "file-text", T::red);
        add({"doc", "docx"}, "file-text", T::blue);
        add({"txt", "md"}, "file-text", T::primary);
        add({"xls", "xlsx"}, "table", T::green);
        add({"ppt", "pptx"}, "play", T::orange);
        add({"json", "xml", "yaml", "yml", "dart", "js", "ts", "py", "java", "kt", "swift", "go", "rs"}, "code", T::teal);
        add({"toml", "c", "cpp", "h", "rb", "php"}, "code", T::primary);
        add({"zip", "rar", "7z", "tar", "gz"}, "file-archive", T::brown);
        add({"exe", "msi", "dmg", "app", "deb", "rpm"}, "sliders-horizontal", T::primary);
        return t;
    }();
    return table;
}

} // namespace

QString FileIconHelper::getIcon(const std::optional<QString> &extension) {
    if (!extension || extension->isEmpty())
        return QStringLiteral("file");
    const auto it = fileIconTable().constFind(extension->toLower());
    return it == fileIconTable().constEnd() ? QStringLiteral("file") : QString::fromLatin1(it->icon);
}

std::optional<QColor> FileIconHelper::getIconColor(const ColorScheme &scheme, const std::optional<QString> &extension) {
    if (!extension || extension->isEmpty())
        return std::nullopt;
    const auto it = fileIconTable().constFind(extension->toLower());
    // An extension the table lacks, such as "xyz", gets the primary colour; an absent or empty one
    // has already returned no colour.
    const FileIconTone tone = it == fileIconTable().constEnd() ? FileIconTone::primary : it->tone;
    switch (tone) {
    case FileIconTone::green: return QColor::fromRgba(0xFF4CAF50);
    case FileIconTone::purple: return QColor::fromRgba(0xFF9C27B0);
    case FileIconTone::orange: return QColor::fromRgba(0xFFFF9800);
    case FileIconTone::red: return QColor::fromRgba(0xFFF44336);
    case FileIconTone::blue: return QColor::fromRgba(0xFF2196F3);
    case FileIconTone::teal: return QColor::fromRgba(0xFF009688);
    case FileIconTone::brown: return QColor::fromRgba(0xFF795548);
    case FileIconTone::primary: return scheme.primary.toQColor();
    }
    return std::nullopt;
}

QColor FileIconHelper::getFolderColor(const ColorScheme &scheme) { return scheme.secondary.toQColor(); }

} // namespace zorv
