#pragma once
// The clipboard formats the editor reads and writes, by their MIME names. Where a list
// is given, the names are alternatives tried in order.
#include <QString>
#include <QStringList>

namespace zorv::richtext::clipboard_formats {

inline QString zorvRichText() { return QStringLiteral("application/x-zorv-richtext"); }
inline QString html() { return QStringLiteral("text/html"); }
inline QStringList markdown() { return {QStringLiteral("text/markdown"), QStringLiteral("text/x-markdown")}; }
inline QString plainText() { return QStringLiteral("text/plain"); }
inline QString fileUri() { return QStringLiteral("text/uri-list"); }
inline QStringList uriWithTitle() { return {QStringLiteral("text/uri-list"), QStringLiteral("text/plain")}; }
// The image formats in the order they are tried: PNG, JPEG, GIF, WebP, BMP.
inline QStringList images() {
    return {QStringLiteral("image/png"), QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
            QStringLiteral("image/webp"), QStringLiteral("image/bmp")};
}

} // namespace zorv::richtext::clipboard_formats
