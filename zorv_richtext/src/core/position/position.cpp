/*
 * Builds, classifies, orders and hashes the addresses of places inside a document. A path is a run
 * of text or integer segments whose count and fixed words alone decide its kind, and a position
 * joins such a path to a block id, a block index and an offset. Comparison runs from coarse to
 * fine: block index, then path, then offset.
 */
#include "zorv_richtext/document_position.h"
#include "zorv_richtext/position_path.h"

#include "core/model/hash_util.h"

#include <QStringList>

namespace zorv::richtext {
using ::qHash;
namespace {

bool isText(const PathSegment &s, QLatin1String text) {
    const QString *value = std::get_if<QString>(&s);
    return value && *value == text;
}

QString segmentText(const PathSegment &s) {
    if (const QString *value = std::get_if<QString>(&s))
        return *value;
    return QString::number(std::get<qint64>(s));
}

// Two numbers compare by value, so row 2 sorts before row 10. When either side is text, both
// compare as text, where "10" comes before "2".
int compareSegment(const PathSegment &a, const PathSegment &b) {
    const qint64 *ia = std::get_if<qint64>(&a);
    const qint64 *ib = std::get_if<qint64>(&b);
    if (ia && ib)
        return *ia < *ib ? -1 : (*ia > *ib ? 1 : 0);
    const int c = segmentText(a).compare(segmentText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The kind check has to come first: it proves there are six segments, so indexes 3 and 5 are in
// range. It does not look at what those two hold, so text found there gives nullopt.
std::optional<int> intSegment(const PositionPath &path, int index) {
    if (!path.isTableCellText())
        return std::nullopt;
    if (const qint64 *value = std::get_if<qint64>(&path.segments()[index]))
        return int(*value);
    return std::nullopt;
}

// Comparing instead of subtracting avoids overflow and keeps the result to -1, 0 or 1.
int compareInts(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

PositionPath PositionPath::blockText(const QString &id) {
    return PositionPath({QStringLiteral("block"), id, QStringLiteral("text")});
}
PositionPath PositionPath::blockCode(const QString &id) {
    return PositionPath({QStringLiteral("block"), id, QStringLiteral("code")});
}
PositionPath PositionPath::blockObject(const QString &id) {
    return PositionPath({QStringLiteral("block"), id, QStringLiteral("object")});
}
// Row and column are stored as integers, which intSegment and the numeric ordering rely on. Row 1,
// column 2 of block b prints as "block/b/row/1/cell/2".
PositionPath PositionPath::tableCellText(const QString &id, int row, int column) {
    return PositionPath({QStringLiteral("block"), id, QStringLiteral("row"), qint64(row), QStringLiteral("cell"),
                         qint64(column)});
}

// The leading segment and the id are not examined; a path of any other length or wording is
// unknown.
PositionPath::Kind PositionPath::kind() const {
    if (_segments.size() == 3) {
        if (isText(_segments[2], QLatin1String("text")))
            return Kind::blockText;
        if (isText(_segments[2], QLatin1String("code")))
            return Kind::blockCode;
        if (isText(_segments[2], QLatin1String("object")))
            return Kind::blockObject;
    } else if (_segments.size() == 6 && isText(_segments[2], QLatin1String("row")) &&
               isText(_segments[4], QLatin1String("cell"))) {
        return Kind::tableCellText;
    }
    return Kind::unknown;
}

std::optional<int> PositionPath::tableRowIndex() const { return intSegment(*this, 3); }
std::optional<int> PositionPath::tableColumnIndex() const { return intSegment(*this, 5); }

// Kind outranks the id, so paths of different kinds are ordered by the enum's values before any
// segment is read. When all shared segments are equal, the shorter path comes first.
int PositionPath::compare(const PositionPath &a, const PositionPath &b) {
    if (int c = compareInts(int(a.kind()), int(b.kind())))
        return c;
    const int shared = int(std::min(a._segments.size(), b._segments.size()));
    for (int i = 0; i < shared; ++i)
        if (int c = compareSegment(a._segments[i], b._segments[i]))
            return c;
    return compareInts(a._segments.size(), b._segments.size());
}

QString PositionPath::toString() const {
    QStringList parts;
    for (const PathSegment &s : _segments)
        parts << segmentText(s);
    return parts.join(u'/');
}

// Segments are folded in one after another, and an empty path returns the seed unchanged.
size_t qHash(const PositionPath &value, size_t seed) {
    for (const PathSegment &s : value.segments()) {
        if (const QString *text = std::get_if<QString>(&s))
            seed = detail::combine(seed, qHash(*text));
        else
            seed = detail::combine(seed, qHash(std::get<qint64>(s)) + 1);
    }
    return seed;
}

// The id is stored twice, as a field and inside the path; these factories keep the two equal.
DocumentPosition DocumentPosition::text(const QString &blockId, int blockIndex, int offset) {
    return {blockId, blockIndex, PositionPath::blockText(blockId), offset};
}
DocumentPosition DocumentPosition::code(const QString &blockId, int blockIndex, int offset) {
    return {blockId, blockIndex, PositionPath::blockCode(blockId), offset};
}
DocumentPosition DocumentPosition::object(const QString &blockId, int blockIndex, int offset) {
    return {blockId, blockIndex, PositionPath::blockObject(blockId), offset};
}
DocumentPosition DocumentPosition::tableCell(const QString &blockId, int blockIndex, int row, int column,
                                             int offset) {
    return {blockId, blockIndex, PositionPath::tableCellText(blockId, row, column), offset};
}

// The path is kept, so the new offset counts within the same text; its range is not checked here.
DocumentPosition DocumentPosition::copyWith(int newOffset) const { return {blockId, blockIndex, path, newOffset}; }

// Offset 0 in block 2 sorts after offset 99 in block 1. The blockId field is not compared itself;
// the id takes part through the path.
int DocumentPosition::compareTo(const DocumentPosition &other) const {
    if (int c = compareInts(blockIndex, other.blockIndex))
        return c;
    if (int c = PositionPath::compare(path, other.path))
        return c;
    return compareInts(offset, other.offset);
}

size_t qHash(const DocumentPosition &v, size_t seed) {
    return detail::hashAll(seed, v.blockId, v.blockIndex, v.path, v.offset);
}

size_t qHash(const DocumentSelection &v, size_t seed) { return detail::hashAll(seed, v.base, v.extent); }

} // namespace zorv::richtext
