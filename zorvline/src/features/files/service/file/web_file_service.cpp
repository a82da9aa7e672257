/*
 * Asks the server for file records through the client of whoever is signed in. The client is
 * looked up anew for each query, and the shared pointer held by the coroutine keeps it alive
 * across the wait.
 */
#include "features/files/service/file/web_file_service.h"

#include "features/account/service/user_service.h"
#include "zorvline_client/client.h"

namespace zorv {

ZorvWebFileServiceImpl &ZorvWebFileServiceImpl::instance() {
    static ZorvWebFileServiceImpl service;
    return service;
}

std::shared_ptr<Client> ZorvWebFileServiceImpl::client() const { return UserServiceImpl::instance().getCurrentClient(); }

QCoro::Task<std::optional<ZorvFile>> ZorvWebFileServiceImpl::queryFileInfo(QString fileId) {
    const std::shared_ptr<Client> signedIn = client();
    if (!signedIn)
        throw NotSignedInError();
    std::optional<ZorvFile> file = co_await signedIn->zorvFile.queryFileInfo(fileId);
    co_return file;
}

} // namespace zorv
