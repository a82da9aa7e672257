/*
 * Ties the struct store, the named root types, the transactions and the event hooks together as
 * one document. openTransaction lets nested calls join the running transaction, and
 * finishTransaction starts the cleanup of the batch, which calls back into the invoke functions
 * here. Root types are created on first request and can later be exchanged for a more specific
 * kind. Subdocuments are replaced or released through a transaction on their parent.
 */
#include "crdt/utils/y_doc.h"

#include "crdt/errors.h"
#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/types/y_array.h"
#include "crdt/utils/update_encoder.h"

#include <QUuid>

#include <random>

namespace crdt {

YDocOptions YDocOptions::withFreshGuid() {
    YDocOptions options;
    options.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return options;
}

YDoc::YDoc(YDocOptions options) : docOptions(std::move(options)), clientId(generateNewClientId()) {
    if (docOptions.guid.isEmpty())
        docOptions.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Runs while the store's structs still exist, as members are destroyed only after this body. Types
// are reached by three routes: items in the store, types noted as collected, and the named roots.
YDoc::~YDoc() {
    // Types may outlive the document through their holders: leave them empty and detached
    // rather than pointing into freed structs.
    for (auto &[client, structs] : store.clients)
        for (auto *s : structs)
            if (auto *item = s->asItem(); item && item->contentKind() == ContentKind::Type)
                static_cast<ContentType *>(item->content.get())->type->detachFromDocument();
    for (const auto &collected : collectedTypes_)
        if (auto type = collected.lock())
            type->detachFromDocument();
    for (auto &[name, type] : share)
        type->detachFromDocument();
}

void YDoc::noteCollectedType(std::weak_ptr<AbstractType> type) {
    if (type.expired())
        return; // not held through a shared pointer: nobody can hold it past the document
    // Pruning only at a doubling threshold keeps the average cost of an insertion low. If 100 live
    // entries remain, the next pruning waits for 200; the threshold is never set below 64.
    if (collectedTypes_.size() >= collectedTypesPruneAt_) {
        std::erase_if(collectedTypes_, [](const auto &t) { return t.expired(); });
        collectedTypesPruneAt_ = std::max<std::size_t>(64, collectedTypes_.size() * 2);
    }
    collectedTypes_.push_back(std::move(type));
}

std::int64_t YDoc::generateNewClientId() {
    // One engine per thread is seeded once and needs no lock. Both bounds are inclusive, so an ID
    // is never negative and fits a signed 32-bit integer.
    static thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::int64_t> dist(0, 2147483646);
    return dist(engine);
}

// Returns true only if a new transaction was started. The batch owns it through a shared pointer;
// currentTransaction merely points to it.
bool YDoc::openTransaction(const Origin &origin) {
    if (currentTransaction)
        return false;
    auto transaction = std::make_shared<Transaction>(this, origin);
    currentTransaction = transaction.get();
    transactionCleanups.push_back(transaction);
    return true;
}

void YDoc::invokeOpeningHooks() {
    // A size of 1 means that this transaction begins a batch. Those opened later by observers skip
    // this hook but still get the one below.
    if (transactionCleanups.size() == 1)
        invokeBeforeAllTransactions();
    invokeOnBeforeTransaction(*currentTransaction);
}

void YDoc::finishTransaction(bool opening) {
    // Only the first transaction of a batch starts the cleanup. One opened while cleanup is
    // running is not at the front and is picked up by the recursion in cleanupTransactions;
    // starting again at index 0 would process the batch twice.
    if (opening && !transactionCleanups.empty() && transactionCleanups.front().get() == currentTransaction)
        Transaction::cleanupTransactions(transactionCleanups, 0);
}

std::shared_ptr<YArray> YDoc::getArray(const QString &name) { return get<YArray>(name); }

// Returns the root type of that name, creating it if needed. With plain set, whatever is stored is
// accepted; otherwise a stored type of the wrong kind hands its contents to a new one.
std::shared_ptr<AbstractType> YDoc::getType(const QString &name, const std::function<std::shared_ptr<AbstractType>()> &make,
                                            const std::function<bool(AbstractType *)> &isKind, bool plain) {
    if (!share.contains(name)) {
        auto type = make();
        type->integrate(this, nullptr);
        share.set(name, type);
    }
    auto stored = *share.find(name);
    if (!plain && !isKind(stored.get())) {
        auto type = make();
        stored->clearPositionCache();
        type->map = stored->map;
        // The parent must change for older values of a key as well, which hang to the left of the
        // current entry. One that was missed would still point to the type that share no longer
        // holds.
        for (auto &[key, entry] : type->map)
            for (Item *n = entry; n; n = n->left)
                n->parent = type.get();
        type->start = stored->start;
        for (Item *n = type->start; n; n = n->right)
            n->parent = type.get();
        type->length = stored->length;
        share.set(name, type);
        type->integrate(this, nullptr);
        return type;
    }
    return stored;
}

zorv::Json YDoc::toJson() const {
    auto out = zorv::Json::object();
    for (const auto &[name, type] : share)
        out[name.toStdString()] = type->toJson();
    return out;
}

// Compares by identity, not by content, and throws if the type is not a root of this document.
QString YDoc::findRootTypeKey(const AbstractType *type) const {
    for (const auto &[name, root] : share)
        if (root.get() == type)
            return name;
    throw CrdtError("");
}

void YDoc::destroy() {
    // Walks a copy, because destroying a subdocument can run a transaction here that inserts into
    // and erases from the set.
    for (const auto &subdoc : std::set<std::shared_ptr<YDoc>>(subdocs))
        subdoc->destroy();
    if (item) {
        // A subdocument is always held by its content; stay alive while it lets go of us.
        auto self = shared_from_this();
        Item *owner = item;
        // Cleared before the transaction below: its cleanup calls destroy again on removed
        // subdocuments, and that second call must skip this block.
        item = nullptr;
        auto *content = owner->content->kind == ContentKind::Doc ? static_cast<ContentDoc *>(owner->content.get()) : nullptr;
        if (content) {
            // If the owner is still live, a new document with the same guid takes this one's place
            // in the content; under a deleted owner the content is left without a document.
            if (!owner->deleted()) {
                content->docOptions.guid = docOptions.guid;
                content->doc = std::make_shared<YDoc>(content->docOptions);
                content->doc->item = owner;
            } else {
                content->doc = nullptr;
            }
        }
        if (YDoc *parentDoc = owner->parent->doc) {
            parentDoc->transact([&](Transaction &transaction) {
                // Reports the replacement as added and this document as removed in one
                // transaction, so subdocument handlers learn of both together.
                if (!owner->deleted() && content && content->doc)
                    transaction.subdocsAdded.push_back(content->doc);
                transaction.subdocsRemoved.push_back(self);
            });
        }
    }
    invokeDestroyed();
}

// Hooks. Handlers run over a snapshot, so a handler that (un)registers does not upset the walk.

void YDoc::onBeforeObserverCalls(const void *owner, TransactionHandler handler) { beforeObserverCalls_.set(owner, std::move(handler)); }
void YDoc::onBeforeTransaction(const void *owner, TransactionHandler handler) { beforeTransaction_.set(owner, std::move(handler)); }
void YDoc::onAfterTransaction(const void *owner, TransactionHandler handler) { afterTransaction_.set(owner, std::move(handler)); }
void YDoc::onBeforeAllTransactions(const void *owner, std::function<void()> handler) {
    beforeAllTransactions_.set(owner, std::move(handler));
}
void YDoc::onAfterAllTransactions(const void *owner,
                                  std::function<void(const std::vector<std::shared_ptr<Transaction>> &)> handler) {
    afterAllTransactions_.set(owner, std::move(handler));
}
void YDoc::onUpdateV2(const void *owner, UpdateHandler handler) { updateV2_.set(owner, std::move(handler)); }
void YDoc::onSubdocs(SubdocsHandler handler) { subdocs_.push_back(std::move(handler)); }
void YDoc::onDestroyed(std::function<void()> handler) { destroyed_.push_back(std::move(handler)); }

// Clears only the registries keyed by owner. Subdocument and destroyed handlers are registered
// without an owner and stay.
void YDoc::removeHandlers(const void *owner) {
    beforeObserverCalls_.remove(owner);
    beforeTransaction_.remove(owner);
    afterTransaction_.remove(owner);
    beforeAllTransactions_.remove(owner);
    afterAllTransactions_.remove(owner);
    updateV2_.remove(owner);
}

template <typename Map, typename... Args>
static void callEach(const Map &registry, Args &&...args) {
    if (registry.empty())
        return;
    auto handlers = registry.entries();
    // The arguments are passed on without std::forward, since the same ones go to several handlers
    // and the first must not move from them. A handler removed during the walk is still called, as
    // it is in the snapshot.
    for (const auto &entry : handlers)
        entry.second(args...);
}

void YDoc::invokeOnBeforeObserverCalls(Transaction &transaction) { callEach(beforeObserverCalls_, transaction); }
void YDoc::invokeOnBeforeTransaction(Transaction &transaction) { callEach(beforeTransaction_, transaction); }
void YDoc::invokeOnAfterTransaction(Transaction &transaction) { callEach(afterTransaction_, transaction); }
void YDoc::invokeBeforeAllTransactions() { callEach(beforeAllTransactions_); }
void YDoc::invokeAfterAllTransactions(const std::vector<std::shared_ptr<Transaction>> &transactions) {
    callEach(afterAllTransactions_, transactions);
}

void YDoc::invokeUpdateV2(Transaction &transaction) {
    // Encoding is skipped if nobody listens, and also if the transaction changed nothing.
    if (updateV2_.empty())
        return;
    UpdateEncoderV2 encoder;
    if (!transaction.writeUpdateMessageFromTransaction(encoder))
        return;
    QByteArray update = encoder.toArray();
    callEach(updateV2_, update, transaction.origin, transaction);
}

void YDoc::invokeSubdocsChanged(const std::vector<std::shared_ptr<YDoc>> &loaded, const std::vector<std::shared_ptr<YDoc>> &added,
                                const std::vector<std::shared_ptr<YDoc>> &removed) {
    auto handlers = subdocs_;
    for (const auto &handler : handlers)
        handler(loaded, added, removed);
}

void YDoc::invokeDestroyed() {
    auto handlers = destroyed_;
    for (const auto &handler : handlers)
        handler();
}

} // namespace crdt
