#pragma once
// Links on selected text and automatic links for typed web addresses.
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/editor_command.h"
#include "zorv_richtext/inline_node.h"

#include <optional>
#include <vector>

namespace zorv::richtext {

// Sets (or, without a url, removes) the link on a range inside one text block or cell.
// The linked text keeps its formatting and its comment and revision ids.
class SetLinkCommand : public EditorCommand {
public:
    explicit SetLinkCommand(std::optional<QString> url, std::optional<DocumentSelection> selection = std::nullopt)
        : _url(std::move(url)), _selection(std::move(selection)) {}
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return _url ? QStringLiteral("setLink") : QStringLiteral("clearLink"); }

private:
    std::optional<QString> _url;
    std::optional<DocumentSelection> _selection;
};

// Links the web addresses in the caret's block or cell (or in the selected range).
class AutoLinkUrlsCommand : public EditorCommand {
public:
    CommandResult execute(DocumentSession &session) override;
    QString description() const override { return QStringLiteral("autoLinkUrls"); }
    // Folds into the typing step that completed the address.
    bool canMergeWith(const EditorCommand &previous) const override;
};

struct AutoLinkMatch {
    int start = 0;
    int end = 0;
    QString url;
};

std::vector<AutoLinkMatch> autoLinkMatches(const QString &text, int start, int end);
// Drops trailing punctuation, then unbalanced closing parentheses.
int trimAutoLinkEnd(const QString &text, int start, int end);
bool isSupportedAutoLinkUrl(const QString &url);
// The content with every unlinked address in [start, end) linked; nothing when none was.
std::optional<InlineList> autoLinkContent(const InlineList &content, int start, int end);

} // namespace zorv::richtext
