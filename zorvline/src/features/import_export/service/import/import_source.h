#pragma once
// What a batch import can copy into the current space: a user of this device's
// database of an earlier version, another space of this device or a saved server
// account, each with the counts of what it holds.
#include "features/import_export/service/import/import_account.h"
#include "features/import_export/service/import/import_task.h"
#include "features/import_export/service/zip/zip_manifest.h"
#include "zorvline_shared/json_fwd.h"
#include "zorvline_shared/moment.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace zorv {

class ImportSource {
public:
    explicit ImportSource(DataStats stats = DataStats()) : stats(stats) {}
    virtual ~ImportSource() = default;

    // A key unique across the three kinds.
    virtual QString sourceId() const = 0;
    virtual QString sourceName() const = 0;
    virtual ImportSourceType sourceType() const = 0;
    virtual Json toJson() const = 0;
    virtual QString toString() const = 0;
    QString compactSummary() const { return stats.compactSummary(); }

    DataStats stats;
};

class LocalImportSource : public ImportSource {
public:
    int localUserId = 0;
    QString dbPath;
    std::optional<QString> email;
    std::optional<QString> userName;

    // "local_" + id.
    QString sourceId() const override;
    // The e-mail, else the user name, else "用户 " + id.
    QString sourceName() const override;
    ImportSourceType sourceType() const override { return ImportSourceType::local; }
    Json toJson() const override;
    QString toString() const override;
    // The same user with the same counts.
    bool operator==(const LocalImportSource &other) const;
    std::size_t hashCode() const;
};

class SpaceImportSource : public ImportSource {
public:
    QString spaceId;
    QString spaceName;
    QString storagePath;
    std::optional<Moment> createTime; // local time

    QString sourceId() const override;
    QString sourceName() const override { return spaceName; }
    ImportSourceType sourceType() const override { return ImportSourceType::space; }
    Json toJson() const override;
    QString toString() const override;
    // The same space, whatever its counts.
    bool operator==(const SpaceImportSource &other) const { return spaceId == other.spaceId; }
    std::size_t hashCode() const;
};

class ServerImportSource : public ImportSource {
public:
    ImportAccount account;

    // "server_" + the account's uuid.
    QString sourceId() const override;
    // user name + "@" + server.
    QString sourceName() const override;
    ImportSourceType sourceType() const override { return ImportSourceType::server; }
    Json toJson() const override;
    QString toString() const override;
    bool operator==(const ServerImportSource &other) const { return account.uuid == other.account.uuid; }
    std::size_t hashCode() const;
};

using ImportSourceList = QList<std::shared_ptr<const ImportSource>>;

} // namespace zorv
