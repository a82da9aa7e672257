#pragma once
#include "crdt/utils/origin.h"
#include "crdt/utils/struct_store.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/y_doc_options.h"

#include "zorvline_shared/json.h"
#include "zorvline_shared/ordered_map.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

namespace crdt {

class AbstractType;
class Item;
class YArray;

// One replicated document held in memory: its structs, its root types and the
// transactions that change them.
class YDoc : public std::enable_shared_from_this<YDoc> {
public:
    using TransactionHandler = std::function<void(Transaction &)>;
    using UpdateHandler = std::function<void(const QByteArray &update, const Origin &origin, Transaction &)>;
    using SubdocsHandler = std::function<void(const std::vector<std::shared_ptr<YDoc>> &loaded, const std::vector<std::shared_ptr<YDoc>> &added,
                                              const std::vector<std::shared_ptr<YDoc>> &removed)>;

    explicit YDoc(YDocOptions options = YDocOptions::withFreshGuid());
    YDoc(const YDoc &) = delete;
    YDoc &operator=(const YDoc &) = delete;
    ~YDoc();

    YDocOptions docOptions;
    std::int64_t clientId;
    zorv::OrderedMap<QString, std::shared_ptr<AbstractType>> share;
    StructStore store;
    std::vector<std::shared_ptr<Transaction>> transactionCleanups;
    Transaction *currentTransaction = nullptr;
    std::set<std::shared_ptr<YDoc>> subdocs;
    Item *item = nullptr; // the owning item of a subdocument

    static std::int64_t generateNewClientId();
    // Expires when the document is destroyed; lets helpers that may outlive it tell.
    std::weak_ptr<void> aliveToken() const { return alive_; }

    // Runs the function inside a transaction; a call made while a transaction is open joins it.
    template <typename F>
    void transact(F &&function, const Origin &origin = Origin()) {
        bool opening = openTransaction(origin);
        try {
            // A throwing before-hook skips the function, but the transaction is still cleaned up.
            if (opening)
                invokeOpeningHooks();
            function(*currentTransaction);
        } catch (...) {
            finishTransaction(opening);
            throw;
        }
        finishTransaction(opening);
    }

    template <typename T>
    std::shared_ptr<T> get(const QString &name) {
        auto type = getType(
            name, [] { return std::static_pointer_cast<AbstractType>(std::make_shared<T>()); },
            [](AbstractType *t) { return dynamic_cast<T *>(t) != nullptr; }, std::is_same_v<T, AbstractType>);
        return std::static_pointer_cast<T>(type);
    }
    std::shared_ptr<YArray> getArray(const QString &name = QStringLiteral("blocks"));

    zorv::Json toJson() const;
    bool gcFilter(Item *) const { return true; }
    QString findRootTypeKey(const AbstractType *type) const;
    void destroy();

    // Hook registries. Registering again under the same owner replaces the handler in place.
    void onBeforeObserverCalls(const void *owner, TransactionHandler handler);
    void onBeforeTransaction(const void *owner, TransactionHandler handler);
    void onAfterTransaction(const void *owner, TransactionHandler handler);
    void onBeforeAllTransactions(const void *owner, std::function<void()> handler);
    void onAfterAllTransactions(const void *owner,
                                std::function<void(const std::vector<std::shared_ptr<Transaction>> &)> handler);
    void onUpdateV2(const void *owner, UpdateHandler handler);
    void onSubdocs(SubdocsHandler handler);
    void onDestroyed(std::function<void()> handler);
    // Remembers a collected type that callers may still hold, to detach it when the
    // document goes.
    void noteCollectedType(std::weak_ptr<AbstractType> type);

    // Removes every handler registered under the owner.
    void removeHandlers(const void *owner);

    void invokeOnBeforeObserverCalls(Transaction &transaction);
    void invokeOnBeforeTransaction(Transaction &transaction);
    void invokeOnAfterTransaction(Transaction &transaction);
    void invokeBeforeAllTransactions();
    void invokeAfterAllTransactions(const std::vector<std::shared_ptr<Transaction>> &transactions);
    void invokeUpdateV2(Transaction &transaction);
    void invokeSubdocsChanged(const std::vector<std::shared_ptr<YDoc>> &loaded, const std::vector<std::shared_ptr<YDoc>> &added,
                              const std::vector<std::shared_ptr<YDoc>> &removed);
    void invokeDestroyed();

private:
    bool openTransaction(const Origin &origin);
    void invokeOpeningHooks();
    void finishTransaction(bool opening);
    std::shared_ptr<AbstractType> getType(const QString &name, const std::function<std::shared_ptr<AbstractType>()> &make,
                                          const std::function<bool(AbstractType *)> &isKind, bool plain);

    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
    std::vector<std::weak_ptr<AbstractType>> collectedTypes_;
    std::size_t collectedTypesPruneAt_ = 64;
    zorv::OrderedMap<const void *, TransactionHandler> beforeObserverCalls_;
    zorv::OrderedMap<const void *, TransactionHandler> beforeTransaction_;
    zorv::OrderedMap<const void *, TransactionHandler> afterTransaction_;
    zorv::OrderedMap<const void *, std::function<void()>> beforeAllTransactions_;
    zorv::OrderedMap<const void *, std::function<void(const std::vector<std::shared_ptr<Transaction>> &)>> afterAllTransactions_;
    zorv::OrderedMap<const void *, UpdateHandler> updateV2_;
    std::vector<SubdocsHandler> subdocs_;
    std::vector<std::function<void()>> destroyed_;
};

} // namespace crdt
