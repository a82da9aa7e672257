#pragma once
#include <QCoro/QCoroTask>

namespace zorv {

// Loads the TLS back end (its plug-in, the OpenSSL libraries and their ciphers, some 5 to 25 ms)
// on the thread pool, once for the process: awaited before the first TLS use on the application's
// thread (a server's TLS configuration, an HTTPS request), which goes on meanwhile. A second caller
// awaits the same load; once it is done, the await ends at once. Qt keeps it for every thread.
QCoro::Task<> loadTlsBackEndAside();

} // namespace zorv
