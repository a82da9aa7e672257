#pragma once
// Builders for the tests of the editor's satellite controllers (find, outline, slash
// menu, toolbar, statistics).
#include "controller/controller_fixtures.h"

namespace zorv::richtext::test {

inline std::shared_ptr<const TextBlockNode> heading(const QString &id, const QString &text, std::optional<int> level,
                                                    BlockAttributes attributes = {}) {
    attributes.level = level;
    return TextBlockNode::create(id, BlockType::heading, text.isEmpty() ? InlineList{} : runs({text}), attributes);
}

inline InlinePtr embed(const QString &type, Json data = Json::object()) {
    return InlineEmbed::create(type, std::move(data));
}

inline DocumentSelection caretAt(const QString &id, int index, int offset) {
    return DocumentSelection::collapsed(DocumentPosition::text(id, index, offset));
}

// Counts the notifications of a satellite controller.
template <typename Notifier>
struct NotificationCounter {
    int count = 0;
    explicit NotificationCounter(Notifier &notifier) {
        notifier.addListener([this] { ++count; });
    }
};

} // namespace zorv::richtext::test
