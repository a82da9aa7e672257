#pragma once
#include "crdt/utils/delete_set.h"
#include "crdt/utils/origin.h"
#include "crdt/utils/y_event.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace crdt {

class AbstractType;
class Item;
class Transaction;
class YDoc;

struct StackItem {
    DeleteSet deletions;
    DeleteSet insertions;
};

struct StackEventArgs {
    StackItem *stackItem = nullptr;
    OperationType type = OperationType::undo;
};

class QueueStack {
public:
    void push(StackItem item) { items_.push_back(std::move(item)); }
    StackItem pop() {
        StackItem item = std::move(items_.back());
        items_.pop_back();
        return item;
    }
    StackItem &peek() { return items_.back(); }
    bool isNotEmpty() const { return !items_.empty(); }
    bool isEmpty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    void clear() { items_.clear(); }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }

private:
    std::deque<StackItem> items_;
};

// Records the changes of transactions to its scope as undo steps and undoes and
// redoes them. Each manager registers its own after-transaction handler, so several
// managers can watch one document; the handler is removed when the manager is destroyed.
class UndoManager {
public:
    UndoManager(std::vector<std::shared_ptr<AbstractType>> scope, std::function<bool(Item *)> deleteFilter,
                std::vector<Origin> trackedOrigins);
    UndoManager(const UndoManager &) = delete;
    UndoManager &operator=(const UndoManager &) = delete;
    ~UndoManager();

    static std::unique_ptr<UndoManager> create(const std::shared_ptr<AbstractType> &type);

    std::vector<std::shared_ptr<AbstractType>> scope;
    std::function<bool(Item *)> deleteFilter;
    std::vector<Origin> trackedOrigins;
    QueueStack undoStack;
    QueueStack redoStack;
    bool undoing = false;
    bool redoing = false;
    YDoc *doc;
    // Reading of `now` at the last recorded change; empty: no step open.
    std::optional<std::int64_t> lastChange;
    std::int64_t captureTimeout = 500;
    std::optional<StackItem> currentStackItem;
    // A monotonic clock in milliseconds, so that a wall clock set backwards cannot merge
    // unrelated edits into one step; replaceable in tests.
    std::function<std::int64_t()> now;

    void afterTransactionHandler(Transaction &transaction);
    void stopCapturing() { lastChange.reset(); }
    void undo();
    void redo();
    bool canUndo() const { return undoStack.isNotEmpty(); }
    bool canRedo() const { return redoStack.isNotEmpty(); }
    void clear();
    static bool isParentOf(const AbstractType *type, const Item *item);

    std::vector<std::function<void(const StackEventArgs &)>> stackItemAddedListeners;
    std::vector<std::function<void(const StackEventArgs &)>> stackItemUpdatedListeners;
    std::vector<std::function<void(const StackEventArgs &)>> stackItemPoppedListeners;
    std::vector<std::function<void(bool undoStackCleared, bool redoStackCleared)>> stackClearedListeners;

private:
    std::weak_ptr<void> docAlive_;
    void popStackItem(QueueStack &stack, OperationType eventType);
    bool inScope(const Item *item) const;
};

} // namespace crdt
