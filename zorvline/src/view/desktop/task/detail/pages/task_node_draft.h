#pragma once
// The local copy of a task item's note or of a question's answer: every change
// is written at once to the configuration store under a flag key and a content
// key, and the document reaches the space's database only on an explicit save.
// Saves run one at a time; a save clears the flag only when nothing changed
// since its text was taken, so typing during a save is never marked saved.
#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace crdt {
class YDoc;
}

namespace zorv {

class TaskNodeDraft : public std::enable_shared_from_this<TaskNodeDraft> {
public:
    // The note's keys ("note.upload.", "note.content.") or an answer's ("issue.upload.", "issue.content.").
    struct Keys {
        QString flagPrefix;
        QString contentPrefix;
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

    QString flagKey() const { return keys.flagPrefix + id; }
    QString contentKey() const { return keys.contentPrefix + id; }

    // The local copy: whether it holds unsaved changes, and its text (empty when missing or not flagged).
    struct LocalCopy {
        bool flagged = false;
        QString text;
    };
    LocalCopy readLocalCopy() const;
    // Makes the document from the text (block-editor JSON; empty: no blocks).
    void loadDocument(const QString &json);
    // A change of the document's content: flagged and written to the local copy.
    void contentChanged();
    // The whole document into the local copy, flagged.
    void saveCache();
    // Writes the document through `store` (answering whether the store took it),
    // one save at a time. Answers whether the store took it.
    QCoro::Task<bool> save(std::function<QCoro::Task<bool>(QString json)> store);
};

} // namespace zorv
