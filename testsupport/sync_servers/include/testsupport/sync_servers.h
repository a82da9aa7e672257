#pragma once
// Real sync back ends for tests, started by the test set-up on 127.0.0.1: a
// WebDAV server (Apache with mod_dav), an S3-compatible server (s3rver), a small
// in-process S3 stub whose operations can answer NotImplemented, and a listener
// that never answers. Apache comes from Debian, s3rver from the npm folder.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

class QTcpSocket;

namespace zorv::test {

int freePort();
bool waitForPort(int port, int timeoutMs = 10000);

// Apache httpd with mod_dav on 127.0.0.1, Basic auth for one user, its own
// configuration in a temporary folder, an access log of "METHOD PATH STATUS".
class ApacheDavServer {
public:
    static constexpr const char *kUser = "zorv";
    static constexpr const char *kPassword = "dav-secret";
    static QString program(); // empty when Apache is not installed
    bool start();
    void stop();
    ~ApacheDavServer() { stop(); }
    QString url() const; // http://127.0.0.1:port/dav
    QString dataDir() const { return _dir.path() + QStringLiteral("/htdocs/dav"); }
    QStringList accessLog() const;
    void clearAccessLog();
    QString error() const { return _error; }

private:
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    int _port = 0;
    QString _error;
};

// s3rver from the project's npm folder, one bucket "zorv-bucket". Its writes replace an object
// whole (s3rver_atomic.js): a read during a write gets the old or the new object, as from S3.
class S3rverServer {
public:
    static constexpr const char *kBucket = "zorv-bucket";
    static QString scriptPath();
    static QString launcherPath();
    bool start();
    void stop();
    ~S3rverServer() { stop(); }
    int port() const { return _port; }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:") + QString::number(_port); }
    QString dataDir() const { return _dir.path(); }
    QString error() const { return _error; }

private:
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    int _port = 0;
    QString _error;
};

// A small S3 server of our own, in memory, for the NotImplemented fallbacks and
// for virtual-hosted requests (which it also accepts through an HTTP proxy hop).
class StubS3Server : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray target; // as sent on the request line
        QByteArray host;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };
    bool start();
    int port() const { return _server.serverPort(); }
    QString endpoint() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port()); }

    QMap<QString, QByteArray> objects;   // bucket/key -> bytes
    QSet<QString> notImplemented;        // "list", "get", "put", "putFolder"
    int pageSize = 1000;
    QList<Request> requests;

private:
    void handle(QTcpSocket *socket, const Request &request);
    QTcpServer _server;
};

// A listener on 127.0.0.1 that accepts every connection and never answers:
// a server that stalls.
class SilentServer : public QObject {
public:
    bool start();
    int port() const { return _server.serverPort(); }
    QString url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port()); }
    int accepted() const { return _accepted; }

private:
    QTcpServer _server;
    int _accepted = 0;
};

} // namespace zorv::test
