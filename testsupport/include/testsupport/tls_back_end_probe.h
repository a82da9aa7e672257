#pragma once
// For a child mode: counts on which threads the TLS back end's plug-in is loaded (Qt's library
// debug lines), to tell whether a first TLS use loaded it on the application's thread.
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTcpServer>
#include <QTextStream>
#include <QThread>

#include <chrono>
#include <functional>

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

// A port of 127.0.0.1 that nothing listens on (taken and given back): a request there fails at
// once, after its first TLS use when it is an HTTPS one.
inline quint16 closedLocalPort() {
    QTcpServer taken;
    return taken.listen(QHostAddress::LocalHost, 0) ? taken.serverPort() : 0;
}

// The body of a child mode: prints "main <n> aside <n>", the loads counted while `use` made its
// first TLS use and ended.
inline int printTlsBackEndLoadsOf(const std::function<void()> &use) {
    countTlsBackEndLoads();
    use();
    QTextStream(stdout) << tlsBackEndLoadsText() << Qt::endl;
    return 0;
}

// The "main <n> aside <n>" line of such a child mode, or what went wrong with the child.
inline QString tlsBackEndLoadsOfChild(const char *mode) {
    const ChildOutcome child = runChildMode(mode);
    if (!child.ended)
        return QStringLiteral("no end");
    const QRegularExpressionMatch line = QRegularExpression(QStringLiteral("main \\d+ aside \\d+")).match(child.out);
    if (child.exitCode != 0 || !line.hasMatch())
        return QStringLiteral("exit %1: %2 %3").arg(child.exitCode).arg(child.out, child.err.right(2000));
    return line.captured();
}

} // namespace zorv::test
