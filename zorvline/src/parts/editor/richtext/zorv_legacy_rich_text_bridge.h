#pragma once
// The hidden block-editor controller kept beside a note that is still stored in the
// block editor's format. It feeds the block-editor outline, the search jump and the
// block-editor paths of the note commands. The block editor registers the factory; until
// it does, notes get no bridge.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

struct NoteTaskOutline;
class OutlineEditSource;

class ZorvLegacyRichTextBridge {
public:
    virtual ~ZorvLegacyRichTextBridge();

    // One block of the bridge's document, as note generation reads it.
    struct Block {
        bool isText = false;
        QString text;     // the text of a text block
        QString markdown; // the element's Markdown text
    };

    // The block-editor document as JSON (the stored content of the note).
    virtual QString documentJson() const = 0;
    virtual std::vector<Block> blocks() const = 0;
    // The Markdown text of an export: image files as addresses on the asset host.
    virtual QString exportMarkdown() const = 0;
    virtual bool isTreeBuilt() const = 0;
    virtual void buildTree(void *viewContext) = 0;
    virtual void jumpToLine(int line) = 0;
    // Commands of the block editor.
    virtual void copyAsMarkdown() = 0;
    virtual void copyAllAsText() = 0;
    virtual void copyAllAsRichText() = 0;
    virtual void pasteAsHtml() = 0;
    virtual void pasteAsMarkdown() = 0;
    virtual void pasteAsText() = 0;
    virtual void paste() = 0;
    // The outline and check-list items a task is made from.
    virtual std::shared_ptr<const NoteTaskOutline> taskOutline() const = 0;
    virtual void dispose() = 0;
    // The editor the block-editor outline reads; none when the block editor offers none.
    virtual OutlineEditSource *outlineSource() { return nullptr; }

    // Set by the content controller: the bridge's content changed.
    std::function<void()> onContentChanged;
};

struct ZorvLegacyRichTextBridgeOptions {
    QString contentJson; // the block-editor JSON (an array)
    QString spaceId;
    bool editable = true;
    bool showTextLength = true;
    std::optional<double> maxEditWidth; // 1200 for the note bridge, none for a one-command controller
};

// Makes a bridge over block-editor JSON; throws when the JSON cannot be read.
using ZorvLegacyRichTextBridgeFactory =
    std::function<std::unique_ptr<ZorvLegacyRichTextBridge>(const ZorvLegacyRichTextBridgeOptions &)>;
void setZorvLegacyRichTextBridgeFactory(ZorvLegacyRichTextBridgeFactory factory);
const ZorvLegacyRichTextBridgeFactory &zorvLegacyRichTextBridgeFactory();

} // namespace zorv
