/*
 * Supplies the note media tests with real picture files, readable node states and local
 * replacements for the video preview and the web. A test writes its bytes with writeFile(), hands
 * the resulting path or address to the code it checks and reads the outcome back through
 * stateOf(). The recording provider and the server also note what they were asked, so a test can
 * check the requests as well as the visible result.
 */
#pragma once
// Shared pieces of the note media tests: a real space (from the service fixture), picture
// bytes, a recording video preview provider and a download gate.
#include "../service/service_fixture.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "parts/editor/richtext/zorv_line_media_render_nodes.h"
#include "parts/editor/richtext/zorv_line_media_space_folders.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/widgets/block_render_context.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zorv::test::media {

inline QByteArray pngBytes(int width, int height, QColor color = Qt::red) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates missing parent folders first and gives the path back, so a call can initialise a member
// directly.
inline QString writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    file.close();
    return path;
}

// What a media node shows, or the kind "none" for no node.
inline ZorvLineMediaNodeState stateOf(const richtext::BlockRenderNode *node) {
    // A null pointer and a node of another type both fail the cast and end in the fixed state
    // below, which carries Kind::video with "none" in the next member. Waits for Kind::image or
    // Kind::placeholder therefore cannot pass on a lost node.
    if (const auto *media = dynamic_cast<const ZorvLineMediaNode *>(node))
        return media->state();
    return {ZorvLineMediaNodeState::Kind::video, QStringLiteral("none"), {}, {}, {}};
}

// A video view that only says what it plays.
class RecordedVideoNode : public ZorvLineMediaNode {
public:
    explicit RecordedVideoNode(QString source) : _source(std::move(source)) {}
    ZorvLineMediaNodeState state() const override {
        return {ZorvLineMediaNodeState::Kind::video, {}, {}, {}, _source};
    }
    double layout(double width) override {
        // Keeps 16:9, so a width of 320 gives a height of 180.
        box()->setSize(QSizeF(width, width * 9 / 16));
        return width * 9 / 16;
    }
    void paint(QPainter &, const QRectF &) const override {}

private:
    QString _source;
};

struct RecordingVideoProvider : ZorvLineRichTextVideoPreviewProvider {
    // Shared, so a test can put in its own list and counter and still read them once the provider
    // is gone.
    std::shared_ptr<std::vector<ZorvLineRichTextVideoPreviewRequest>> requests =
        std::make_shared<std::vector<ZorvLineRichTextVideoPreviewRequest>>();
    std::shared_ptr<int> disposals = std::make_shared<int>(0);
    std::unique_ptr<richtext::BlockRenderNode> build(const ZorvLineRichTextVideoPreviewRequest &request) override {
        requests->push_back(request);
        return std::make_unique<RecordedVideoNode>(request.source);
    }
    void dispose() override { ++*disposals; }
};

// Answers HTTP/1.0 requests on 127.0.0.1 with what the handler gives for the request line.
class MediaHttpServer {
public:
    using Handler = std::function<QByteArray(const QByteArray &requestLine)>;
    explicit MediaHttpServer(Handler handler) : _handler(std::move(handler)) {
        // Port 0 lets the system pick a free port; url() reads the chosen one back, so it depends
        // on this call.
        _server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                // One buffer per connection, because a request may arrive in several pieces; the
                // answer waits for the blank line that ends the headers.
                auto received = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                    received->append(socket->readAll());
                    if (!received->contains("\r\n\r\n"))
                        return;
                    ++requests;
                    socket->write(_handler(received->left(received->indexOf("\r\n"))));
                    // Closes only after the pending answer has been written out.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // Declares image/png for whatever body it gets, so a test can serve plain text under a
    // picture's type.
    static QByteArray ok(const QByteArray &body) {
        return "HTTP/1.0 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\n\r\n" + body;
    }
    static QByteArray redirect(const QByteArray &location) {
        return "HTTP/1.0 302 Found\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
    }
    QString url(const QString &path) const {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(_server.serverPort()).arg(path);
    }
    int requests = 0;

private:
    QTcpServer _server;
    Handler _handler;
};

} // namespace zorv::test::media
