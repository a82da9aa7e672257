#pragma once
// The blocks of a rich-text document. Every block is immutable, held as a shared
// pointer to const, shared freely between document versions, and equal only to itself.
#include "zorv_richtext/block_attributes.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/table_model.h"

#include <QString>
#include <memory>
#include <optional>

namespace zorv::richtext {

class BlockNode {
public:
    virtual ~BlockNode() = default;

    const QString &id() const { return _id; }
    BlockType type() const { return _type; }
    const BlockAttributes &attributes() const { return _attributes; }

    virtual QString plainText() const = 0;
    // A deep copy with the same id and equal fields.
    virtual BlockPtr copy() const = 0;
    // A block of the same kind and fields with other attributes.
    virtual BlockPtr withAttributes(BlockAttributes attributes) const = 0;

    template <typename T>
    const T *as() const {
        return dynamic_cast<const T *>(this);
    }

protected:
    BlockNode(QString id, BlockType type, BlockAttributes attributes)
        : _id(std::move(id)), _type(type), _attributes(std::move(attributes)) {}

private:
    QString _id;
    BlockType _type;
    BlockAttributes _attributes;
};

// Paragraph, heading, quote and list item.
class TextBlockNode final : public BlockNode {
    struct Key {};

public:
    TextBlockNode(Key, QString id, BlockType type, InlineList content, BlockAttributes attributes);
    // Throws std::invalid_argument for a type that is not a text type.
    static std::shared_ptr<const TextBlockNode> create(QString id, BlockType type, InlineList content = {},
                                                       BlockAttributes attributes = {});
    static std::shared_ptr<const TextBlockNode> paragraph(QString id, InlineList content = {},
                                                          BlockAttributes attributes = {});

    const InlineList &content() const { return _content; }
    // The same id, type and attributes over other content.
    std::shared_ptr<const TextBlockNode> withContent(InlineList content) const;
    // Of type quote, or with the quoted attribute set.
    bool isQuoted() const { return type() == BlockType::quote || attributes().quoted.value_or(false); }
    QString plainText() const override { return inlinePlainText(_content); }
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;

private:
    InlineList _content;
};

struct CodeBlockFields {
    QString code;
    QString language;
};

class CodeBlockNode final : public BlockNode, public CodeBlockFields {
    struct Key {};

public:
    CodeBlockNode(Key, QString id, BlockAttributes attributes, CodeBlockFields fields);
    static std::shared_ptr<const CodeBlockNode> create(QString id, CodeBlockFields fields = {},
                                                       BlockAttributes attributes = {});
    QString plainText() const override { return code; }
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;
};

struct ImageBlockFields {
    QString assetId;
    QString file;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<double> showWidth;
    std::optional<double> showHeight;
    QString caption;
    QString altText;
};

class ImageBlockNode final : public BlockNode, public ImageBlockFields {
    struct Key {};

public:
    ImageBlockNode(Key, QString id, BlockAttributes attributes, ImageBlockFields fields);
    static std::shared_ptr<const ImageBlockNode> create(QString id, ImageBlockFields fields = {},
                                                        BlockAttributes attributes = {});

    // A given value replaces the field; a clear flag empties that show size whatever is given.
    struct Changes {
        std::optional<BlockAttributes> attributes;
        std::optional<QString> caption;
        std::optional<QString> altText;
        std::optional<double> showWidth;
        std::optional<double> showHeight;
        bool clearShowWidth = false;
        bool clearShowHeight = false;
    };
    std::shared_ptr<const ImageBlockNode> copyWith(const Changes &changes) const;

    // The caption; alt text, file and asset id take no part.
    QString plainText() const override { return caption; }
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;
};

struct VideoBlockFields {
    QString assetId;
    QString playbackUrl;
    QString file;
    QString coverUrl;
    QString title;
    QString description;
    std::optional<double> aspectRatio;
    std::optional<double> showWidth;
    std::optional<double> showHeight;
    FileUploadStatus uploadStatus = FileUploadStatus::none;
    QString uploadError;
};

class VideoBlockNode final : public BlockNode, public VideoBlockFields {
    struct Key {};

public:
    VideoBlockNode(Key, QString id, BlockAttributes attributes, VideoBlockFields fields);
    static std::shared_ptr<const VideoBlockNode> create(QString id, VideoBlockFields fields = {},
                                                        BlockAttributes attributes = {});

    struct Changes {
        std::optional<QString> id;
        std::optional<double> showWidth;
        std::optional<double> showHeight;
        bool clearShowWidth = false;
        bool clearShowHeight = false;
    };
    std::shared_ptr<const VideoBlockNode> copyWith(const Changes &changes) const;

    // The trimmed asset id, playback URL or file is not empty.
    bool hasSource() const;
    QString effectivePlaybackUrl() const;
    QString displayText() const;
    // The stored ratio when positive and finite, else 16/9.
    double effectiveAspectRatio() const;

