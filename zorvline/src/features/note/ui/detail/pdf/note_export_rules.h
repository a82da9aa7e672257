#pragma once
// The texts and source rules that the PDF export and the image export preview of a note
// share: sizes, video and placeholder labels, list markers and where a picture's bytes
// may come from.
#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

namespace zorv::richtext {
class ImageBlockNode;
class TextBlockNode;
class VideoBlockNode;
} // namespace zorv::richtext

namespace zorv {

struct SpaceAssetFolders;

namespace note_export {

// "512 B", "1.5 KB", "2.0 MB", "1024.0 GB"; empty below 1 byte.
QString formattedSize(qint64 bytes);
// The trimmed text after its last slash or backslash; none when that is empty.
std::optional<QString> fileNameOf(const QString &text);
QString videoTitle(const richtext::VideoBlockNode &block);
QString videoSubtitle(const richtext::VideoBlockNode &block);

// An http or https address (any letter case), after trimming.
bool isRemoteSource(const QString &text);
// Begins with "data:image/" (any letter case) once leading white space is gone.
bool isImageDataUri(const QString &text);
// The Base64 payload of an image data URI; none without ";base64", a comma or valid data.
std::optional<QByteArray> dataUriBytes(const QString &text);
// A local source as a path: a "file" URI names its file, anything else is a path.
QString localPathOf(const QString &source);

// Whether a block is laid out as a list item (list item type, a list type or a check state).
bool isListItem(const richtext::TextBlockNode &block);
// "[x]", "[ ]", the item's number and "." for an ordered list, "-" otherwise.
QString listMarker(const richtext::TextBlockNode &block, std::optional<int> orderedNumber);
// The heading size of a level (1 when missing, clamped to 1..6): 24, 22, 20, 18, 16, 14.
double headingSize(std::optional<int> level);
// The indent (0 when missing) clamped to 0..8.
int clampedIndent(std::optional<int> indent);

// The source of a PDF picture: the resolver's answer, the block's file, then its asset id
// when that is an address or an image data URI; the first that is not blank, trimmed.
QString pdfImageSource(const richtext::ImageBlockNode &block, const std::optional<QString> &resolved);
// The first non-blank of caption, alt text, asset id and file, trimmed; empty otherwise.
QString imageLabel(const richtext::ImageBlockNode &block);

// Reads a picture: a data URI's payload, or a local file only inside the space's asset
// folders; addresses give nothing (nothing is downloaded). Decoding keeps to Qt's allocation
// limit and scales the picture to at most `maxSide` pixels on its longest side. A null image
// with the reason in `failure` when there is no picture. Any thread.
QImage readExportPicture(const QString &source, const SpaceAssetFolders &folders, int maxSide, QString *failure);
} // namespace note_export

} // namespace zorv
