#include "zorvline_shared/tls_back_end.h"

#include <QCoro/QCoroFuture>
#include <QSslConfiguration>
#include <QtConcurrent/QtConcurrentRun>

namespace zorv {

QCoro::Task<> loadTlsBackEndAside() {
    static const QFuture<void> load = QtConcurrent::run([] { const QSslConfiguration tls; });
    QFuture<void> loading = load;
    co_await loading;
}

} // namespace zorv
