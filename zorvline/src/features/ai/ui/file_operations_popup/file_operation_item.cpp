/*
 * Reads the agent's file records into typed items, folds them into one entry per path and derives
 * the texts, icons and colours of a tray row. fromMap checks each value's type through small
 * helpers that treat an absent key and a null alike. fileOperationEntries then reduces the
 * records, relying on their newest-first order, and fileOperationSummary counts the result by
 * type. Type names are plain strings compared exactly, so a type other than the three known ones
 * passes through and gets a neutral look.
 */
#include "features/ai/ui/file_operations_popup/file_operation_item.h"

#include "kit/theme/color_scheme.h"
#include "zorvline_shared/json.h"

#include <QHash>
#include <QSet>

#include <stdexcept>

namespace zorv {
namespace {

// The pointer refers into the map itself, so it holds only while the map lives unchanged.
const Json *fileOperationValue(const Json &map, const char *key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> fileOperationText(const Json &map, const char *key) {
    const Json *v = fileOperationValue(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw std::invalid_argument(std::string("FileOperationItem: ") + key + " is not a text");
    return QString::fromStdString(v->get<std::string>());
}

// A fractional number such as 12.0 and a text such as "12" both throw; nothing is converted.
std::optional<std::int64_t> fileOperationInteger(const Json &map, const char *key) {
    const Json *v = fileOperationValue(map, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        throw std::invalid_argument(std::string("FileOperationItem: ") + key + " is not an integer");
    return v->get<std::int64_t>();
}

} // namespace

// A wrong type throws out of the whole call, so the caller gets either a complete item or none.
FileOperationItem FileOperationItem::fromMap(const Json &map) {
    if (!map.is_object())
        throw std::invalid_argument("FileOperationItem: not a map");
    FileOperationItem item;
    item.id = fileOperationText(map, "id").value_or(QString());
    // An unknown type name is kept as it is; only a missing one becomes "modified".
    item.operationType = fileOperationText(map, "operationType").value_or(QStringLiteral("modified"));
    item.path = fileOperationText(map, "path").value_or(QString());
    item.fileSize = fileOperationInteger(map, "fileSize");
    if (const Json *s = fileOperationValue(map, "success")) {
        if (!s->is_boolean())
            throw std::invalid_argument("FileOperationItem: success is not a bool");
        item.success = s->get<bool>();
    }
    item.errorMessage = fileOperationText(map, "errorMessage");
    const std::optional<std::int64_t> at = fileOperationInteger(map, "createdAt");
    // "createdAt" counts milliseconds since the epoch, so 60000 is one minute after it.
    item.operatedAt = at ? QDateTime::fromMSecsSinceEpoch(*at).toLocalTime() : QDateTime::currentDateTime();
    return item;
}

// Both separators count, even mixed: "a\b/c.txt" gives "a", "b", "c.txt". Splitting an empty path
// still gives one empty segment, which is why fileName can take the last one without a check.
static QStringList fileOperationSegments(const QString &path) {
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
}

QString FileOperationItem::fileName() const { return fileOperationSegments(path).last(); }

// The result uses forward slashes whatever the record had: "C:\x\a.txt" gives "C:/x". A bare name
// gives an empty text, and so does "/a.txt", whose only other segment is empty.
QString FileOperationItem::directory() const {
    QStringList parts = fileOperationSegments(path);
    if (parts.size() <= 1)
        return QString();
    parts.removeLast();
    return parts.join(QLatin1Char('/'));
}

// The divisions round down: 5400 seconds show as 1 hour. A record dated after `now` gives a
// negative difference and falls under the first limit. From one day on the date is shown without a
// year, with only the minute padded, as in "3/7 9:05".
QString FileOperationItem::relativeTime(const QDateTime &now) const {
    const qint64 seconds = operatedAt.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("刚刚");
    if (seconds < 3600)
        return QString::number(seconds / 60) + QStringLiteral("分钟前");
    if (seconds < 86400)
        return QString::number(seconds / 3600) + QStringLiteral("小时前");
    const QDateTime local = operatedAt.toLocalTime();
    return QString::number(local.date().month()) + QLatin1Char('/') + QString::number(local.date().day()) + QLatin1Char(' ') +
           QString::number(local.time().hour()) + QLatin1Char(':') + QStringLiteral("%1").arg(local.time().minute(), 2, 10, QLatin1Char('0'));
}

QString FileOperationItem::fileSizeText() const {
    if (!fileSize)
        return QString();
    const std::int64_t size = *fileSize;
    if (size < 1024)
        return QString::number(size) + QStringLiteral(" B");
    if (size < 1024 * 1024)
        return QString::number(double(size) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(size) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
}

QColor FileOperationItem::typeColor(const ColorScheme &scheme) const {
    if (operationType == QLatin1String("created"))
        return QColor(0xFF4CAF50);
    if (operationType == QLatin1String("modified"))
        return QColor(0xFFFF9800);
    if (operationType == QLatin1String("deleted"))
        return scheme.error.toQColor();
    return scheme.onSurfaceVariant.toQColor();
}

QString FileOperationItem::typeIcon() const {
    if (operationType == QLatin1String("created"))
        return QStringLiteral("circle-plus");
    if (operationType == QLatin1String("modified"))
        return QStringLiteral("edit");
    if (operationType == QLatin1String("deleted"))
        return QStringLiteral("circle-minus");
    return QStringLiteral("file-text");
}

// An unknown type shows its raw name, so the row still says something.
QString FileOperationItem::typeLabel() const {
    if (operationType == QLatin1String("created"))
        return QStringLiteral("新建");
    if (operationType == QLatin1String("modified"))
        return QStringLiteral("修改");
    if (operationType == QLatin1String("deleted"))
        return QStringLiteral("删除");
    return operationType;
}

QList<FileOperationItem> fileOperationEntries(const QList<FileOperationItem> &newestFirst) {
    // Creations are collected in a pass of their own because a path's creation usually comes later
    // in the list than its newest record, too late for the loop below. For modified a, deleted b,
    // created a, created b, the entries are a as "created" and b as "deleted".
    QSet<QString> created;
    for (const FileOperationItem &r : newestFirst)
        if (r.operationType == QLatin1String("created"))
            created.insert(r.path);
    QList<FileOperationItem> entries;
    QSet<QString> seen;
    // The agent lists the newest record first: the first record of a path is its newest.
    for (const FileOperationItem &r : newestFirst) {
        if (seen.contains(r.path))
            continue;
        seen.insert(r.path);
        // A copy, since only the type may change; time, size, success and error stay those of the
        // newest record.
        FileOperationItem entry = r;
        if (r.operationType != QLatin1String("deleted") && created.contains(r.path))
            entry.operationType = QStringLiteral("created");
        entries.append(entry);
    }
    return entries;
}

// Each comparison adds 0 or 1. Two created and one deleted entry give "+2 -1"; entries of other
// types are not counted, and an empty list gives an empty text.
QString fileOperationSummary(const QList<FileOperationItem> &entries) {
    int c = 0, m = 0, d = 0;
    for (const FileOperationItem &e : entries) {
        c += e.operationType == QLatin1String("created");
        m += e.operationType == QLatin1String("modified");
        d += e.operationType == QLatin1String("deleted");
    }
    QStringList parts;
    if (c > 0)
        parts << QStringLiteral("+") + QString::number(c);
    if (m > 0)
        parts << QStringLiteral("~") + QString::number(m);
    if (d > 0)
        parts << QStringLiteral("-") + QString::number(d);
    return parts.join(QLatin1Char(' '));
}

} // namespace zorv
