#pragma once
#include "crdt/types/y_array.h"
#include "crdt/utils/delta.h"

#include <functional>

namespace crdt {

class IContentEx;
class YText;

// A position between two items of a text, with the attributes in effect there.
class ItemTextListPosition {
public:
    ItemTextListPosition(Item *left, Item *right, std::int64_t index, AttributeMap currentAttributes)
        : left(left), right(right), index(index), currentAttributes(std::move(currentAttributes)) {}

    Item *left;
    Item *right;
    std::int64_t index;
    AttributeMap currentAttributes;

    void forward();
    // Returns the number of items passed.
    std::size_t findNextPosition(Transaction &transaction, std::int64_t count);
    void minimizeAttributeChanges(const AttributeMap &attributes);
    AttributeMap insertAttributes(Transaction &transaction, YText &parent, const AttributeMap &attributes);
    void insertNegatedAttributes(Transaction &transaction, YText &parent, AttributeMap &negatedAttributes);
};

// Rich text: characters (UTF-16 code units) and embeds, formatted by marker items.
class YText : public YArrayBase {
public:
    explicit YText(const QString &initial = QString());

    std::vector<std::function<void()>> pending;

    void integrate(YDoc *doc, Item *item) override;
    std::shared_ptr<AbstractType> copyEmpty() const override;

    void insert(std::int64_t index, const QString &text, std::optional<AttributeMap> attributes = std::nullopt);
    void insertEmbed(std::int64_t index, const YValue &embed, std::optional<AttributeMap> attributes = std::nullopt);
    void format(std::int64_t index, std::int64_t length, const AttributeMap &attributes);
    // Deletes `length` positions from `index` (the text's delete).
    void deleteRange(std::int64_t index, std::int64_t length);
    void applyDelta(const std::vector<Delta> &delta);
    std::vector<Delta> toDelta();
    QString toString() const;
    zorv::Json toJson() const override { return toString().toStdString(); }
    void callObserver(Transaction &transaction, const KeySet &changedKeys) override;

    ItemTextListPosition findPosition(Transaction &transaction, std::int64_t index);
    void insertText(Transaction &transaction, ItemTextListPosition &position, const YValue &content, AttributeMap attributes);
    void formatText(Transaction &transaction, ItemTextListPosition &position, std::int64_t length, AttributeMap attributes);
    ItemTextListPosition &deleteText(Transaction &transaction, ItemTextListPosition &position, std::int64_t length);
    static int cleanupFormattingGap(Transaction &transaction, Item *start, Item *end, const AttributeMap &startAttributes,
                                    AttributeMap endAttributes);

    // Creates and integrates an item with the content at the position.
    Item *insertItemAt(Transaction &transaction, ItemTextListPosition &position, std::unique_ptr<IContentEx> content);
};

} // namespace crdt
