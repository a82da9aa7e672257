#pragma once
// What the first screen and the services started with it need from the system and would each
// read on the main thread at their first use, read on a thread of its own while the main
// thread builds the window: the font database (fontconfig's configuration and the list of
// every installed font, read whole at the first text laid out) and the TLS back end (its
// plug-in, the OpenSSL libraries and their configuration, its ciphers and the system's
// certificate store, all read by the first TLS configuration made, which the MCP server's
// HTTP server makes as it starts). Both are guarded by Qt for use from any thread; whichever
// thread comes first does the work and the other waits for it, so nothing is read twice.
// Defined here: only main() and its test use it, and a file of its own would be one more
// compile of the build.
#include <QFontDatabase>
#include <QSslConfiguration>
#include <QString>
#include <QThread>

#include <memory>

namespace zorv::host {

class StartWarmUp {
public:
    // Starts the thread; needs the application object, and must end before it.
    StartWarmUp()
        : _thread(QThread::create([] {
              QFontDatabase::families();
              // Made as the HTTP server makes its own: the back end loaded, its ciphers and the
              // system's certificate store read.
              const QSslConfiguration tls;
          })) {
        _thread->setObjectName(QStringLiteral("start warm-up"));
        _thread->start();
    }
    ~StartWarmUp() { wait(); }
    StartWarmUp(const StartWarmUp &) = delete;
    StartWarmUp &operator=(const StartWarmUp &) = delete;

    // Waits until everything is read (for tests).
    void wait() { _thread->wait(); }

private:
    std::unique_ptr<QThread> _thread;
};

} // namespace zorv::host
