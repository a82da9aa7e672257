/*
 * Sorts media source texts into remote addresses, image data URIs, file URIs and plain paths, and
 * derives what a block needs from them. Tests on the scheme go through one strict URL parse, and
 * the image and video normalisers share one prefix rule that depends on a process-wide host name
 * setting. Apart from that setting and the file check for direct sources, results depend on the
 * arguments alone.
 */
#include "parts/editor/richtext/zorvline_richtext_assets.h"

#include <QFileInfo>
#include <QUrl>

namespace zorv {
namespace {

QString &assetHostNameSetting() {
    static QString hostName = QStringLiteral("assets.zorvdoc.com");
    return hostName;
}

// An RFC 3986 reference: none when the text does not parse.
std::optional<QUrl> parsedUri(const QString &text) {
    // Strict mode makes malformed text invalid instead of letting QUrl repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Empty both for text that does not parse and for text without a scheme, such as a relative path.
QString uriScheme(const QString &text) {
    const std::optional<QUrl> url = parsedUri(text);
    return url ? url->scheme().toLower() : QString();
}

QString withRemotePrefix(const QString &trimmed) {
    if (trimmed.startsWith(QStringLiteral("//")))
        return QStringLiteral("https:") + trimmed;
    const QString host = zorvLineRichTextAssetHostName();
    // The slash is part of the match, so a longer name that merely begins with the host is left
    // alone.
    if (!host.isEmpty() && trimmed.startsWith(host + u'/'))
        return QStringLiteral("https://") + trimmed;
    return trimmed;
}

} // namespace

QString zorvLineRichTextAssetHostName() { return assetHostNameSetting(); }
void setZorvLineRichTextAssetHostName(const QString &hostName) { assetHostNameSetting() = hostName.trimmed(); }

namespace richtext_assets {

bool isRemoteSource(const QString &text) {
    const QString scheme = uriScheme(text);
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

bool isFileUri(const QString &text) { return uriScheme(text) == QStringLiteral("file"); }

// Skips leading whitespace itself, so untrimmed text works; data URIs of other media types give
// false.
bool isDataUri(const QString &text) {
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    return text.mid(start).toLower().startsWith(QStringLiteral("data:image/"));
}

QString normalizeImageSource(const QString &text) { return withRemotePrefix(text.trimmed()); }

QString normalizeVideoSource(const QString &text) {
    const QString normalized = withRemotePrefix(text.trimmed());
    if (isFileUri(normalized))
        return fileForLocalSource(normalized);
    return normalized;
}

QString fileForLocalSource(const QString &text) {
    if (isFileUri(text))
        return QUrl(text, QUrl::StrictMode).toLocalFile();
    return text;
}

std::optional<QString> firstNonEmpty(std::initializer_list<std::optional<QString>> texts) {
    for (const std::optional<QString> &text : texts) {
        if (text && !text->trimmed().isEmpty())
            return text->trimmed();
    }
    return std::nullopt;
}

std::optional<QString> fileNameFromPath(const std::optional<QString> &path) {
    if (!path)
        return std::nullopt;
    const QString trimmed = path->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Both separators count, whatever the platform: in "dir/sub\clip.mp4" they are at 3 and 7, so
    // the name starts at 8. A path ending in a separator gives an empty string, not none.
    const qsizetype cut = std::max(trimmed.lastIndexOf(u'/'), trimmed.lastIndexOf(u'\\'));
    return cut < 0 ? trimmed : trimmed.mid(cut + 1);
}

QString formatFileSize(qint64 bytes) {
    if (bytes < 1)
        return {};
    static const char *const units[] = {"B", "KB", "MB", "GB"};
    double value = double(bytes);
    int index = 0;
    // Stops at index 3, so larger sizes stay in GB: 5 × 1024^4 bytes becomes "5120.0 GB". Whole
    // bytes get no decimal.
    while (value >= 1024 && index < 3) {
        value /= 1024;
        ++index;
    }
    const QString number = index == 0 ? QString::number(qint64(value)) : QString::number(value, 'f', 1);
    return number + u' ' + QLatin1String(units[index]);
}

} // namespace richtext_assets

using namespace richtext_assets;

std::optional<QString> zorvLineRichTextDirectImageSource(const QString &text,
                                                        const std::function<bool(const QString &)> &localFileAllowed) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (isRemoteSource(trimmed) || isDataUri(trimmed))
        return trimmed;
    const QString path = fileForLocalSource(trimmed);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    // The guard sees the resolved path, never the file URI, and runs only for a file that exists.
    if (localFileAllowed && !localFileAllowed(path))
        return std::nullopt;
    // Returns the source as written, so a file URI stays a URI and the caller resolves it.
    return trimmed;
}

std::optional<QString> zorvLineRichTextImageAssetId(const QString &assetId, const QString &file) {
    const QString id = assetId.trimmed();
    if (!id.isEmpty())
        return id;
    const QString name = file.trimmed();
    // Only a bare name can stand in for a missing id; anything with a separator is a path or an
    // address.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(QStringLiteral("data:")))
        return std::nullopt;
    const std::optional<QUrl> url = parsedUri(name);
    // "a:b.png" parses with scheme "a" and is refused. A name that does not parse as a URI at all
    // is still accepted.
    if (url && !url->scheme().isEmpty())
        return std::nullopt;
    return name;
}

} // namespace zorv
