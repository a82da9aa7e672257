#pragma once
// The release records of the update server's JSON (keys in snake case).
#include "zorvline_shared/json.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

enum class VersionChannel { stable, beta };
QString versionChannelText(VersionChannel channel);

// The size text: "0 B" below one byte, else B, KB, MB or GB with one decimal above bytes.
QString formatFileSize(std::int64_t bytes);

// One installer file of a release.
struct VersionAttachment {
    std::int64_t id = 0;
    std::int64_t versionId = 0;
    QString fileName;
    std::int64_t fileSize = 0;
    QString fileType;
    QString fileUrl;
    std::int64_t pushStatus = 0;
    std::optional<QString> pushedFileUrl;
    std::optional<QString> downloadUrl;
    std::optional<QString> createdAt;

    // The download URL when not empty, else the pushed file URL when not empty, else the file URL.
    QString bestDownloadUrl() const;
    QString formattedFileSize() const { return formatFileSize(fileSize); }
    Json toJson() const;
    // Missing or null keys take their defaults; a value of another type throws.
    static VersionAttachment fromJson(const Json &json);
    QString toString() const;
};

// One release.
struct AppVersion {
    std::int64_t id = 0;
    QString title;
    QString versionCode;
    VersionChannel channel = VersionChannel::stable;
    QString content;
    bool isLatest = false;
    std::optional<std::int64_t> userId;
    std::optional<QString> createdAt;
    std::optional<QString> updatedAt;
    QList<VersionAttachment> attachments;

    Json toJson() const;
    // "channel" "beta" gives beta, any other text stable; attachments that are no objects are skipped.
    static AppVersion fromJson(const Json &json);
    QString toString() const;
};

struct VersionCheckResult {
    bool hasUpdate = false;
    // Why the check could not tell (server unreachable, an error answer, no answer in time,
    // an unreadable release); none when it got an answer. A failed check never has an update.
    std::optional<QString> failure;
};

} // namespace zorv
