/*
 * Finds out which image files under a folder are mentioned by imported rows. ofFolder collects the
 * candidates, and each scan moves the ones it meets to the needed map. Entries are never removed
 * or reordered, so the hashes and lists can refer to them by index; the taken flag keeps an image
 * from being found twice.
 */
#include "features/import_export/service/import/import_image_scan.h"

#include "zorv_editor/file_utils.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QDirIterator>

#include <algorithm>

namespace zorv {

namespace {

bool importImageHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Whether the 36 characters at p have the shape of a uuid.
bool importImageUuidAt(const QChar *p) {
    // Dashes at 8, 13, 18 and 23 leave groups of 8, 4, 4, 4 and 12 digits. They are tested first,
    // which rejects most positions cheaply; the caller must make sure that 36 characters can be
    // read.
    if (p[8] != u'-' || p[13] != u'-' || p[18] != u'-' || p[23] != u'-')
        return false;
    for (int i = 0; i < 36; ++i)
        if (i != 8 && i != 13 && i != 18 && i != 23 && !importImageHex(p[i].unicode()))
            return false;
    return true;
}

} // namespace

ImportImageScan ImportImageScan::ofFolder(const QString &root) {
    ImportImageScan scan;
    QDirIterator it(root, QDir::Files | QDir::NoSymLinks | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QStringLiteral(".png")) && !path.endsWith(QStringLiteral(".jpg")))
            continue;
        const QString normal = QString(path).replace(u'\\', u'/');
        const QString name = normal.mid(normal.lastIndexOf(u'/') + 1);
        const QString parent = normal.left(normal.lastIndexOf(u'/'));
        const QString folder = parent.mid(parent.lastIndexOf(u'/') + 1);
        // For "/r/ab/ab.png" the name without its last four characters is "ab", the same as the
        // folder. Both extensions are four characters long; another length would need a different
        // cut.
        if (name.size() > 4 && name.left(name.size() - 4) == folder)
            scan.addAvailable(folder, path);
    }
    return scan;
}

void ImportImageScan::addAvailable(const QString &id, const QString &path) {
    if (id.isEmpty())
        return;
    if (const auto known = _allIds.constFind(id); known != _allIds.constEnd()) {
        if (!_entries[known.value()].taken)
            _entries[known.value()].path = path; // a later file of the same id replaces the earlier
        return;
    }
    const int index = int(_entries.size());
    _allIds.insert(id, index);
    _entries.append(Entry{id, path, false});
    if (editor::FileUtils::isUuidText(id))
        _uuidIds.insert(id, index);
    else
        _otherIds.append(index);
    ++_availableCount;
}

void ImportImageScan::take(QList<int> &found) {
    // A text may mention an id twice, and each index may lower the count only once: 4, 1, 4
    // becomes 1, 4 and the count falls by two. Sorting also gives the order in which the images
    // were added.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (int index : found) {
        Entry &e = _entries[index];
        e.taken = true;
        --_availableCount;
        _needed.set(e.id, e.path);
        LogUtil::print(QStringLiteral("need import file:") + e.id);
    }
}

QStringList ImportImageScan::scanText(const QString &text) {
    QList<int> found;
    if (!_uuidIds.isEmpty() && text.size() >= 36) {
        const QChar *data = text.constData();
        // Every start is tried, so an id inside a longer text is found; 40 characters give the
        // starts 0 to 4.
        for (qsizetype i = 0; i + 36 <= text.size(); ++i) {
            if (!importImageUuidAt(data + i))
                continue;
            // The shape test accepts both letter cases, but this lookup is exact.
            const auto it = _uuidIds.constFind(QString(data + i, 36));
            if (it != _uuidIds.constEnd() && !_entries[it.value()].taken)
                found.append(it.value());
        }
    }
    for (int index : _otherIds)
        if (!_entries[index].taken && text.contains(_entries[index].id))
            found.append(index);
    QStringList ids;
    if (found.isEmpty())
        return ids;
    take(found);
    for (int index : found)
        ids << _entries[index].id;
    // Once the last uuid is gone, the walk over the text is skipped. For other ids this does
    // nothing, as their taken flag is what rules them out.
    for (int index : found)
        _uuidIds.remove(_entries[index].id);
    return ids;
}

QStringList ImportImageScan::scanRow(const Json &row) {
    QStringList ids;
    if (!row.is_object() || _availableCount == 0)
        return ids;
    // Only strings directly in the row are searched, not those in nested objects or arrays.
    for (const auto &item : row.items()) {
        if (!item.value().is_string())
            continue;
        ids << scanText(item.value().get<QString>());
        if (_availableCount == 0)
            break;
    }
    return ids;
}

} // namespace zorv
