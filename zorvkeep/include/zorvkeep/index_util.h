#pragma once
// Block index texts: one line per block, the checksum, one blank and the path,
// every line ending in "\n". Only the first blank separates, so paths may hold blanks.
#include "zorvkeep/ordered_string_map.h"

#include <QString>

namespace zorvkeep {

class IndexUtil {
public:
    // Path to checksum, in text order. Pieces without a blank are skipped; a
    // path given twice keeps its first position and its later checksum; a "\r"
    // at a line end stays part of the path.
    static OrderedStringMap readIndexMap(const QString &text);
    // The text of a map: checksum, " ", path, "\n" per entry.
    static QString toIndexString(const OrderedStringMap &indexes);
};

} // namespace zorvkeep
