#pragma once
#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace zorv::richtext {

// One segment of a path: a text or an integer.
using PathSegment = std::variant<QString, qint64>;

// Where inside a block a position lies: "block", id, then "text", "code" or "object",
// or "block", id, "row", row, "cell", column for the text of a table cell.
class PositionPath {
public:
    enum class Kind { blockText, blockCode, blockObject, tableCellText, unknown };

    PositionPath() = default;
    explicit PositionPath(QList<PathSegment> segments) : _segments(std::move(segments)) {}

    static PositionPath blockText(const QString &blockId);
    static PositionPath blockCode(const QString &blockId);
    static PositionPath blockObject(const QString &blockId);
    static PositionPath tableCellText(const QString &blockId, int row, int column);

    const QList<PathSegment> &segments() const { return _segments; }
    // Read from the shape alone.
    Kind kind() const;
    bool isBlockText() const { return kind() == Kind::blockText; }
    bool isBlockCode() const { return kind() == Kind::blockCode; }
    bool isBlockObject() const { return kind() == Kind::blockObject; }
    bool isTableCellText() const { return kind() == Kind::tableCellText; }
    // Row and column of a table-cell path; nothing for other kinds or non-integer segments.
    std::optional<int> tableRowIndex() const;
    std::optional<int> tableColumnIndex() const;

    // By kind rank, then segment by segment, then the shorter path first.
    static int compare(const PositionPath &a, const PositionPath &b);
    // The segments joined with "/".
    QString toString() const;

    friend bool operator==(const PositionPath &, const PositionPath &) = default;

private:
    QList<PathSegment> _segments;
};

size_t qHash(const PositionPath &value, size_t seed = 0);

} // namespace zorv::richtext
