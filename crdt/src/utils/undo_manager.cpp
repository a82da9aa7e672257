/*
 * Turns finished transactions into undo and redo steps and replays their inverse. An
 * after-transaction hook stores the ranges that were inserted and deleted as a stack item,
 * provided the transaction touched the scope and has a tracked origin. popStackItem reverses such
 * an item in a new transaction whose origin is the manager, so the same hook records the inverse;
 * the undoing and redoing flags, set around that transaction, tell the hook which stack receives
 * it.
 */
#include "crdt/utils/undo_manager.h"

#include "crdt/structs/item.h"
#include "crdt/types/abstract_type.h"
#include "crdt/utils/transaction.h"
#include "crdt/utils/y_doc.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unordered_set>

namespace crdt {

// doc is read from the member scope, not from the parameter, which has been moved from; scope must
// therefore be declared before doc in the class.
UndoManager::UndoManager(std::vector<std::shared_ptr<AbstractType>> scopeTypes, std::function<bool(Item *)> filter,
                         std::vector<Origin> origins)
    : scope(std::move(scopeTypes)), deleteFilter(std::move(filter)), trackedOrigins(std::move(origins)),
      doc(scope.empty() ? nullptr : scope.front()->doc),
      now([] {
          using namespace std::chrono;
          return std::int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
      }) {
    if (!doc)
        throw std::logic_error("The first scope type has no document");
    docAlive_ = doc->aliveToken();
    // Undo and redo transactions carry this origin. Without it in the list the hook would ignore
    // them, and an undo could not be redone.
    trackedOrigins.push_back(Origin::of(this));
    // Keyed by the manager itself, so a second manager does not replace this one's handler.
    doc->onAfterTransaction(this, [this](Transaction &transaction) { afterTransactionHandler(transaction); });
}

UndoManager::~UndoManager() {
    // doc is a plain pointer and the document may be gone first, so the token is checked before
    // the pointer is used.
    if (!docAlive_.expired())
        doc->removeHandlers(this);
}

std::unique_ptr<UndoManager> UndoManager::create(const std::shared_ptr<AbstractType> &type) {
    return std::make_unique<UndoManager>(std::vector<std::shared_ptr<AbstractType>>{type},
                                         [](Item *) { return true; }, std::vector<Origin>{Origin()});
}

// Climbs from the item's parent towards the root. The item that holds the type itself does not
// count as inside it, and a null item gives false.
bool UndoManager::isParentOf(const AbstractType *type, const Item *item) {
    while (item) {
        if (item->parent == type)
            return true;
        item = item->parent->item;
    }
    return false;
}

bool UndoManager::inScope(const Item *item) const {
    return std::any_of(scope.begin(), scope.end(), [&](const auto &type) { return isParentOf(type.get(), item); });
}

void UndoManager::afterTransactionHandler(Transaction &transaction) {
    bool touchesScope = std::any_of(scope.begin(), scope.end(), [&](const auto &type) {
        return transaction.changedParentTypes.contains(type.get());
    });
    if (!touchesScope)
        return;
    const Origin &origin = transaction.origin;
    // An origin matches either by equality or through a tracked class. A null origin is accepted
    // only by equality, as with the default Origin that create passes in.
    if (std::find(trackedOrigins.begin(), trackedOrigins.end(), origin) == trackedOrigins.end()) {
        if (origin.isNull())
            return;
        bool classTracked = std::any_of(trackedOrigins.begin(), trackedOrigins.end(),
                                        [&](const Origin &tracked) { return tracked.isClassOf(origin); });
        if (!classTracked)
            return;
    }
    bool wasUndoing = undoing;
    bool wasRedoing = redoing;
    // An undo is recorded for redo; ordinary edits and redos are recorded for undo. An ordinary
    // edit also drops the redo stack, whereas a redo must leave its remaining steps in place.
    QueueStack &stack = wasUndoing ? redoStack : undoStack;
    if (wasUndoing)
        stopCapturing();
    else if (!wasRedoing)
        clear();
    DeleteSet insertions;
    for (const auto &[client, endClock] : transaction.afterState) {
        std::int64_t startClock = transaction.beforeState.value(client, 0);
        // Clocks from the old state up to the new one are this transaction's insertions: states 5
        // and 8 give start 5 and length 3.
        if (endClock - startClock > 0)
            insertions.add(client, startClock, endClock - startClock);
    }
    std::int64_t nowMs = now();
    bool didAdd = false;
    // Edits that follow closely are merged into one step. With a captureTimeout of 500, edits at
    // 1000 and 1400 share a step and one at 1900 starts another. The window slides, since
    // lastChange moves with each ordinary edit. An undo or redo always gets a step of its own.
    if (!lastChange || nowMs - *lastChange >= captureTimeout || stack.isEmpty() || wasUndoing || wasRedoing) {
        stack.push(StackItem{transaction.deleteSet, std::move(insertions)});
        didAdd = true;
    } else {
        StackItem &last = stack.peek();
        last.deletions = DeleteSet::merge({&last.deletions, &transaction.deleteSet});
        last.insertions = DeleteSet::merge({&last.insertions, &insertions});
    }
    if (!wasUndoing && !wasRedoing)
        lastChange = nowMs;
    // redoItem copies an item's content, so deleted items in scope are marked to be kept. The hook
    // runs before cleanupTransactions starts collecting, so the mark is set in time.
    transaction.deleteSet.iterateDeletedStructs(transaction, [&](AbstractStruct *s) {
        if (auto *item = s->asItem(); item && inScope(item))
            item->setKeep(true);
    });
    // The pointer refers to the entry on the stack, so a listener should not hold on to it beyond
    // the call.
    StackEventArgs args{&stack.peek(), wasUndoing ? OperationType::redo : OperationType::undo};
    auto &listeners = didAdd ? stackItemAddedListeners : stackItemUpdatedListeners;
    for (auto listener : std::vector(listeners))
        listener(args);
}

void UndoManager::clear() {
    if (redoStack.isEmpty())
        return;
    // Takes the keep mark off the deleted items of the redo steps before those are dropped, since
    // no redo will need their content.
    doc->transact([&](Transaction &transaction) {
        for (auto &stackItem : redoStack)
            stackItem.deletions.iterateDeletedStructs(transaction, [&](AbstractStruct *s) {
                if (auto *item = s->asItem(); item && inScope(item))
                    item->setKeep(false);
            });
    });
    redoStack.clear();
    for (auto listener : std::vector(stackClearedListeners))
        listener(false, true);
}

void UndoManager::popStackItem(QueueStack &stack, OperationType eventType) {
    StructStore &store = doc->store;
    doc->transact(
        [&](Transaction &transaction) {
            // A step that no longer changes anything is discarded and the next one is tried, so
            // one call has a visible effect where the stack still offers one. Setting
            // currentStackItem ends the loop.
            while (stack.isNotEmpty() && !currentStackItem) {
                StackItem stackItem = stack.pop();
                std::vector<Item *> itemsToDelete;
                std::vector<Item *> itemsToRedo;
                bool performedChange = false;
                // insertions is a DeleteSet used merely as a set of ranges; the walk visits the
                // structs that the step inserted.
                stackItem.insertions.iterateDeletedStructs(transaction, [&](AbstractStruct *s) {
                    Item *item = s->asItem();
                    if (!item)
                        return;
                    if (item->redone) {
                        auto [redone, diff] = store.followRedone(item->id);
                        // The chain may end in a collected struct: nothing to delete there.
                        if (!redone)
                            return;
                        // The range may begin inside the replacement. With the replacement at
                        // clock 40 and diff 2, it is split at 42 so that the two units before stay
                        // untouched.
                        if (diff > 0)
                            redone = store.getItemCleanStart(transaction, ID{redone->id.client, redone->id.clock + diff})->asItem();
                        item = redone;
                    }
                    if (item && !item->deleted() && inScope(item))
                        itemsToDelete.push_back(item);
                });
                stackItem.deletions.iterateDeletedStructs(transaction, [&](AbstractStruct *s) {
                    Item *item = s->asItem();
                    // An item both inserted and deleted within the step did not exist before it,
                    // so undoing the step must not bring it back.
                    if (item && inScope(item) && !stackItem.insertions.isDeleted(item->id))
                        itemsToRedo.push_back(item);
                });
                std::unordered_set<Item *> redoSet(itemsToRedo.begin(), itemsToRedo.end());
                for (Item *item : itemsToRedo)
                    if (Transaction::redoItem(transaction, item, redoSet, stackItem.insertions))
                        performedChange = true;
                // Goes backwards so that, within one client's range, a child with its higher clock
                // reaches deleteFilter before its parent is deleted.
                for (auto it = itemsToDelete.rbegin(); it != itemsToDelete.rend(); ++it) {
                    if (deleteFilter(*it)) {
                        (*it)->deleteItem(transaction);
                        performedChange = true;
                    }
                }
                if (performedChange)
                    currentStackItem = std::move(stackItem);
            }
        },
        Origin::of(this));
    if (currentStackItem) {
        StackEventArgs args{&*currentStackItem, eventType};
        for (auto listener : std::vector(stackItemPoppedListeners))
            listener(args);
        // As long as this is set, the loop above does not pop anything, so it has to be cleared
        // for the next undo or redo.
        currentStackItem.reset();
    }
}

// The flag has to cover the whole transaction, because the hook reads it there. It is reset on an
// exception too; otherwise later edits would land on the redo stack.
void UndoManager::undo() {
    undoing = true;
    try {
        popStackItem(undoStack, OperationType::undo);
    } catch (...) {
        undoing = false;
        throw;
    }
    undoing = false;
}

void UndoManager::redo() {
    redoing = true;
    try {
        popStackItem(redoStack, OperationType::redo);
    } catch (...) {
        redoing = false;
        throw;
    }
    redoing = false;
}

} // namespace crdt
