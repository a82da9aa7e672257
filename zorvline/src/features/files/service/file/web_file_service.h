#pragma once
// File records kept by the maker's server, asked for through the signed-in
// user's client.
#include "zorvline_client/records/common_records.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zorv {

class Client;

// Asked for a server record while nobody is signed in.
class NotSignedInError : public std::runtime_error {
public:
    NotSignedInError() : std::runtime_error("未登录，无法访问服务器") {}
};

class ZorvWebFileServiceImpl {
public:
    static ZorvWebFileServiceImpl &instance();

    // The signed-in user's server client, or none.
    std::shared_ptr<Client> client() const;
    // The server's record of the file, or none; fails signed out (NotSignedInError)
    // and when the call fails.
    QCoro::Task<std::optional<ZorvFile>> queryFileInfo(QString fileId);
};

} // namespace zorv
