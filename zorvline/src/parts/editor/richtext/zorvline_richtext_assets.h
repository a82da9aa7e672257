#pragma once
// How the media of a rich-text block is found: whether a text can be shown without a fetch,
// which asset id an image block fetches, how sources are normalised, and the small text
// functions of media placeholders.
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

namespace zorv {

// The host name of stored assets that image and video sources may begin with ("host/…"
// becomes "https://host/…"). A setting; empty turns the rule off.
QString zorvLineRichTextAssetHostName();
void setZorvLineRichTextAssetHostName(const QString &hostName);

// The trimmed text when it shows without a fetch: an http(s) address, an image data URI, or
// a local file that exists and passes the guard (a file inside the space's folders); else none.
// `localFileAllowed` tests the resolved path; none means any existing file.
std::optional<QString> zorvLineRichTextDirectImageSource(const QString &text,
                                                        const std::function<bool(const QString &)> &localFileAllowed);
// The asset id an image block fetches, or none.
std::optional<QString> zorvLineRichTextImageAssetId(const QString &assetId, const QString &file);

namespace richtext_assets {

bool isRemoteSource(const QString &text);
bool isFileUri(const QString &text);
bool isDataUri(const QString &text);
QString normalizeImageSource(const QString &text);
// The image rules, then a file URI becomes the path it names.
QString normalizeVideoSource(const QString &text);
// A file URI's path, any other text as it is.
QString fileForLocalSource(const QString &text);
std::optional<QString> firstNonEmpty(std::initializer_list<std::optional<QString>> texts);
std::optional<QString> fileNameFromPath(const std::optional<QString> &path);
// "" below 1 byte, else "512 B", "1.5 KB", "1.0 MB", "3.0 GB" (never beyond GB).
QString formatFileSize(qint64 bytes);

} // namespace richtext_assets
} // namespace zorv
