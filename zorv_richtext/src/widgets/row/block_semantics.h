#pragma once
// The accessibility node every block row gets: an English label, the selected state, headings
// with their level and images marked as images.
#include <QString>

#include <optional>

namespace zorv::richtext {

class BlockNode;
class FileBlockNode;
class ImageBlockNode;

struct BlockSemantics {
    QString label; // with ", selected" when selected
    bool selected = false;
    std::optional<int> headingLevel; // a heading: its level clamped to 1..6
    bool isImage = false;
    friend bool operator==(const BlockSemantics &, const BlockSemantics &) = default;
};

BlockSemantics withBlockSemantics(const BlockNode &block, bool selected = false);
QString blockSemanticsLabel(const BlockNode &block);
// The second when not empty, else the first when not empty, else "unknown".
QString assetLabel(const QString &first, const QString &second);
// Alt text, caption, file or asset id, the first not empty; else "unknown".
QString imageAccessibleLabel(const ImageBlockNode &block);
// "1.5 KB" style sizes.
QString formatFileSize(qint64 bytes);
// "Pending upload", "Uploading", "Uploaded", "Upload failed" (with " · " and the error).
QString fileStatusText(const FileBlockNode &block);
QString fileMetadata(const FileBlockNode &block);
QString fileAccessibleLabel(const FileBlockNode &block);

} // namespace zorv::richtext
