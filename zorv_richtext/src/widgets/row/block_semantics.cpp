/*
 * Builds the English text and flags that describe a block to assistive technology.
 * withBlockSemantics() starts from the label of blockSemanticsLabel(), which picks its wording by
 * block type and then by node class, and adds selection, heading level and the image mark. The
 * file functions build on each other: size and status go into the metadata, and the metadata into
 * the file's label.
 */
#include "widgets/row/block_semantics.h"

#include "zorv_richtext/block_node.h"

#include <cmath>

namespace zorv::richtext {

QString assetLabel(const QString &first, const QString &second) {
    if (!second.isEmpty())
        return second;
    if (!first.isEmpty())
        return first;
    return QStringLiteral("unknown");
}

QString imageAccessibleLabel(const ImageBlockNode &block) {
    // The order of this list is the order of preference, from text written for the reader down to
    // the bare id.
    for (const QString *text : {&block.altText, &block.caption, &block.file, &block.assetId})
        if (!text->isEmpty())
            return *text;
    return QStringLiteral("unknown");
}

QString formatFileSize(qint64 bytes) {
    // Below 1024 the count is given as it is, so 0 gives "0 B".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    static const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stops at the last unit, so very large sizes stay in TB with a number of 1024 or more.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    // One decimal only for a broken value below 10: 1536 bytes give "1.5 KB", 2048 give "2 KB" and
    // 13005, about 12.7, give "13 KB".
    const int decimals = value < 10 && value != std::floor(value) ? 1 : 0;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

QString fileStatusText(const FileBlockNode &block) {
    switch (block.uploadStatus) {
    case FileUploadStatus::none:
        return {};
    case FileUploadStatus::pending:
        return QStringLiteral("Pending upload");
    case FileUploadStatus::uploading:
        return QStringLiteral("Uploading");
    case FileUploadStatus::uploaded:
        return QStringLiteral("Uploaded");
    case FileUploadStatus::failed: {
        // An error of nothing but spaces counts as none, which avoids a label ending in a bare
        // separator.
        const QString error = block.uploadError.trimmed();
        return error.isEmpty() ? QStringLiteral("Upload failed") : QStringLiteral("Upload failed · ") + error;
    }
    }
    return {};
}

QString fileMetadata(const FileBlockNode &block) {
    QStringList parts;
    // Unknown or empty parts are left out along with their separator. A file of 1536 bytes with
    // type application/pdf that is uploaded gives "1.5 KB · application/pdf · Uploaded".
    if (block.size > 0)
        parts << formatFileSize(block.size);
    const QString subtitle = block.mimeType.trimmed();
    if (!subtitle.isEmpty())
        parts << subtitle;
    const QString status = fileStatusText(block);
    if (!status.isEmpty())
        parts << status;
    return parts.join(QStringLiteral(" · "));
}

QString fileAccessibleLabel(const FileBlockNode &block) {
    QString name = block.displayName();
    if (name.isEmpty())
        name = QStringLiteral("untitled file");
    const QString metadata = fileMetadata(block);
    return metadata.isEmpty() ? name : name + QStringLiteral(", ") + metadata;
}

QString blockSemanticsLabel(const BlockNode &block) {
    // The text types are named only if the node really is a text node; otherwise the block falls
    // through to the tests by class below.
    switch (block.type()) {
    case BlockType::heading:
        if (block.as<TextBlockNode>())
            // A heading without a level reads as level 1, as its heading node does.
            return QStringLiteral("Heading block level ") + QString::number(block.attributes().level.value_or(1));
        break;
    case BlockType::quote:
        if (block.as<TextBlockNode>())
            return QStringLiteral("Quote block");
        break;
    case BlockType::listItem:
        if (block.as<TextBlockNode>())
            return QStringLiteral("List item block");
        break;
    case BlockType::paragraph:
        if (block.as<TextBlockNode>())
            return QStringLiteral("Paragraph block");
        break;
    default:
        break;
    }
    if (const auto *file = block.as<FileBlockNode>())
        return QStringLiteral("File block ") + fileAccessibleLabel(*file);
    if (const auto *callout = block.as<CalloutBlockNode>())
        return QStringLiteral("Callout block ") + CalloutBlockNode::normalizeVariant(callout->variant()) +
               QStringLiteral(": ") + callout->effectiveTitle();
    if (const auto *embed = block.as<BlockEmbedNode>()) {
        QString type = embed->embedType().trimmed();
        if (type.isEmpty())
            type = QStringLiteral("custom");
        return QStringLiteral("Embed block ") + type + QStringLiteral(": ") + embed->displayText();
    }
    // The file is passed second and so wins over the asset id.
    if (const auto *video = block.as<VideoBlockNode>())
        return QStringLiteral("Video block ") + assetLabel(video->assetId, video->file);
    if (block.as<DividerBlockNode>())
        return QStringLiteral("Divider block");
    if (const auto *table = block.as<TableBlockNode>())
        return QStringLiteral("Table block, %1 rows, %2 columns")
            .arg(table->table().rows.size())
            .arg(table->table().columnCount());
    if (const auto *image = block.as<ImageBlockNode>())
        return QStringLiteral("Image block ") + imageAccessibleLabel(*image);
    if (block.as<CodeBlockNode>())
        return QStringLiteral("Code block");
    // The fallback takes what follows the first dot of the type's string.
    return toString(block.type()).section(QLatin1Char('.'), 1) + QStringLiteral(" block");
}

BlockSemantics withBlockSemantics(const BlockNode &block, bool selected) {
    BlockSemantics out;
    out.label = blockSemanticsLabel(block);
    if (selected)
        out.label += QStringLiteral(", selected");
    out.selected = selected;
    // Only headingLevel is clamped, the label keeps the stored number: level 8 reads "Heading
    // block level 8" and gives 6 here.
    if (block.type() == BlockType::heading && block.as<TextBlockNode>())
        out.headingLevel = std::clamp(block.attributes().level.value_or(1), 1, 6);
    out.isImage = block.as<ImageBlockNode>() != nullptr;
    return out;
}

} // namespace zorv::richtext
