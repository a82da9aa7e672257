#pragma once
// The editor's clipboard codec. A copy turns the selection into three texts: the
// editor's own payload (the exact blocks or text runs), HTML for other programs and
// plain text. A paste turns clipboard text into blocks, text runs or plain text. The
// service never touches the system clipboard (see input/rich_clipboard_adapter.h).
//
// The payload: "zorv-richtext-json:v1", a line feed, then one compact JSON object with
// the keys "type" ("blocks" or "inline"), "blocks" or "runs" (document JSON), "plain".
// Other programs and other parts of the App read and write it: it stays as it is.
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/input/external_image_block_description.h"
#include "zorv_richtext/rich_text_document.h"

#include <functional>
#include <optional>
#include <vector>

namespace zorv::richtext {

inline constexpr char kZorvClipboardPrefix[] = "zorv-richtext-json:v1";

struct ClipboardCopyPayload {
    QString zorvRichText; // the payload
    QString html;
    QString plainText;

    friend bool operator==(const ClipboardCopyPayload &, const ClipboardCopyPayload &) = default;
};

// A blocks paste (rich, blocks), an inline paste (rich) or a plain paste (neither).
struct ClipboardPaste {
    std::vector<BlockPtr> blocks;
    std::vector<InlinePtr> inlineRuns;
    std::optional<QString> plainText;
    bool isRich = false;
    bool isBlocks = false;

    static ClipboardPaste blocksPaste(std::vector<BlockPtr> blocks);
    static ClipboardPaste inlinePaste(std::vector<InlinePtr> runs);
    static ClipboardPaste plainPaste(std::optional<QString> text);

    // Blocks: their clipboard plain texts joined with "\n"; runs: their plain text;
    // plain: the text ("" when absent).
    QString text() const;
    bool hasContent() const;
};

enum class ClipboardPasteFormat { auto_, plainText, markdown, html };

class ClipboardService {
public:
    // Nothing for an absent or collapsed selection, a missing object block, or a range of
    // several cells that names a block that is not a table.
    std::optional<ClipboardCopyPayload> copyPayload(const RichTextDocument &document,
                                                    const std::optional<DocumentSelection> &selection) const;
    // auto_ reads the payload when the text carries its prefix, else takes plain text;
    // it never reads HTML or Markdown.
    ClipboardPaste parse(const QString &text, ClipboardPasteFormat format = ClipboardPasteFormat::auto_) const;
    // A blocks paste, or nothing when the text gives no block.
    std::optional<ClipboardPaste> parseHtml(const QString &html) const;
    std::optional<ClipboardPaste> parseMarkdown(const QString &markdown) const;
    // Image blocks for the descriptions with a source; newBlockId is called once per block.
    std::optional<ClipboardPaste> parseExternalImages(const std::vector<ExternalImageBlockDescription> &images,
                                                      const std::function<QString()> &newBlockId) const;

    // The clipboard plain text of one block ("[image: ...]", "---", a table's cells...).
    static QString plainTextForBlock(const BlockNode &block);
    // A text run's text; a formula's trimmed source ("[formula]" when blank); U+FFFC for
    // any other embed.
    static QString plainTextForInlineNode(const InlineNode &node);
};

// The canonical payload: leading U+FEFF and stacked prefixes removed, trailing U+0000
// removed, one prefix and a line feed in front.
QString normalizeZorvClipboardPayload(const QString &text);
// After leading U+FEFF, the prefix alone or followed by a line break.
bool hasZorvClipboardPrefix(const QString &text);

} // namespace zorv::richtext
