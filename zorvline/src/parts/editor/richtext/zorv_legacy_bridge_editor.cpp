/*
 * Serves a note stored as block-editor JSON through a hidden block-editor controller, and
 * registers the factory that makes such bridges. The constructor decodes the JSON into a shared
 * document, puts the controller over it and the outline source over the controller; disposal runs
 * the other way. The JSON and the block list are read from the document itself. Jumps, copies,
 * pastes and the task outline need the built tree and do nothing, or give null, without it, while
 * the Markdown export has a path for both cases.
 */
#include "parts/editor/richtext/zorv_legacy_bridge_editor.h"

#include "features/files/service/file/web_assets_file_manager.h"
#include "features/sync/service/server_storage/zorvline_storage.h"
#include "features/account/service/user_service.h"
#include "parts/editor/provider/note_task_outline.h"
#include "parts/editor/widget/outline_controller.h"
#include "parts/editor/widget/ys_edit_outline_source.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorvline_client/session_manager.h"

#include <QUrl>

namespace zorv {

// The reference is encoded with its slashes, so it stays one path segment: base "host/files", user
// "7" and reference "a b/c.png" give "host/files/user_files/7/a%20b%2Fc.png". An empty result
// means no address, which exportMarkdown turns into nullopt.
QString legacyBridgeAssetAddress(const QString &baseUrl, const std::optional<QString> &userId, const QString &reference) {
    if (!userId || userId->isEmpty())
        return {};
    QString base = baseUrl;
    if (!base.endsWith(u'/'))
        base += u'/';
    return base + QStringLiteral("user_files/") + *userId + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(reference));
}

namespace {

std::optional<QString> signedInUserId() {
    const std::shared_ptr<SessionManager> session = UserServiceImpl::instance().getCurrentSessionManager();
    if (!session || !session->isSignedIn() || !session->signedInUser())
        return std::nullopt;
    return QString::number(session->signedInUser()->id);
}

// Recurses through the children, so the outline's nesting is kept; the block index is looked up in
// the source for each heading.
NoteTaskOutline::Heading legacyHeadingOf(const OutlineTreeNode &node, const OutlineEditSource &source) {
    NoteTaskOutline::Heading heading;
    heading.text = node.block.text;
    heading.blockIndex = source.indexOfBlock(node.block.block);
    for (const OutlineTreeNodePtr &child : node.children)
        heading.children.push_back(legacyHeadingOf(*child, source));
    return heading;
}

class LegacyBlockEditorBridge : public ZorvLegacyRichTextBridge {
public:
    LegacyBlockEditorBridge(const ZorvLegacyRichTextBridgeOptions &options, std::function<std::optional<QString>()> userId)
        : _userId(std::move(userId)), _assets(options.spaceId) {
        // Throws for text that is not block-editor JSON.
        _doc = editor::jsonToYDoc(options.contentJson);
        editor::EditOptions edit;
        edit.editable = options.editable;
        edit.showTextLength = options.showTextLength;
        if (options.maxEditWidth)
            edit.maxEditWidth = *options.maxEditWidth;
        // Looks up onContentChanged at each change, so a handler set after construction is still
        // called and one cleared by dispose is not.
        edit.onContentChanged = [this] {
            if (onContentChanged)
                onContentChanged();
        };
        _controller = std::make_unique<editor::YsEditController>(&editor::CopyService::instance(), _doc, &_assets,
                                                                 QMarginsF(), std::move(edit));
        // Built at once: the outline, the search jump and task creation read the blocks.
        _controller->readContent();
        _outline = std::make_unique<YsEditOutlineSource>(*_controller);
    }
    ~LegacyBlockEditorBridge() override { dispose(); }

    QString documentJson() const override { return editor::yDocToJson(*_doc); }

    std::vector<Block> blocks() const override {
        // Read from the document, so it answers before the tree is built.
        std::vector<Block> out;
        for (const std::unique_ptr<editor::ZovElement> &element : editor::yDocToZovElements(*_doc)) {
            Block block;
            // Other kinds of element keep an empty text but still get their Markdown below.
            block.isText = element->kind() == editor::ElementKind::text;
            if (block.isText)
                block.text = element->getText();
            block.markdown = element->getMarkDown();
            out.push_back(std::move(block));
        }
        return out;
    }

    // The base address and the user id are taken once, so the whole export uses the same ones.
    // Without a built tree, which includes the time after dispose, the elements are joined here
    // with two line breaks before each: "A" and "B" give a text that starts with a blank line.
    QString exportMarkdown() const override {
        const QString base = ZorvlineStorage::assetsEndpoint();
        const std::optional<QString> user = _userId ? _userId() : std::nullopt;
        const editor::FilePathBuilder address = [base, user](const QString &id) -> std::optional<QString> {
            const QString url = legacyBridgeAssetAddress(base, user, id);
            return url.isEmpty() ? std::nullopt : std::optional<QString>(url);
        };
        if (!isTreeBuilt()) {
            QString markdown;
            for (const std::unique_ptr<editor::ZovElement> &element : editor::yDocToZovElements(*_doc))
                markdown += QStringLiteral("\n\n") + element->getMarkDown(address);
            return markdown;
        }
        return _controller->getMarkdown(address);
    }

