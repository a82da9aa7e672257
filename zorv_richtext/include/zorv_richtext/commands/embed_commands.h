#pragma once
// Inline embeds (formulas, mentions, emoji, custom objects) at the caret, and updates of
// inline and block formula sources.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/inline_node.h"

#include <memory>

namespace zorv::richtext {

// Puts an embed at the caret of a text block or table cell (a selection is deleted first).
class InsertInlineEmbedCommand : public EditorCommand {
public:
    InsertInlineEmbedCommand(QString embedType, Json data = Json::object())
        : _embedType(std::move(embedType)), _data(std::make_shared<const Json>(std::move(data))) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("insertInlineEmbed:") + _embedType; }

private:
    QString _embedType;
    std::shared_ptr<const Json> _data;
};

// The source of the formula embed that starts at the position; a blank source changes nothing.
class UpdateInlineFormulaCommand : public EditorCommand {
public:
    UpdateInlineFormulaCommand(DocumentPosition position, QString source)
        : _position(std::move(position)), _source(std::move(source)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("updateInlineFormula"); }

private:
    DocumentPosition _position;
    QString _source;
};

// The source of a formula block, found by id.
class UpdateBlockFormulaCommand : public EditorCommand {
public:
    UpdateBlockFormulaCommand(QString blockId, QString source)
        : _blockId(std::move(blockId)), _source(std::move(source)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("updateBlockFormula"); }

private:
    QString _blockId;
    QString _source;
};

// The one placeholder unit at the offset swapped for the embed (appended when no run
// holds the offset); equal neighbouring runs joined.
InlineList replacePlaceholderWithEmbed(const InlineList &content, int offset, const InlinePtr &embed);
CommandResult insertTableCellInlineEmbed(DocumentSession &session, int blockIndex, int row, int column, int offset,
                                         const QString &embedType, const std::shared_ptr<const Json> &data);
// Both maps hold the same keys with equal values, in any order.
bool sameDataEntries(const Json &a, const Json &b);

} // namespace zorv::richtext
