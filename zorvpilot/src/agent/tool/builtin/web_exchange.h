#pragma once
// One HTTP/1.1 request to an address chosen by the caller (the host name only names
// the server: Host header, TLS server name and certificate check), with a time-out per
// phase and a cap on the body. Redirects are the caller's business.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace zorv::pilot::web {

struct Request {
    QByteArray method = "GET";
    QUrl url;
    QHostAddress address;
    QList<QPair<QByteArray, QByteArray>> headers; // in order; the caller's names
    QByteArray body;
    std::chrono::milliseconds timeout{15000};
    qint64 maxBodyBytes = 10 * 1024 * 1024;
};

struct Reply {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;
    bool bodyCut = false;

    QByteArray header(const QByteArray &lowerName) const;
};

class Failure : public std::runtime_error {
public:
    enum Kind { connectTimeout, sendTimeout, receiveTimeout, connection, other };
    Failure(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), kind(kind), text(message) {}
    Kind kind;
    QString text;
};

// Throws Failure.
QCoro::Task<Reply> exchange(Request request);

// The addresses of a host: an address literal as it is, a name through the system's resolver.
QCoro::Task<QList<QHostAddress>> systemResolve(QString host);

} // namespace zorv::pilot::web
