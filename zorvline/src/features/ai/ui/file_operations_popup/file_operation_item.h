#pragma once
// One entry of the file-operations tray, read from a record map of the agent, and the rules the
// tray applies to the loaded records: one entry per path, its texts and its look.
#include "zorvline_shared/json_fwd.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

struct ColorScheme;

struct FileOperationItem {
    QString id;
    QString operationType = QStringLiteral("modified");
    QString path;
    std::optional<std::int64_t> fileSize;
    bool success = true;
    std::optional<QString> errorMessage;
    QDateTime operatedAt; // local

    // Throws std::invalid_argument for a value of the wrong type; an absent or null value takes its
    // default ("createdAt": now).
    static FileOperationItem fromMap(const Json &map);

    QString fileName() const;
    QString directory() const;
    QString relativeTime(const QDateTime &now) const;
    QString fileSizeText() const;
    QColor typeColor(const ColorScheme &scheme) const;
    QString typeIcon() const;
    QString typeLabel() const;
};

// One entry per path, newest first: an entry takes the time and place of its path's newest
// record; it reads "deleted" when that record is a deletion, "created" when the loaded records
// hold the path's creation, else the newest record's type. `newestFirst`: as the agent lists them.
QList<FileOperationItem> fileOperationEntries(const QList<FileOperationItem> &newestFirst);

// "+3 ~1 -2": the created, modified and deleted entries, each part only when above 0.
QString fileOperationSummary(const QList<FileOperationItem> &entries);

} // namespace zorv
