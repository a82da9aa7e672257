#pragma once
// The records of the in-app folder picker: one entry of a listing, what a
// caller asks of the dialog and what it answers, and how sizes and times show.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorv {

struct FileItem {
    QString name;
    QString path;
    bool isDirectory = false;
    std::optional<qint64> size;
    std::optional<QDateTime> modified; // carries its own zone: UTC stays UTC, local stays local

    // Lower-case text after the last "." of a file's name when that dot is not the first character.
    std::optional<QString> extension() const;
    QString displaySize() const;
    QString displayModified() const { return displayModifiedAt(QDateTime::currentDateTime()); }
    QString displayModifiedAt(const QDateTime &now) const;

    // "1023 B", "1.5 KB", "1024.0 KB", "5120.0 GB".
    static QString sizeText(qint64 bytes);
    // "09:05", "3天前", "03-07" or "2023-11-30"; a time more than a day ahead shows its date.
    static QString timeText(const QDateTime &time, const QDateTime &now);

    bool operator==(const FileItem &) const = default;
};

struct PickerConfig {
    QString title;
};

struct PickerResult {
    QStringList paths;
    std::optional<QString> firstPath() const {
        return paths.isEmpty() ? std::nullopt : std::optional<QString>(paths.first());
    }
    bool isEmpty() const { return paths.isEmpty(); }
    bool isNotEmpty() const { return !paths.isEmpty(); }
};

// A name as one line: each line break (a file name may hold one) shows as "⏎".
QString oneLineName(const QString &name);

// Folders first, then names compared in lower case by code unit.
void sortFileItems(QList<FileItem> &items);

} // namespace zorv
