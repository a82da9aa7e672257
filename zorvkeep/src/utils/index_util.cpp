/*
 * Converts between a path-to-checksum map and its text form, one "checksum path" line per entry.
 */
#include "zorvkeep/index_util.h"

namespace zorvkeep {

OrderedStringMap IndexUtil::readIndexMap(const QString &text) {
    OrderedStringMap map;
    for (const QStringView piece : QStringView(text).split(u'\n')) {
        // Only the first blank splits: "ab12 my file" gives the path "my file" and checksum
        // "ab12".
        const qsizetype blank = piece.indexOf(u' ');
        if (blank < 0)
            continue;
        map.insert(piece.mid(blank + 1).toString(), piece.left(blank).toString());
    }
    return map;
}

QString IndexUtil::toIndexString(const OrderedStringMap &indexes) {
    QString text;
    for (const auto &[path, checksum] : indexes.entries())
        text += checksum + u' ' + path + u'\n';
    return text;
}

} // namespace zorvkeep
