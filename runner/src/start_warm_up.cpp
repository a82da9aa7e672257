#include "start_warm_up.h"

#include <QFontDatabase>
#include <QSslConfiguration>

namespace zorv::host {

StartWarmUp::StartWarmUp()
    : _thread(QThread::create([] {
          QFontDatabase::families();
          // Made as the HTTP server makes its own: the back end loaded, its ciphers and the
          // system's certificate store read.
          const QSslConfiguration tls;
      })) {
    _thread->setObjectName(QStringLiteral("start warm-up"));
    _thread->start();
}

StartWarmUp::~StartWarmUp() { wait(); }

void StartWarmUp::wait() { _thread->wait(); }

} // namespace zorv::host
