#pragma once
// The local copy of a task item's note or of a question's answer: every change
// is written at once to the configuration store under a flag key and a content
// key, and the document reaches the space's database only on an explicit save.
// Saves run one at a time; a save clears the flag only when nothing changed
// since its text was taken, so typing during a save is never marked saved.
// A note's local copy also records the stored version it was based on (under a
// third key), so that a copy left by a crash is never taken over a later write.
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace crdt {
class YDoc;
}

namespace zorv {

class AsyncMutex;

class TaskNodeDraft : public std::enable_shared_from_this<TaskNodeDraft> {
public:
    // The note's keys ("note.upload.", "note.content.", "note.base.") or an answer's
    // ("issue.upload.", "issue.content.", no base).
    struct Keys {
        QString flagPrefix;
        QString contentPrefix;
        QString basePrefix; // empty: the copy records no base
    };
    static Keys noteKeys();
    static Keys issueKeys();

    TaskNodeDraft(Keys keys, QString id);

    const Keys keys;
    const QString id;
    std::shared_ptr<crdt::YDoc> document;
    // Changes that are only in the local copy.
    bool hasChanges = false;
    // Counts content changes; a save compares it before and after its write.
    std::uint64_t changeCount = 0;
    // The stored text the document is based on: its record's update time in milliseconds
    // (none: nothing was stored) and its text.
    std::optional<std::int64_t> base;
    QString baseContent;

    QString flagKey() const { return keys.flagPrefix + id; }
    QString contentKey() const { return keys.contentPrefix + id; }
    QString baseKey() const { return keys.basePrefix.isEmpty() ? QString() : keys.basePrefix + id; }

    // The local copy: whether it holds unsaved changes, its text (empty when missing or not
    // flagged) and the stored version it was based on (namesBase false for a copy written
    // before copies named it).
    struct LocalCopy {
        bool flagged = false;
        QString text;
        bool namesBase = false;
        std::optional<std::int64_t> base;
    };
    LocalCopy readLocalCopy() const;
    // Makes the document from the text (block-editor JSON; empty: no blocks).
    void loadDocument(const QString &json);
    // A change of the document's content: flagged and written to the local copy.
    void contentChanged();
    // The whole document into the local copy, flagged, with its base.
    void saveCache();
    // The base into the local copy (after a save wrote a new stored version).
    void writeBase();
    // Drops the local copy's flag: the copy is no longer unsaved work.
    void clearFlag();
    // The one lock of all saves; whoever reads the stored note to compare it with a
    // document's base takes it too, so that it never sees a save half done.
    static AsyncMutex &saveLock();
    // Writes the document through `store` (answering whether the store took it),
    // one save at a time. Answers whether the store took it.
    QCoro::Task<bool> save(std::function<QCoro::Task<bool>(QString json)> store);
};

} // namespace zorv
