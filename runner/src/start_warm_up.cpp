#include "start_warm_up.h"

#include <QFontDatabase>
#include <QSslSocket>

namespace zorv::host {

StartWarmUp::StartWarmUp()
    : _thread(QThread::create([] {
          QFontDatabase::families();
          QSslSocket::supportsSsl();
      })) {
    _thread->setObjectName(QStringLiteral("start warm-up"));
    _thread->start();
}

StartWarmUp::~StartWarmUp() { wait(); }

void StartWarmUp::wait() { _thread->wait(); }

} // namespace zorv::host
