#pragma once
// Shared by the asset, Markdown and paste tests: an asset manager over a temporary
// space folder, a raw HTTP server on 127.0.0.1 and picture bytes.
#include "editor_test_printers.h"
#include "zorv_editor/file_utils.h"
#include "zorv_editor/zorv_assets_file_manager.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>

#include <map>

namespace zorv::editor::fixtures {

// A manager over a root folder; it records what it was asked to register and
// knows the assets put in `known`.
class TestAssetsManager : public ZorvAssetsFileManager {
public:
    explicit TestAssetsManager(QString root) : _root(std::move(root)) {}
    QCoro::Task<QString> getRootDir() override { co_return QString(_root); } // a copy: co_return moves
    QCoro::Task<std::optional<ZorvAssetsFile>> getFileInfo(QString uuid) override {
        infoRequests.append(uuid);
        const auto it = known.find(uuid);
        if (it == known.end())
            co_return std::nullopt;
        co_return ZorvAssetsFile(it->second);
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString) override { co_return std::nullopt; }
    QCoro::Task<> uploadFile(QString uuid, QString path) override {
        uploads.append({uuid, path});
        co_return;
    }
    QCoro::Task<std::optional<ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }

    // Registers a file as a known asset of the space.
    void addKnown(const QString &uuid, const QString &path) {
        ZorvAssetsFile file;
        file.uuid = uuid;
        file.name = FileUtils::getFileName(path);
        file.path = path;
        file.url = path;
        known[uuid] = file;
    }

    QList<std::pair<QString, QString>> uploads;
    QStringList infoRequests;
    std::map<QString, ZorvAssetsFile> known;

private:
    QString _root;
};

// One HTTP answer per path, served on 127.0.0.1; an answer may stop sending
// after some body bytes and keep the connection open.
class TinyHttpServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        std::map<QByteArray, QByteArray> headers;
        qsizetype stallAfter = -1; // body bytes sent before the server goes quiet
        bool closeAfterStall = false; // then hangs up instead
    };
    TinyHttpServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    _pending[socket] += socket->readAll();
                    if (!_pending[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray target = _pending[socket].split(' ').value(1);
                    _pending.erase(socket); // the pointer may come back for a later connection
                    ++requestCount;
                    const auto it = answers.find(target);
                    const Answer answer = it == answers.end() ? Answer{404, "missing", {}, -1, false} : it->second;
                    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
                    for (const auto &[k, v] : answer.headers)
                        out += k + ": " + v + "\r\n";
                    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
                    if (answer.stallAfter >= 0) {
                        socket->write(out + answer.body.left(answer.stallAfter));
                        if (answer.closeAfterStall)
                            socket->disconnectFromHost();
                        return;
                    }
                    socket->write(out + answer.body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    std::map<QByteArray, Answer> answers;
    int requestCount = 0;

private:
    QTcpServer _server;
    std::map<QTcpSocket *, QByteArray> _pending;
};

inline QByteArray pictureBytes(const char *format, QSize size = QSize(3, 2), QColor color = Qt::red) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// A 1 x 1 GIF (Qt reads GIF but does not write it).
inline QByteArray gifBytes() {
    static const unsigned char gif[] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                        '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1,
                                        0, ';'};
    return QByteArray(reinterpret_cast<const char *>(gif), sizeof gif);
}

inline bool writeFileBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace zorv::editor::fixtures
