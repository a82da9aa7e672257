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
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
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

// An http server on 127.0.0.1 that answers every request with a redirect to the same path on an
// https server beside it, which counts the TLS handshakes begun with it: a request sent to the
// first makes its first TLS use at the redirect. A child mode finds the address in the environment.
// The https server answers "tls", or for "/down" a redirect back to the http one's "/plain",
// which answers "plain".
class HttpsRedirect {
public:
    static constexpr char kVariable[] = "ZORV_TLS_REDIRECT_BASE";

    HttpsRedirect(const QSslCertificate &certificate, const QSslKey &key) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        _https.setSslConfiguration(tls);
        QObject::connect(&_https, &QSslServer::startedEncryptionHandshake, &_https, [this] { ++_handshakes; });
        QObject::connect(&_https, &QTcpServer::pendingConnectionAvailable, &_https, [this] {
            while (QTcpSocket *socket = _https.nextPendingConnection())
                answer(socket, true);
        });
        _https.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_http, &QTcpServer::pendingConnectionAvailable, &_http, [this] {
            while (QTcpSocket *socket = _http.nextPendingConnection())
                answer(socket, false);
        });
        _http.listen(QHostAddress::LocalHost, 0);
    }
    bool isListening() const { return _http.isListening() && _https.isListening(); }
    // "http://127.0.0.1:<port>", for kVariable.
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_http.serverPort()); }
    int handshakes() const { return _handshakes; }

    // In a child mode: the address of `path` on the redirecting server.
    static QString addressFromEnvironment(const char *path) {
        return qEnvironmentVariable(kVariable) + QLatin1Char('/') + QLatin1String(path);
    }

private:
    void answer(QTcpSocket *socket, bool tls) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, tls] {
            const QByteArray head = socket->peek(socket->bytesAvailable());
            if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
                return;
            socket->setProperty("answered", true);
            const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
            const QByteArray path = line.size() > 1 ? line.at(1) : QByteArray("/");
            QByteArray to;
            QByteArray body;
            if (!tls && path != "/plain")
                to = "https://127.0.0.1:" + QByteArray::number(_https.serverPort()) + path;
            else if (tls && path == "/down")
                to = "http://127.0.0.1:" + QByteArray::number(_http.serverPort()) + "/plain";
            else
                body = tls ? "tls" : "plain";
            socket->write(to.isEmpty() ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n");
            socket->write("Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer _http;
    QSslServer _https;
    int _handshakes = 0;
};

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