    // Also false once dispose has dropped the controller, so the methods that ask this first never
    // reach a null pointer.
    bool isTreeBuilt() const override { return _controller && _controller->ysTree().isReady; }
    // The view context is not used. As the constructor has already read the content, this acts
    // only while the tree is not ready.
    void buildTree(void *) override {
        if (_controller && !isTreeBuilt())
            _controller->readContent();
    }
    void jumpToLine(int line) override {
        if (isTreeBuilt())
            _controller->jumpToLine(line);
    }

    void copyAsMarkdown() override {
        if (isTreeBuilt())
            _controller->copyMarkdown();
    }
    void copyAllAsText() override {
        if (isTreeBuilt())
            _controller->copyAllText(true);
    }
    void copyAllAsRichText() override {
        if (isTreeBuilt())
            _controller->copyAllText(false);
    }
    void pasteAsHtml() override { pasteWith([](editor::PasteOptions &o) { o.pasteHtml = true; }); }
    void pasteAsMarkdown() override { pasteWith([](editor::PasteOptions &o) { o.pasteMarkdown = true; }); }
    void pasteAsText() override { pasteWith([](editor::PasteOptions &o) { o.pasteText = true; }); }
    void paste() override { pasteWith([](editor::PasteOptions &) {}); }

    // Copies the headings and blocks into a new outline at each call, so later edits do not show
    // in one already handed out.
    std::shared_ptr<const NoteTaskOutline> taskOutline() const override {
        if (!isTreeBuilt())
            return nullptr;
        auto outline = std::make_shared<NoteTaskOutline>();
        outline->boundToEditor = true;
        OutlineController headings;
        headings.setEditController(_outline.get());
        for (const OutlineTreeNodePtr &root : headings.outlineRoots)
            outline->roots.push_back(legacyHeadingOf(*root, *_outline));
        // The local controller is unbound before it goes out of scope, because the outline source
        // lives on in the bridge.
        headings.setEditController(nullptr);
        // Blocks that are not text get an entry too, with default fields, so that positions match
        // the controller's block list.
        for (const auto &view : _controller->blockManager.blocks) {
            NoteTaskOutline::Block block;
            const auto *text = dynamic_cast<const editor::TextBlock *>(view.get());
            block.isText = text != nullptr;
            if (text) {
                const editor::ZovTextElement &element = text->textElement();
                block.itemType = element.itemType.value_or(QString());
                block.checked = element.checked;
                block.indent = element.indent;
                block.text = element.getText();
            }
            outline->blocks.push_back(std::move(block));
        }
        return outline;
    }

    // The bridge keeps ownership: the pointer is dead after dispose, and later calls give null.
    OutlineEditSource *outlineSource() override { return _outline.get(); }

    // The handler goes first, so nothing is reported during teardown, then the outline source
    // before the controller it was made over. A second call, as from the destructor, finds the
    // pointers already empty. The document stays, so documentJson and blocks still answer.
    void dispose() override {
        onContentChanged = nullptr;
        _outline.reset();
        _controller.reset();
    }

private:
    // Each mode starts from fresh options and sets at most one flag; plain paste leaves the
    // defaults.
    void pasteWith(const std::function<void(editor::PasteOptions &)> &mode) {
        if (!isTreeBuilt())
            return;
        editor::PasteOptions options;
        mode(options);
        _controller->paste(options);
    }

    std::function<std::optional<QString>()> _userId;
    // Declared before the controller, which holds its address, so it is destroyed after it.
    ZorvWebAssetsFileManager _assets;
    std::shared_ptr<crdt::YDoc> _doc;
    std::unique_ptr<editor::YsEditController> _controller;
    std::unique_ptr<YsEditOutlineSource> _outline;
};

} // namespace

std::unique_ptr<ZorvLegacyRichTextBridge> makeLegacyBlockEditorBridge(const ZorvLegacyRichTextBridgeOptions &options,
                                                                      std::function<std::optional<QString>()> userId) {
    return std::make_unique<LegacyBlockEditorBridge>(options, std::move(userId));
}

void installLegacyRichTextBridge() {
    setZorvLegacyRichTextBridgeFactory([](const ZorvLegacyRichTextBridgeOptions &options) {
        // Passes the function, not its result: a bridge made before sign-in exports with the user
        // signed in by then.
        return makeLegacyBlockEditorBridge(options, signedInUserId);
    });
}

} // namespace zorv
