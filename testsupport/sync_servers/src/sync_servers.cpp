/*
 * Runs real servers as child processes and fakes others inside the test process. A child server is
 * launched with its data in a temporary folder, polled until it accepts connections, and ended by
 * one shared stop routine that destructors also use. When a launch does not get that far, the text
 * gathered from the server goes into the error string. The in-process servers work through Qt
 * signals, so they answer only while the event loop of their thread runs; a test that blocks that
 * thread gets no reply. The S3 stub cuts requests out of the byte stream, records each one, then
 * answers from a map that tests may fill or inspect directly.
 */
#include "testsupport/sync_servers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zorv::test {

// Port 0 lets the system choose. The listener closes on return, so the number is only a hint and
// is not reserved for the caller. If listening fails the result is 0.
int freePort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Tries a fresh socket each round, for up to 200 ms and then a 50 ms pause. The limit is checked
// between rounds, so a call can overrun it by about one round, and a limit of 0 returns false
// without trying. Success shows that something listens there, not which process it is.
bool waitForPort(int port, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// ---- processes -------------------------------------------------------------

// A server started by a test dies with the test process, even when it crashes.
static void dieWithParent(QProcess &process) {
    // The modifier runs in the child between fork and exec, so it has to be set before start().
    // Linux sends this signal when the thread that forked ends, so a server should be started from
    // a thread that outlives its use.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Asks politely first, which lets the server end its own children, and kills only after 5 seconds.
// The pointer ends up null, so a second call, such as the destructor's after an explicit stop(),
// does nothing.
static void stopProcess(std::unique_ptr<QProcess> &process) {
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
    process.reset();
}

QString ApacheDavServer::program() {
    QString path = QStandardPaths::findExecutable(QStringLiteral("apache2"));
    // /usr/sbin is often not in the PATH of ordinary users, so the search alone can miss an
    // installed Apache.
    if (path.isEmpty() && QFileInfo::exists(QStringLiteral("/usr/sbin/apache2")))
        path = QStringLiteral("/usr/sbin/apache2");
    return path;
}

// Writes the whole httpd.conf anew, because the port changes with each attempt. An empty user
// means the test does not run as root and no User or Group line is needed.
static void writeApacheConfiguration(const QString &root, const QString &user, int port, const QString &dataDir) {
    const QString mods = QStringLiteral("/usr/lib/apache2/modules/");
    QString conf;
    conf += QStringLiteral("ServerRoot \"%1\"\nListen 127.0.0.1:%2\nServerName 127.0.0.1\n").arg(root).arg(port);
    conf += QStringLiteral("PidFile %1/httpd.pid\nErrorLog %1/error.log\nDefaultRuntimeDir %1\nMutex file:%1 default\n").arg(root);
    // Apache reads its configuration in order and rejects unknown directives, so modules are
    // loaded before the DAV and Auth lines below. "dav" stands before "dav_fs", which builds on
    // it. For "dav" the line reads "LoadModule dav_module /usr/lib/apache2/modules/mod_dav.so".
    for (const char *m : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic", "dav", "dav_fs"})
        conf += QStringLiteral("LoadModule %1_module %2mod_%1.so\n").arg(QLatin1String(m), mods);
    if (!user.isEmpty())
        conf += QStringLiteral("User %1\nGroup %1\n").arg(user);
    // One child process with 16 threads gives the 16 workers; raising MaxRequestWorkers alone
    // would exceed what ServerLimit times ThreadsPerChild allows.
    conf += QStringLiteral("StartServers 1\nServerLimit 1\nThreadsPerChild 16\nMaxRequestWorkers 16\n");
    conf += QStringLiteral("DocumentRoot %1/htdocs\nDAVLockDB %1/DavLock\n").arg(root);
    // %U is the path without its query and %>s the final status, so an upload is logged like "PUT
    // /dav/a.txt 201". accessLog() hands these lines to tests as they are.
    conf += QStringLiteral("LogFormat \"%m %U %>s\" zk\nCustomLog %1/access.log zk\n").arg(root);
    // The password file lies in the root folder, outside htdocs, so it is not served as a
    // document.
    conf += QStringLiteral("<Directory %1>\n  DAV On\n  AuthType Basic\n  AuthName zorvkeep\n  AuthUserFile %2/htpasswd\n"
                           "  Require valid-user\n</Directory>\n")
                .arg(dataDir, root);
    QFile cf(root + QStringLiteral("/httpd.conf"));
    cf.open(QIODevice::WriteOnly);
    cf.write(conf.toUtf8());
    cf.close();
}

bool ApacheDavServer::start() {
    const QString program = ApacheDavServer::program();
    if (program.isEmpty()) {
        _error = QStringLiteral("apache2 is not installed (testsupport/deps/apt.txt lists it)");
        return false;
    }
    const QString root = _dir.path();
    // Creates htdocs on the way, which has to exist before the chown below.
    QDir().mkpath(dataDir());
    // The server drops root rights: its tree must be writable by its user.
    const bool asRoot = ::geteuid() == 0;
    const QString user = asRoot ? QStringLiteral("daemon") : QString();
    // QTemporaryDir gives access to its owner only. Without the wider mode the daemon user could
    // not enter the folder to reach htdocs or create the lock database.
    if (asRoot) {
        ::chmod(root.toLocal8Bit().constData(), 0777);
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("daemon:daemon"), root + QStringLiteral("/htdocs")});
    }
    // The {SHA} form of a htpasswd entry takes the Base64 of the raw digest, not of its hex text.
    const QByteArray sha = QCryptographicHash::hash(QByteArray(kPassword), QCryptographicHash::Sha1).toBase64();
    QFile pw(root + QStringLiteral("/htpasswd"));
    pw.open(QIODevice::WriteOnly);
    pw.write(QByteArray(kUser) + ":{SHA}" + sha + "\n");
    pw.close();
    // The port is picked before Apache binds it: another process may take it in between, and
    // then Apache exits while a look at the port alone would find that other listener. Apache
    // writes its pid file once it has bound its port, so a running Apache with its pid file is
    // ours; one that exited is tried again on another port.
    const QString pidFile = root + QStringLiteral("/httpd.pid");
    QString output;
    for (int attempt = 0; attempt < 5; ++attempt) {
        _port = freePort();
        writeApacheConfiguration(root, user, _port, dataDir());
        // A pid file left by an earlier attempt would make the new process look ready before it
        // has bound its port.
        QFile::remove(pidFile);
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::MergedChannels);
        dieWithParent(*_process);
        // FOREGROUND keeps Apache from detaching, so the QProcess state follows the real server
        // and terminate() reaches it.
        _process->start(program, {QStringLiteral("-f"), root + QStringLiteral("/httpd.conf"), QStringLiteral("-DFOREGROUND")});
        // A program that cannot be launched at all has nothing to do with the port, so this is not
        // retried.
        if (!_process->waitForStarted(5000)) {
            _error = QStringLiteral("apache2 did not start: ") + _process->errorString();
            stopProcess(_process);
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && _process->state() == QProcess::Running) {
            if (QFile::exists(pidFile) && waitForPort(_port, 1000))
                return true;
            _process->waitForFinished(50); // back at once when it exits
        }
        // Output and exit state are taken before stopProcess(), which destroys the process object.
        output = QString::fromUtf8(_process->readAll());
        const bool exited = _process->state() == QProcess::NotRunning;
        stopProcess(_process);
        if (!exited)
            break; // running but never ready: another port would not help
    }
    // All attempts share this log, so only its last 2000 bytes are added to the output of the last
    // attempt.
    QFile log(root + QStringLiteral("/error.log"));
    if (log.open(QIODevice::ReadOnly))
        output += QString::fromUtf8(log.readAll().right(2000));
    _error = QStringLiteral("apache2 did not start: ") + output;
    return false;
}

