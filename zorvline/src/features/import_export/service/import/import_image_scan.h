#pragma once
// The image files of the application's root folder that imported rows refer to.
// An image is named after its file id inside a folder of the same name; a row
// refers to it when one of its text values contains the id. Uuid-shaped ids are
// found by looking each uuid-shaped piece of a text up in a hash set, so a scan
// costs the length of the texts, not texts times ids; other ids are searched
// for one by one. The result is that of testing every id against every text.
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/ordered_map.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zorv {

class ImportImageScan {
public:
    // Lists the folder recursively without following links: every ".png" or ".jpg" file
    // (case as written) whose name without its extension is its folder's name.
    static ImportImageScan ofFolder(const QString &root);

    void addAvailable(const QString &id, const QString &path);
    // Moves the available images that the row's text values mention to the needed ones, in
    // the order they were found available; the ids moved.
    QStringList scanRow(const Json &row);
    QStringList scanText(const QString &text);

    int availableCount() const { return _availableCount; }
    // Image id -> path, in the order found needed.
    const OrderedMap<QString, QString> &needed() const { return _needed; }

private:
    struct Entry {
        QString id;
        QString path;
        bool taken = false;
    };
    void take(QList<int> &found);
    QList<Entry> _entries;
    QHash<QString, int> _allIds;  // every id -> entry
    QHash<QString, int> _uuidIds; // uuid-shaped ids not taken -> entry
    QList<int> _otherIds;          // entries of other ids
    int _availableCount = 0;
    OrderedMap<QString, QString> _needed;
};

} // namespace zorv