    QString plainText() const override { return displayText(); }
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;
};

struct FileBlockFields {
    QString assetId;
    QString name;
    qint64 size = 0;
    QString mimeType;
    QString file;
    QString downloadUrl;
    FileUploadStatus uploadStatus = FileUploadStatus::none;
    QString uploadError;
};

class FileBlockNode final : public BlockNode, public FileBlockFields {
    struct Key {};

public:
    FileBlockNode(Key, QString id, BlockAttributes attributes, FileBlockFields fields);
    static std::shared_ptr<const FileBlockNode> create(QString id, FileBlockFields fields = {},
                                                       BlockAttributes attributes = {});

    struct Changes {
        std::optional<BlockAttributes> attributes;
        std::optional<FileUploadStatus> uploadStatus;
        std::optional<QString> uploadError;
    };
    std::shared_ptr<const FileBlockNode> copyWith(const Changes &changes) const;

    // The first non-empty of name, asset id, download URL, else the file.
    QString displayName() const;
    QString plainText() const override { return displayName(); }
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;
};

class DividerBlockNode final : public BlockNode {
    struct Key {};

public:
    DividerBlockNode(Key, QString id, BlockAttributes attributes);
    static std::shared_ptr<const DividerBlockNode> create(QString id, BlockAttributes attributes = {});
    QString plainText() const override { return {}; }
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;
};

class TableBlockNode final : public BlockNode {
    struct Key {};

public:
    TableBlockNode(Key, QString id, BlockAttributes attributes, TableModel table, int nesting);
    // Throws DocumentDecodeException when tables would nest deeper than kMaxTableNesting.
    static std::shared_ptr<const TableBlockNode> create(QString id, TableModel table = {},
                                                        BlockAttributes attributes = {});
    const TableModel &table() const { return _table; }
    // 1, plus the deepest nesting of the tables in its cells.
    int nesting() const { return _nesting; }
    QString plainText() const override { return _table.plainText(); }
    // Every row a new list of copied cells, each cell's blocks copied.
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;

private:
    TableModel _table;
    int _nesting = 1;
};

class BlockEmbedNode final : public BlockNode {
    struct Key {};

public:
    BlockEmbedNode(Key, QString id, BlockAttributes attributes, QString embedType, std::shared_ptr<const Json> data,
                   QString fallbackText);
    // data must be a JSON object (anything else gives an empty map).
    static std::shared_ptr<const BlockEmbedNode> create(QString id, QString embedType, Json data = Json::object(),
                                                        QString fallbackText = {}, BlockAttributes attributes = {});
    // Keeps the very same data map.
    static std::shared_ptr<const BlockEmbedNode> create(QString id, QString embedType,
                                                        std::shared_ptr<const Json> data, QString fallbackText,
                                                        BlockAttributes attributes);

    const QString &embedType() const { return _embedType; }
    const Json &data() const { return *_data; }
    const std::shared_ptr<const Json> &sharedData() const { return _data; }
    const QString &fallbackText() const { return _fallbackText; }

    QString normalizedEmbedType() const;
    bool isFormula() const;
    // The trimmed fallback text when not blank, else the source in the data, else empty.
    QString formulaText() const;
    // Same id, embed type and block attributes.
    std::shared_ptr<const BlockEmbedNode> copyWith(Json data, QString fallbackText) const;
    // The source in the data; a fallback text that is not blank becomes the trimmed
    // source too, so that an old fallback never hides the new source.
    std::shared_ptr<const BlockEmbedNode> copyWithFormulaText(const QString &source) const;
    QString displayText() const;
    QString plainText() const override { return displayText(); }
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;

private:
    QString _embedType;
    std::shared_ptr<const Json> _data;
    QString _fallbackText;
};

class CalloutBlockNode final : public BlockNode {
    struct Key {};

public:
    CalloutBlockNode(Key, QString id, BlockAttributes attributes, InlineList content, QString variant, QString title,
                     QString icon);
    static std::shared_ptr<const CalloutBlockNode> create(QString id, InlineList content = {},
                                                          QString variant = QStringLiteral("info"),
                                                          QString title = {}, QString icon = {},
                                                          BlockAttributes attributes = {});

    const InlineList &content() const { return _content; }
    const QString &variant() const { return _variant; }
    const QString &title() const { return _title; }
    const QString &icon() const { return _icon; }

    // Trimmed and lower-cased; one of "info", "success", "warning", "danger", else "info".
    static QString normalizeVariant(const QString &value);
    static QString defaultTitleFor(const QString &variant);
    static QString defaultIconFor(const QString &variant);
    QString normalizedVariant() const { return normalizeVariant(_variant); }
    QString effectiveTitle() const;
    QString effectiveIcon() const;

    std::shared_ptr<const CalloutBlockNode> copyWith(std::optional<InlineList> content,
                                                     std::optional<QString> variant) const;

    QString plainText() const override;
    BlockPtr copy() const override;
    BlockPtr withAttributes(BlockAttributes attributes) const override;

private:
    InlineList _content;
    QString _variant;
    QString _title;
    QString _icon;
};

// The block as a kind that shares ownership (null for another kind); prefer it to
// as<T>() on a temporary pointer.
template <typename T>
std::shared_ptr<const T> blockCast(const BlockPtr &block) {
    return std::dynamic_pointer_cast<const T>(block);
}

} // namespace zorv::richtext
