#pragma once
// The plain HTTP endpoints of the hub, answered on the same TLS-PSK port as its
// WebSocket: the file cache, the list of connections and the token-guarded file reads and
// writes of this device.
#include "zorvpilot/entity/lan_client.h"

#include <functional>
#include <vector>

class QHttpServerRequest;
class QHttpServerResponder;

namespace zorv::pilot {

class FileTransferTokenManager;
class LanFileCacheService;

class LanHubEndpoints {
public:
    using Clients = std::function<std::vector<LanClient>()>;
    using Tokens = std::function<FileTransferTokenManager &()>;

    LanHubEndpoints(Clients clients, LanFileCacheService &cache, Tokens tokens)
        : _clients(std::move(clients)), _cache(cache), _tokens(std::move(tokens)) {}

    void serve(const QHttpServerRequest &request, QHttpServerResponder &responder);

private:
    void upload(const QHttpServerRequest &request, QHttpServerResponder &responder);
    void download(const QHttpServerRequest &request, QHttpServerResponder &responder);
    void onlineDevices(const QHttpServerRequest &request, QHttpServerResponder &responder);
    void fileDownload(const QHttpServerRequest &request, QHttpServerResponder &responder);
    void fileUpload(const QHttpServerRequest &request, QHttpServerResponder &responder);

    Clients _clients;
    LanFileCacheService &_cache;
    Tokens _tokens;
};

} // namespace zorv::pilot
