#pragma once
// The small texts and tables of chat file messages: size, time and percent texts, the kind
// of a file from its MIME type and extension, and the document icon of an extension.
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

namespace zorv {

enum class FileMessageType { image, audio, video, markdown, other };

// "image", "audio", "video", "markdown", "other".
QString fileMessageTypeName(FileMessageType type);

struct FileMessageFormat {
    // "0 B" for 0 or less; else divided by 1024 at most three times, one decimal and the unit.
    static QString formatFileSize(std::int64_t bytes);
    // mm:ss under one hour, hh:mm:ss from one hour on.
    static QString formatDuration(std::chrono::milliseconds duration);
    // The progress times 100, rounded, and "%".
    static QString percentText(double progress);
    // The text after the last "." of the name, lower-cased; empty without one.
    static QString extensionOf(const QString &fileName);
    // The MIME type first ("image/", "audio/", "video/", exactly "text/markdown"), else the extension.
    static FileMessageType fileTypeOf(const QString &fileName, const std::optional<QString> &mimeType);
    // The Lucide name of a document card's icon.
    static QString fileIconOf(const QString &fileName);
    // The name without its last extension; the whole name without a ".".
    static QString titleOf(const QString &fileName);
};

} // namespace zorv
