#pragma once
// One-time tokens that let another device read or write one file of this device through
// the hub's file endpoints. A token lives 300 s and serves at most one request.
#include "zorvline_shared/moment.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace zorv::pilot {

class AgentClock;

struct FileTransferToken {
    QString token;
    QString filePath; // absolute path on this device
    QString type;     // "upload" or "download"
    Moment expiresAt;
    bool overwrite = true; // download tokens: always true
};

class FileTransferTokenManager {
public:
    static constexpr std::int64_t kLifetimeSeconds = 300;

    // The process's table, on the system clock.
    static FileTransferTokenManager &instance();
    explicit FileTransferTokenManager(std::shared_ptr<AgentClock> clock = {});
    ~FileTransferTokenManager();

    // A fresh token for `filePath`; `type` is "upload" or "download".
    FileTransferToken issue(const QString &filePath, const QString &type, bool overwrite = true);
    // Removes the token whatever follows; its record when it was known, unexpired and of
    // that kind. Never fails.
    std::optional<FileTransferToken> validateAndConsume(const QString &token, const QString &type);
    std::size_t size() const { return _tokens.size(); }

private:
    std::shared_ptr<AgentClock> _clock;
    std::map<QString, FileTransferToken> _tokens;
};

} // namespace zorv::pilot
