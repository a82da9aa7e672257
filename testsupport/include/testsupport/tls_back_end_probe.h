#pragma once
// For a child mode: counts on which threads the TLS back end's plug-in is loaded (Qt's library
// debug lines), to tell whether a first TLS use loaded it on the application's thread.
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QThread>

#include <chrono>

namespace zorv::test {

struct TlsBackEndLoads {
    QMutex mutex;
    int onMain = 0;
    int aside = 0;
};
inline TlsBackEndLoads &tlsBackEndLoads() {
    static TlsBackEndLoads loads;
    return loads;
}

inline void countTlsBackEndLoads() {
    QLoggingCategory::setFilterRules(QStringLiteral("qt.core.library.debug=true"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        if (!text.contains(QLatin1String("opensslbackend")) || !text.endsWith(QLatin1String(" loaded library")))
            return;
        TlsBackEndLoads &loads = tlsBackEndLoads();
        QMutexLocker held(&loads.mutex);
        ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? loads.onMain : loads.aside);
    });
}

// "main <loads on the application's thread> aside <loads on others>"; the counting ends.
inline QString tlsBackEndLoadsText() {
    qInstallMessageHandler(nullptr);
    TlsBackEndLoads &loads = tlsBackEndLoads();
    QMutexLocker held(&loads.mutex);
    return QStringLiteral("main %1 aside %2").arg(loads.onMain).arg(loads.aside);
}

struct ChildOutcome {
    bool ended = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs this test executable in `mode`, offscreen and without the caller's logging rules.
inline ChildOutcome runChildMode(const char *mode) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.remove(QStringLiteral("QT_LOGGING_RULES"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {ChildMode::argument(mode)});
    ChildOutcome outcome;
    outcome.ended = waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(60));
    if (!outcome.ended) {
        child.kill();
        child.waitForFinished();
    }
    outcome.exitCode = child.exitCode();
    outcome.out = QString::fromUtf8(child.readAllStandardOutput());
    outcome.err = QString::fromUtf8(child.readAllStandardError());
    return outcome;
}

} // namespace zorv::test
