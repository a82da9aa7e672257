#pragma once
// What the first screen and the services started with it need from the system and would each
// read on the main thread at their first use, read on a thread of its own while the main
// thread builds the window: the font database (fontconfig's configuration and the list of
// every installed font, read whole at the first text laid out), the fallback families of the
// first screen's fonts (fontconfig's sorted list of every font for each family and script,
// looked up as text in them is first laid out, some 0.5 ms each) and the TLS back end (its
// plug-in, the OpenSSL libraries and their configuration, its ciphers and the system's
// certificate store, all read by the first TLS configuration made, which the MCP server's
// HTTP server makes as it starts). Qt keeps all three for every thread and guards them for use
// from any; whichever thread comes first does the work and the other waits for it, so nothing
// is read twice. (Font engines are made per thread: the ones made here serve only this one.)
// Defined here: only main() and its test use it, and a file of its own would be one more
// compile of the build.
#include <QFont>
#include <QFontDatabase>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QThread>

#include <memory>
#include <utility>

namespace zorv::host {

class StartWarmUp {
public:
    // Starts the thread; needs the application object, and must end before it. Text is laid out
    // in each of `fonts` (lists of families), in Latin and CJK.
    explicit StartWarmUp(QList<QStringList> fonts = {})
        : _thread(QThread::create([fonts = std::move(fonts)] {
              QFontDatabase::families();
              for (const QStringList &families : fonts) {
                  QFont font;
                  font.setFamilies(families);
                  font.setPixelSize(14);
                  QTextLayout text(QStringLiteral("笔记 Notes"), font);
                  text.beginLayout();
                  text.createLine();
                  text.endLayout();
              }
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
