#pragma once
// The statistics and the manifest of a space archive (manifest.json), and the
// counts the import and export dialogs show before a run.
#include "zorvline_shared/json_fwd.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace zorv {

// A manifest or statistics value of the wrong JSON type.
class ZipManifestError : public std::runtime_error {
public:
    explicit ZipManifestError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

class ZipDataStats {
public:
    explicit ZipDataStats(std::int64_t noteCount = 0, std::int64_t taskCount = 0, std::int64_t docCount = 0,
                          std::int64_t linkCount = 0, std::int64_t fileCount = 0)
        : noteCount(noteCount), taskCount(taskCount), docCount(docCount), linkCount(linkCount),
          fileCount(fileCount) {}
    std::int64_t noteCount, taskCount, docCount, linkCount, fileCount;

    ZipDataStats operator+(const ZipDataStats &other) const;
    bool isEmpty() const { return sum() == 0; }
    bool isNotEmpty() const { return sum() > 0; }
    Json toJson() const;
    // Absent or null keys read 0; any other non-integer fails.
    static ZipDataStats fromJson(const Json &map);
    bool operator==(const ZipDataStats &other) const = default;
    std::size_t hashCode() const;
    QString toString() const;

private:
    std::int64_t sum() const { return noteCount + taskCount + docCount + linkCount + fileCount; }
};

class ZipManifest {
public:
    static inline const QString kCurrentVersion = QStringLiteral("1.0.0");

    QString version = kCurrentVersion;
    QString exportTime;
    QString appVersion;
    std::optional<QString> spaceId;
    ZipDataStats dataStats;

    // Version 1.0.0, the local time now.
    static ZipManifest createDefault(const QString &appVersion, const ZipDataStats &dataStats);
    // Local time in ISO 8601 with milliseconds, microseconds when not 0, no zone.
    static QString formatExportTime(std::int64_t microsecondsSinceEpoch);
    Json toJson() const;
    static ZipManifest fromJson(const Json &map);
    bool isVersionCompatible() const { return version.startsWith(QStringLiteral("1.")); }
    // "2025-03-07 09:05", or exportTime unchanged when it is no date-time.
    QString getExportTimeString() const;
    bool operator==(const ZipManifest &other) const = default;
    std::size_t hashCode() const;
    QString toString() const;
};

// The record counts shown before an export or import.
class DataStats {
public:
    DataStats(int noteCount = 0, int taskCount = 0, int docCount = 0, int linkCount = 0, int fileCount = 0)
        : noteCount(noteCount), taskCount(taskCount), docCount(docCount), linkCount(linkCount),
          fileCount(fileCount) {}
    int noteCount, taskCount, docCount, linkCount, fileCount;

    static DataStats empty() { return {}; }
    bool isEmpty() const { return noteCount + taskCount + docCount + linkCount + fileCount == 0; }
    bool isNotEmpty() const { return noteCount + taskCount + docCount + linkCount + fileCount > 0; }
    QString compactSummary() const;
    Json toJson() const;
    QString toString() const;
    bool operator==(const DataStats &other) const = default;
    std::size_t hashCode() const;
};

} // namespace zorv