void ApacheDavServer::stop() { stopProcess(_process); }

QString ApacheDavServer::url() const { return QStringLiteral("http://127.0.0.1:%1/dav").arg(_port); }

QStringList ApacheDavServer::accessLog() const {
    QFile f(_dir.path() + QStringLiteral("/access.log"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The log ends with a newline; skipping empty parts avoids a blank last entry.
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void ApacheDavServer::clearAccessLog() {
    QFile f(_dir.path() + QStringLiteral("/access.log"));
    // Truncates the file in place. Apache keeps it open for appending, so later requests land at
    // its new start; if the file were deleted instead, Apache would go on writing to the removed
    // one.
    f.resize(0);
}

QString S3rverServer::scriptPath() {
    return QStringLiteral(ZORV_TESTSUPPORT_SOURCE_ROOT "/.deps/npm/node_modules/s3rver/bin/s3rver.js");
}

QString S3rverServer::launcherPath() {
    return QStringLiteral(ZORV_TESTSUPPORT_SOURCE_ROOT "/testsupport/sync_servers/s3rver_atomic.js");
}

bool S3rverServer::start() {
    if (!QFileInfo::exists(scriptPath())) {
        _error = QStringLiteral("s3rver is not installed at ") + scriptPath() +
                 QStringLiteral(" (run scripts/setup.sh; testsupport/deps/npm.txt lists it)");
        return false;
    }
    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    dieWithParent(*_process);
    // Through a launcher that makes each write replace its object whole, as S3 does.
    const QString s3rverFolder = QFileInfo(scriptPath()).dir().filePath(QStringLiteral(".."));
    // With port 0 the server binds a free port itself and prints it, so no other process can take
    // the port in between and no retry loop is needed.
    _process->start(QStringLiteral("node"), {launcherPath(), QDir::cleanPath(s3rverFolder), QStringLiteral("-d"), _dir.path(), QStringLiteral("-a"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QStringLiteral("0"),
                                             QStringLiteral("-s"), QStringLiteral("--configure-bucket"),
                                             QString::fromLatin1(kBucket)});
    if (!_process->waitForStarted(5000)) {
        _error = QStringLiteral("node did not start");
        return false;
    }
    static const QRegularExpression listening(QStringLiteral("listening on [0-9.]+:(\\d+)"));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        _process->waitForReadyRead(200);
        // Output is collected across reads because the line with the port may arrive in pieces. It
        // is read before the exit check below, so what a failing server printed reaches the error
        // text.
        out += _process->readAll();
        auto m = listening.match(QString::fromUtf8(out));
        if (m.hasMatch()) {
            _port = m.captured(1).toInt();
            return waitForPort(_port);
        }
        if (_process->state() == QProcess::NotRunning)
            break;
    }
    _error = QStringLiteral("s3rver did not start: ") + QString::fromUtf8(out);
    stopProcess(_process);
    return false;
}

void S3rverServer::stop() { stopProcess(_process); }

// ---- S3 stub ---------------------------------------------------------------

bool StubS3Server::start() {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            // Each connection has its own buffer, kept alive by the readyRead handler that
            // captures it.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // A read may bring part of a request or several at once. The loop handles each
                // complete one and returns when the rest has to wait for more bytes.
                while (true) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    Request r;
                    const QList<QByteArray> first = lines.first().trimmed().split(' ');
                    r.method = first.value(0);
                    r.target = first.value(1);
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        const qsizetype colon = lines[i].indexOf(':');
                        if (colon > 0)
                            r.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
                    }
                    const qsizetype length = r.headers.value("content-length", "0").toLongLong();
                    // The 4 is the blank line that ends the headers: with end at 100 and a 20-byte
                    // body, 124 bytes are needed. Until then the buffer stays untouched and the
                    // headers are parsed again on the next read.
                    if (buffer->size() < end + 4 + length)
                        return;
                    r.body = buffer->mid(end + 4, length);
                    buffer->remove(0, end + 4 + length);
                    r.host = r.headers.value("host");
                    // Recorded before it is answered, so refused requests are in the list too.
                    requests.append(r);
                    handle(socket, r);
                }
            });
        }
    });
    return _server.listen(QHostAddress::LocalHost, 0);
}

