/*
 * Turns the raw facts of a chat file (byte count, duration, progress, name, MIME type) into
 * display texts and picks its kind and icon. The functions keep no state; their tables are
 * constants built on first use. Both lookups go through extensionOf, which lower-cases its result,
 * so table entries must be lower case to match. The kind table and the icon table are separate, so
 * an extension added to one does not reach the other.
 */
#include "features/ai/ui/chat_message_bubble/file_message_format.h"

#include <QStringList>

#include <cmath>

namespace zorv {

QString fileMessageTypeName(FileMessageType type) {
    switch (type) {
    case FileMessageType::image:
        return QStringLiteral("image");
    case FileMessageType::audio:
        return QStringLiteral("audio");
    case FileMessageType::video:
        return QStringLiteral("video");
    case FileMessageType::markdown:
        return QStringLiteral("markdown");
    case FileMessageType::other:
        break;
    }
    // Shared by other and by a value outside the enum, so the function returns a name on every
    // path.
    return QStringLiteral("other");
}

QString FileMessageFormat::formatFileSize(std::int64_t bytes) {
    if (bytes <= 0)
        return QStringLiteral("0 B");
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int divisions = 0;
    // The cap of three keeps the index inside units: 1536 bytes give 1.5 KB, while 5120 GB stay in
    // GB instead of reading past the table.
    while (value >= 1024 && divisions < 3) {
        value /= 1024;
        ++divisions;
    }
    return QString::number(value, 'f', 1) + u' ' + QLatin1String(units[divisions]);
}

QString FileMessageFormat::formatDuration(std::chrono::milliseconds duration) {
    // Negative durations count as zero and part seconds are cut off: 3,725,900 ms are 3725 s,
    // shown as 01:02:05.
    const std::int64_t totalSeconds = std::max<std::int64_t>(0, duration.count()) / 1000;
    const std::int64_t hours = totalSeconds / 3600;
    const std::int64_t minutes = totalSeconds / 60 % 60;
    const std::int64_t seconds = totalSeconds % 60;
    const auto two = [](std::int64_t v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (hours > 0)
        return two(hours) + u':' + two(minutes) + u':' + two(seconds);
    return two(minutes) + u':' + two(seconds);
}

QString FileMessageFormat::percentText(double progress) {
    return QString::number(std::llround(progress * 100)) + u'%';
}

QString FileMessageFormat::extensionOf(const QString &fileName) {
    // The last dot decides: a.tar.gz gives gz, and a name ending in a dot gives an empty text.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

FileMessageType FileMessageFormat::fileTypeOf(const QString &fileName, const std::optional<QString> &mimeType) {
    // A known MIME type wins over the name, so image/png with song.mp3 is an image. Any other
    // type, such as application/octet-stream, falls through to the extension.
    if (mimeType) {
        if (mimeType->startsWith(QLatin1String("image/")))
            return FileMessageType::image;
        if (mimeType->startsWith(QLatin1String("audio/")))
            return FileMessageType::audio;
        if (mimeType->startsWith(QLatin1String("video/")))
            return FileMessageType::video;
        if (*mimeType == QLatin1String("text/markdown"))
            return FileMessageType::markdown;
    }
    static const QStringList images = {"jpg", "jpeg", "png", "gif", "bmp", "webp", "svg"};
    static const QStringList audio = {"mp3", "wav", "flac", "aac", "ogg", "m4a"};
    static const QStringList video = {"mp4", "avi", "mkv", "mov", "webm"};
    static const QStringList markdown = {"md", "markdown"};
    const QString extension = extensionOf(fileName);
    if (images.contains(extension))
        return FileMessageType::image;
    if (audio.contains(extension))
        return FileMessageType::audio;
    if (video.contains(extension))
        return FileMessageType::video;
    if (markdown.contains(extension))
        return FileMessageType::markdown;
    return FileMessageType::other;
}

QString FileMessageFormat::fileIconOf(const QString &fileName) {
    struct Row {
        QStringList extensions;
        const char *icon;
    };
    static const Row rows[] = {
        {{"pdf", "doc", "docx", "txt", "md"}, "file-text"},
        {{"xls", "xlsx"}, "table"},
        {{"ppt", "pptx"}, "play"},
        {{"jpg", "jpeg", "png", "gif", "bmp", "webp"}, "image"},
        {{"mp4", "avi", "mkv", "mov"}, "file-video"},
        {{"mp3", "wav", "flac", "aac"}, "file-audio"},
        {{"zip", "rar", "7z", "tar", "gz"}, "file-archive"},
    };
    const QString extension = extensionOf(fileName);
    for (const Row &row : rows)
        if (row.extensions.contains(extension))
            return QString::fromLatin1(row.icon);
    // Also reached with an empty extension, which no row holds.
    return QStringLiteral("file");
}

QString FileMessageFormat::titleOf(const QString &fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.left(dot);
}

} // namespace zorv
