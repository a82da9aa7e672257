#pragma once
// An image block (or table cell): the asset id of its file, the file's path, its
// natural pixel size and the size the block shows it at.
#include "zorv_editor/entity/zov_element.h"

namespace zorv::editor {

// What stands in a picture's place when a Markdown text is read and the picture cannot be
// stored (offline, a server that is down or stalls, a missing file): its alt text (else its
// address) as a run, a link to where the picture pointed, in the paragraph it stood in.
struct MarkdownImageStandIn {
    QString text;
    std::optional<QString> url;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> lineThrough;
    QString blockType = QStringLiteral("text"); // "quote" inside a quote
    // The picture continues the paragraph (or the empty list item) before it, and the
    // paragraph after it goes on with the picture's.
    bool joinsBefore = false;
    bool joinsAfter = false;
};

class ZovImageElement : public ZovElement {
public:
    ZovImageElement(QString id = QStringLiteral("0"), QString file = QString(), qint64 width = 0, qint64 height = 0,
                    std::optional<double> showWidth = std::nullopt, std::optional<double> showHeight = std::nullopt,
                    std::optional<QString> childNote = std::nullopt, std::optional<bool> checked = std::nullopt);
    ZovImageElement(const ZovImageElement &) = default;
    ZovImageElement &operator=(const ZovImageElement &) = default;

    QString id;
    QString file;
    qint64 width = 0;
    qint64 height = 0;
    std::optional<double> showWidth;
    std::optional<double> showHeight;
    // Set while a Markdown text is read; never stored, not copied by copy().
    std::optional<MarkdownImageStandIn> markdownStandIn;

    ElementKind kind() const override { return ElementKind::image; }
    std::unique_ptr<ZovElement> clone() const override;
    // A new image with the same id, file, sizes and indent; nothing else.
    ZovImageElement copy() const;

    static ZovImageElement fromJson(const Json &map);
    Json toJson() const override;
    void appendJson(std::string &out) const override;
    QString getMarkDown(const FilePathBuilder &filePathBuilder = {}) const override;
    QString getHtml() const override;
    QString getText() const override { return QString(); }
};

} // namespace zorv::editor
