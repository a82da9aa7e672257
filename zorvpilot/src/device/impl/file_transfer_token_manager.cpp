#include "zorvpilot/device/file_transfer_token_manager.h"

#include "zorvpilot/utils/agent_clock.h"

#include <QUuid>

namespace zorv::pilot {

FileTransferTokenManager &FileTransferTokenManager::instance() {
    static FileTransferTokenManager manager;
    return manager;
}

FileTransferTokenManager::FileTransferTokenManager(std::shared_ptr<AgentClock> clock)
    : _clock(clock ? std::move(clock) : AgentClock::system()) {}

FileTransferTokenManager::~FileTransferTokenManager() = default;

FileTransferToken FileTransferTokenManager::issue(const QString &filePath, const QString &type, bool overwrite) {
    const Moment now = _clock->now();
    FileTransferToken token{.token = QUuid::createUuid().toString(QUuid::WithoutBraces), .filePath = filePath,
                            .type = type,
                            .expiresAt = Moment::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() +
                                                                            kLifetimeSeconds * 1'000'000),
                            .overwrite = type == QLatin1String("download") ? true : overwrite};
    // Expired tokens nobody presented leave the table as new ones come.
    for (auto it = _tokens.begin(); it != _tokens.end();)
        it = it->second.expiresAt.microsecondsSinceEpoch() < now.microsecondsSinceEpoch() ? _tokens.erase(it) : std::next(it);
    _tokens[token.token] = token;
    return token;
}

std::optional<FileTransferToken> FileTransferTokenManager::validateAndConsume(const QString &token, const QString &type) {
    const auto it = _tokens.find(token);
    if (it == _tokens.end())
        return std::nullopt;
    FileTransferToken record = it->second;
    _tokens.erase(it);
    if (_clock->now().microsecondsSinceEpoch() > record.expiresAt.microsecondsSinceEpoch() || record.type != type)
        return std::nullopt;
    return record;
}

} // namespace zorv::pilot