// The connection stays open after a reply, so Content-Length is what tells the client where the
// body ends. With head set, the length is sent but the body is not.
static void reply(QTcpSocket *socket, int status, const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers = {},
                  bool head = false) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    for (const auto &h : headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    if (!head)
        out += body;
    socket->write(out);
}

static QByteArray s3Error(const QByteArray &code) {
    return "<?xml version=\"1.0\"?><Error><Code>" + code + "</Code><Message>" + code + " here</Message></Error>";
}

void StubS3Server::handle(QTcpSocket *socket, const Request &r) {
    // Proxy form ("GET http://host/path") or origin form ("GET /path").
    QUrl url = r.target.startsWith("http") ? QUrl::fromEncoded(r.target) : QUrl::fromEncoded("http://" + r.host + r.target);
    const QString host = url.host();
    QString path = url.path(QUrl::FullyDecoded);
    QString bucket;
    QString key;
    // Host "photos.s3.test" with path "/a/b.txt" and a local host with path "/photos/a/b.txt" both
    // give bucket "photos" and key "a/b.txt".
    if (host != u"127.0.0.1" && host != u"localhost") {
        bucket = host.section(u'.', 0, 0); // virtual-hosted
        key = path.mid(1);
    } else {
        bucket = path.mid(1).section(u'/', 0, 0);
        key = path.mid(1).section(u'/', 1);
    }
    const QUrlQuery query(url);
    const QString full = bucket + u'/' + key;
    if (r.method == "PUT") {
        // A key ending in a slash is a folder marker and has its own switch, so a test can refuse
        // folders while files still upload. DELETE and HEAD have no switch.
        if (notImplemented.contains(key.endsWith(u'/') ? QStringLiteral("putFolder") : QStringLiteral("put")))
            return reply(socket, 501, s3Error("NotImplemented"));
        objects.insert(full, r.body);
        return reply(socket, 200, {});
    }
    if (r.method == "DELETE") {
        // Removing an absent key also answers 204, as S3 does.
        objects.remove(full);
        return reply(socket, 204, {});
    }
    if (r.method == "HEAD") {
        if (!objects.contains(full))
            return reply(socket, 404, {}, {}, true);
        // Announces the stored object's size with no body after it, which reply() would do only if
        // handed the data.
        QByteArray out = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(objects[full].size()) + "\r\n\r\n";
        socket->write(out);
        return;
    }
    if (key.isEmpty()) { // listing
        const bool v2 = query.queryItemValue(QStringLiteral("list-type")) == u"2";
        // The two listing versions are refused separately: "list2" switches off requests with
        // list-type=2, "list" the older form, so a fallback from one to the other can be tested.
        if (notImplemented.contains(v2 ? QStringLiteral("list2") : QStringLiteral("list")))
            return reply(socket, 501, s3Error("NotImplemented"));
        const QString prefix = query.queryItemValue(QStringLiteral("prefix"), QUrl::FullyDecoded);
        const QString delimiter = query.queryItemValue(QStringLiteral("delimiter"), QUrl::FullyDecoded);
        // In both versions this is the last entry of the previous page; only the parameter's name
        // differs.
        const QString after = query.queryItemValue(v2 ? QStringLiteral("continuation-token") : QStringLiteral("marker"),
                                                   QUrl::FullyDecoded);
        QStringList entries; // keys and prefixes in key order
        QSet<QString> prefixes;
        for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
            if (!it.key().startsWith(bucket + u'/'))
                continue;
            const QString k = it.key().mid(bucket.size() + 1);
            if (!k.startsWith(prefix))
                continue;
            // The search starts after the prefix, so delimiters inside the prefix do not count.
            // With prefix "a/" and delimiter "/", the keys "a/b/1" and "a/b/2" fold into one entry
            // "a/b/", while "a/c" stays a key.
            const qsizetype d = delimiter.isEmpty() ? -1 : k.indexOf(delimiter, prefix.size());
            const QString entry = d < 0 ? k : k.left(d + 1);
            if (d >= 0) {
                if (prefixes.contains(entry))
                    continue;
                prefixes.insert(entry);
            }
            entries << entry;
        }
        // Paging compares entries with the last one sent, so it relies on this order.
        std::sort(entries.begin(), entries.end());
        QStringList page;
        for (const QString &e : entries) {
            if (!after.isEmpty() && e <= after)
                continue;
            if (page.size() == pageSize)
                break;
            page << e;
        }
        // With pageSize 2 and entries a, b, c, the first page ends at b and is truncated; the next
        // starts after b, ends at c and is not. The empty check comes first because last() needs
        // an element.
        const bool truncated = !page.isEmpty() && page.last() != entries.last();
        QByteArray xml = "<?xml version=\"1.0\"?><ListBucketResult xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\">";
        xml += "<IsTruncated>" + QByteArray(truncated ? "true" : "false") + "</IsTruncated>";
        for (const QString &e : page) {
            if (prefixes.contains(e))
                xml += "<CommonPrefixes><Prefix>" + e.toHtmlEscaped().toUtf8() + "</Prefix></CommonPrefixes>";
            else
                xml += "<Contents><Key>" + e.toHtmlEscaped().toUtf8() + "</Key></Contents>";
        }
        if (truncated && v2)
            xml += "<NextContinuationToken>" + page.last().toHtmlEscaped().toUtf8() + "</NextContinuationToken>";
        xml += "</ListBucketResult>";
        return reply(socket, 200, xml);
    }
    // GET object
    const QByteArray range = r.headers.value("range");
    // Only whole reads are refused; a request with a Range header is still served, so a client can
    // fall back to reading in ranges.
    if (notImplemented.contains(QStringLiteral("get")) && range.isEmpty())
        return reply(socket, 501, s3Error("NotImplemented"));
    if (!objects.contains(full))
        return reply(socket, 404, s3Error("NoSuchKey"));
    const QByteArray data = objects[full];
    if (!range.isEmpty()) {
        // Skips the six characters of "bytes=". Both bounds are inclusive: "bytes=0-99" gives 0
        // and 99, hence 100 bytes. An end beyond the data yields just what is there.
        const QList<QByteArray> bounds = range.mid(6).split('-');
        const qint64 from = bounds.value(0).toLongLong();
        const qint64 to = bounds.value(1).toLongLong();
        return reply(socket, 206, data.mid(from, to - from + 1));
    }
    reply(socket, 200, data);
}

bool SilentServer::start() {
    QObject::connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            ++_accepted;
            socket->setParent(this); // kept open, read from, never written to
            // Draining the input lets a client finish sending even a large body, so it stalls
            // waiting for the answer and not on a full send buffer.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        }
    });
    return _server.listen(QHostAddress::LocalHost, 0);
}

} // namespace zorv::test
