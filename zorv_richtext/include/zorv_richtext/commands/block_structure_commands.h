#pragma once
// Structure attributes of blocks (indent, to-do, quote), one block's code language or
// callout variant, and indenting lines inside a code block.
#include "zorv_richtext/editor_command.h"

namespace zorv::richtext {

class IndentCommand : public EditorCommand {
public:
    explicit IndentCommand(int delta) : _delta(delta) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return _delta >= 1 ? QStringLiteral("indent") : QStringLiteral("outdent"); }

private:
    int _delta;
};

class ToggleTodoCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("toggleTodo"); }
};

class SetTodoCheckedCommand : public EditorCommand {
public:
    SetTodoCheckedCommand(int blockIndex, bool checked) : _blockIndex(blockIndex), _checked(checked) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setTodoChecked"); }

private:
    int _blockIndex;
    bool _checked;
};

class SetCodeLanguageCommand : public EditorCommand {
public:
    SetCodeLanguageCommand(QString language, int blockIndex) : _language(std::move(language)), _blockIndex(blockIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setCodeLanguage"); }
    // Trimmed; any language whose first word is "mermaid" (any case) becomes "mermaid".
    static QString normalizeCodeLanguage(const QString &language);

private:
    QString _language;
    int _blockIndex;
};

class SetCalloutVariantCommand : public EditorCommand {
public:
    SetCalloutVariantCommand(QString variant, int blockIndex) : _variant(std::move(variant)), _blockIndex(blockIndex) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("setCalloutVariant"); }

private:
    QString _variant;
    int _blockIndex;
};

// Adds the indent unit at the start of every code line the selection touches, or removes
// up to two spaces or one tab; the selection follows its text.
class IndentCodeBlockCommand : public EditorCommand {
public:
    explicit IndentCodeBlockCommand(bool outdent = false, QString indentUnit = QStringLiteral("  "))
        : _outdent(outdent), _indentUnit(std::move(indentUnit)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override {
        return _outdent ? QStringLiteral("outdentCodeBlock") : QStringLiteral("indentCodeBlock");
    }

private:
    bool _outdent;
    QString _indentUnit;
};

class ToggleQuoteCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("toggleQuote"); }
};

} // namespace zorv::richtext
