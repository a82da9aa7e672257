#pragma once
// What the first screen needs from the system and would read on the main thread at its first
// use, read on a thread of its own while the main thread builds the window: the font database
// (fontconfig's configuration and the list of every installed font, read whole at the first
// text laid out) and the fallback families of the first screen's fonts (fontconfig's sorted list
// of every font for each family and script, looked up as text in them is first laid out, some
// 0.5 ms each). Qt keeps both for every thread and guards them for use from any; whichever
// thread comes first does the work and the other waits for it, so nothing is read twice. (Font
// engines are made per thread: the ones made here serve only this one.)
// The TLS back end is left to its first use (the MCP server's HTTP server, which a new user's start
// makes as the first screen settles): read here, its plug-in, the OpenSSL libraries, their
// configuration and the certificate store were loaded while the first screen was built, and that
// screen settled some 4.5 ms later, on two cores as on thirteen.
// Defined here: only main() and its test use it, and a file of its own would be one more
// compile of the build.
#include <QFont>
#include <QFontDatabase>
#include <QList>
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
