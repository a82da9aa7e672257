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
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace zorv::pilot::web {

// Ends the exchanges given it while they run: each fails at once as cancelled. Those
// begun after a stop run as usual.
class ExchangeStop {
public:
    void stopAll();
    // How many stops there were: a caller between two exchanges sees whether one came.
    std::uint64_t stops() const { return _stops; }
    // `end` runs on the next stopAll unless the returned handle went first.
    std::shared_ptr<void> add(std::function<void()> end);

private:
    std::map<std::uint64_t, std::function<void()>> _running;
    std::uint64_t _next = 0;
    std::uint64_t _stops = 0;
};

struct Request {
    QByteArray method = "GET";
    QUrl url;
    QHostAddress address;
    QList<QPair<QByteArray, QByteArray>> headers; // in order; the caller's names
    QByteArray body;
    std::chrono::milliseconds timeout{15000};
    qint64 maxBodyBytes = 10 * 1024 * 1024;
    std::shared_ptr<ExchangeStop> stop; // optional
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
    enum Kind { connectTimeout, sendTimeout, receiveTimeout, connection, cancelled, other };
    Failure(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), kind(kind), text(message) {}
    Kind kind;
    QString text;
};

// Throws Failure.
QCoro::Task<Reply> exchange(Request request);

// The addresses of a host: an address literal as it is, a name through the system's resolver.
QCoro::Task<QList<QHostAddress>> systemResolve(QString host);

} // namespace zorv::pilot::web
