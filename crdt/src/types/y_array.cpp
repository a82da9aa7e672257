#include "crdt/types/y_array.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/y_doc.h"
#include "crdt/utils/y_event.h"

#include <stdexcept>

namespace crdt {

void YArrayBase::insertGenerics(Transaction &transaction, std::int64_t index, const YValueList &values) {
    Item *reference = nullptr;
    if (index > 0) {
        std::int64_t remaining = index;
        for (Item *n = start; n; n = n->right) {
            if (n->deleted() || !n->countable())
                continue;
            if (remaining <= n->length) {
                if (remaining < n->length)
                    transaction.doc->store.getItemCleanStart(transaction, ID{n->id.client, n->id.clock + remaining});
                reference = n;
                remaining = 0;
                break;
            }
            remaining -= n->length;
        }
        // An index past the end is outside the contract.
        if (remaining > 0)
            throw std::out_of_range("Array length exceeded");
    }
    insertGenericsAfter(transaction, reference, values);
}

void YArrayBase::insertGenericsAfter(Transaction &transaction, Item *referenceItem, const YValueList &values) {
    Item *left = referenceItem;
    YDoc *d = transaction.doc;
    std::int64_t ownClientId = d->clientId;
    Item *right = referenceItem ? referenceItem->right : start;
    YValueList jsonContent;
    auto place = [&](std::unique_ptr<IContentEx> content) {
        left = Item::create(ID{ownClientId, d->store.getState(ownClientId)}, left,
                            left ? OptionalID(left->lastId()) : std::nullopt, right,
                            right ? OptionalID(right->id) : std::nullopt, this, std::nullopt, std::move(content));
        left->integrate(transaction);
    };
    auto packJsonContent = [&] {
        if (jsonContent.empty())
            return;
        place(std::make_unique<ContentAny>(std::move(jsonContent)));
        jsonContent = YValueList();
    };
    for (const auto &value : values) {
        switch (value.kind()) {
        case YValue::Kind::Binary:
        case YValue::Kind::Doc:
        case YValue::Kind::Type:
            packJsonContent();
            place(contentForValue(value));
            break;
        default:
            jsonContent.push_back(value);
            break;
        }
    }
    packJsonContent();
}

void YArrayBase::deleteImpl(Transaction &transaction, std::int64_t index, std::int64_t len) {
    if (len == 0)
        return;
    Item *n = start;
    for (; n && index > 0; n = n->right) {
        if (!n->deleted() && n->countable()) {
            if (index < n->length)
                transaction.doc->store.getItemCleanStart(transaction, ID{n->id.client, n->id.clock + index});
            index -= n->length;
        }
    }
    for (; len > 0 && n; n = n->right) {
        if (!n->deleted()) {
            if (len < n->length)
                transaction.doc->store.getItemCleanStart(transaction, ID{n->id.client, n->id.clock + len});
            n->deleteItem(transaction);
            len -= n->length;
        }
    }
    if (len > 0)
        throw CrdtError("Array length exceeded");
}

void YArray::integrate(YDoc *d, Item *i) {
    AbstractType::integrate(d, i);
    if (!prelimContent.empty())
        insert(0, prelimContent);
}

std::shared_ptr<AbstractType> YArray::copyEmpty() const { return std::make_shared<YArray>(); }

void YArray::insert(std::int64_t index, const YValueList &values) {
    if (!doc) {
        if (index < 0 || index > std::int64_t(prelimContent.size()))
            throw std::out_of_range("Index out of range");
        prelimContent.insert(prelimContent.begin() + index, values.begin(), values.end());
        return;
    }
    doc->transact([&](Transaction &transaction) { insertGenerics(transaction, index, values); });
}

void YArray::deleteRange(std::int64_t index, std::int64_t len) {
    if (!doc) {
        if (index < 0 || len < 0 || index + len > std::int64_t(prelimContent.size()))
            throw std::out_of_range("Index out of range");
        prelimContent.erase(prelimContent.begin() + index, prelimContent.begin() + index + len);
        return;
    }
    doc->transact([&](Transaction &transaction) { deleteImpl(transaction, index, len); });
}

YValue YArray::get(std::int64_t index) const {
    for (Item *n = start; n; n = n->right) {
        if (n->deleted() || !n->countable())
            continue;
        if (index < n->length)
            return n->content->getContent()[std::size_t(index)];
        index -= n->length;
    }
    return YValue();
}

YValueList YArray::enumerateList() const {
    YValueList out;
    for (Item *n = start; n; n = n->right) {
        if (n->deleted() || !n->countable())
            continue;
        auto content = n->content->getContent();
        out.insert(out.end(), content.begin(), content.end());
    }
    return out;
}

zorv::Json YArray::toJsonList() const {
    auto out = zorv::Json::array();
    for (const auto &value : enumerateList())
        out.push_back(contentToJsonValue(value));
    return out;
}

void YArray::callObserver(Transaction &transaction, const KeySet &) {
    auto self = shared_from_this();
    callTypeObservers(this, transaction, std::make_shared<YArrayEvent>(self, transaction.shared_from_this()));
}

} // namespace crdt
