#pragma once
// The three file calls of an employee's agent proxy that the picker uses, as a
// small interface: CachedAgentFileProxy adapts the agent package's cached proxy
// (the owner device answers over the LAN RPC "agentListDirectory",
// "agentCreateDirectory" and "agentCheckPathExists"); LocalAgentFileProxy is the
// branch for an agent that runs on this device. A call that cannot be completed
// fails its task.
#include "zorvline_shared/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zorv::pilot {
class CachedAgentProxy;
}

namespace zorv::file_picker {

struct DirectoryItem {
    QString name;
    QString path;
    bool isDirectory = false;
    std::optional<qint64> size;
    std::optional<QString> modified; // ISO-8601
    static DirectoryItem fromJson(const Json &json);
    Json toJson() const;
};

struct DirectoryListingResult {
    QList<DirectoryItem> items;
    std::optional<QString> error;
    // "items" (absent: empty) and "error".
    static DirectoryListingResult fromJson(const Json &json);
    Json toJson() const;
};

struct FileOpResult {
    bool success = false; // false when "success" is absent
    std::optional<QString> error;
    static FileOpResult fromJson(const Json &json);
    Json toJson() const;
};

struct PathExistsResult {
    bool exists = false;
    bool isDirectory = false;
    std::optional<QString> error;
    static PathExistsResult fromJson(const Json &json);
    Json toJson() const;
};

class AgentFileProxy {
public:
    virtual ~AgentFileProxy() = default;
    virtual QString employeeId() const = 0;
    // True when the employee's agent runs on this device.
    virtual bool isLocal() const = 0;
    virtual QCoro::Task<DirectoryListingResult> listDirectory(QString path) = 0;
    virtual QCoro::Task<FileOpResult> createDirectory(QString path) = 0;
    virtual QCoro::Task<PathExistsResult> checkPathExists(QString path) = 0;
};

// The calls answered on this device: a missing folder gives the error "目录不存在", a failed
// listing the failure's text; entries whose status cannot be read are skipped; folders
// first, then names in lower case. The owner device of a remote agent answers the same way.
class LocalAgentFileProxy : public AgentFileProxy {
public:
    explicit LocalAgentFileProxy(QString employeeId) : _employeeId(std::move(employeeId)) {}
    QString employeeId() const override { return _employeeId; }
    bool isLocal() const override { return true; }
    QCoro::Task<DirectoryListingResult> listDirectory(QString path) override;
    QCoro::Task<FileOpResult> createDirectory(QString path) override;
    QCoro::Task<PathExistsResult> checkPathExists(QString path) override;

    // Synchronous forms (what a device does when asked over the LAN).
    static DirectoryListingResult listNow(const QString &path);
    static FileOpResult createNow(const QString &path);
    static PathExistsResult existsNow(const QString &path);

private:
    QString _employeeId;
};

// The picker's calls on an employee's cached agent proxy, wherever its agent runs.
class CachedAgentFileProxy : public AgentFileProxy {
public:
    explicit CachedAgentFileProxy(std::shared_ptr<pilot::CachedAgentProxy> proxy);
    QString employeeId() const override;
    bool isLocal() const override;
    QCoro::Task<DirectoryListingResult> listDirectory(QString path) override;
    QCoro::Task<FileOpResult> createDirectory(QString path) override;
    QCoro::Task<PathExistsResult> checkPathExists(QString path) override;

private:
    std::shared_ptr<pilot::CachedAgentProxy> _proxy;
};

} // namespace zorv::file_picker
