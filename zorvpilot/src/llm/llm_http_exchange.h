#pragma once
// One HTTP request of the LLM clients and the reading of its reply as it arrives.
// The coroutine that reads waits on `changed()`; the reply's signals resume it. Network
// failures, the time-out and the cancel token end the exchange with an `LlmError`.
#include "llm/llm_request_log.h"
#include "zorvpilot/llm/llm_cancel_token.h"
#include "zorvpilot/llm/llm_error.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zorv::pilot {

// A client's network manager. One still alive as the application ends (its client kept for the
// whole run, or by a request left waiting) is deleted, its thread stopped, as the application's
// destructor starts.
QNetworkAccessManager *newLlmNetwork();
// Lets go of a client's network manager. While the application runs it goes from the event
// loop (the last owner may be a stream that ends inside one of the manager's own signals);
// once no loop will run again it goes at once, so its HTTP thread ends before the program.
// One the application's end has deleted already is left alone.
void releaseLlmNetwork(QNetworkAccessManager *network);

struct LlmHttpRequest {
    QUrl url;
    QByteArray method = "POST";
    LlmHeaderList headers;
    QByteArray body;
};

class LlmHttpExchange {
public:
    // Sends the request at once (unless the token is already cancelled: then the exchange
    // has failed with a cancelled error and nothing is sent).
    LlmHttpExchange(QNetworkAccessManager &network, const LlmHttpRequest &request, std::chrono::milliseconds timeout,
                    const LlmCancelToken &cancel, const LlmRequestLog &log);
    // Aborts a reply that has not ended, which closes its connection.
    ~LlmHttpExchange();
    LlmHttpExchange(const LlmHttpExchange &) = delete;
    LlmHttpExchange &operator=(const LlmHttpExchange &) = delete;

    class Awaiter {
    public:
        explicit Awaiter(LlmHttpExchange &exchange) : _exchange(exchange) {}
        bool await_ready() const noexcept { return _exchange.hasNews(); }
        void await_suspend(std::coroutine_handle<> waiting) noexcept { _exchange._waiting = waiting; }
        void await_resume() const noexcept {}

    private:
        LlmHttpExchange &_exchange;
    };
    // Resumes when body bytes are waiting, the reply has ended, or the exchange failed.
    // Keep it in a named local before awaiting it.
    Awaiter changed() { return Awaiter(*this); }

    // The body bytes that came since the last call.
    QByteArray takeBody();
    // The reply has ended and every body byte was taken, or the exchange failed.
    bool atEnd() const;
    // A failure of the request itself (not an HTTP error status).
    const std::optional<LlmError> &failure() const { return _failure; }
    // 0 until the response headers came.
    int statusCode() const { return _status; }
    QByteArray contentType() const { return _contentType; }
    QString url() const { return _url; }
    // The reply has said all it will say (its end marker came): once the exchange goes, the
    // last bytes of the body are read in the background instead of aborting the reply, so
    // that its connection can carry the next request.
    void keepConnectionOnRelease() { _keepConnection = true; }
    const LlmRequestLog &log() const { return _log; }

private:
    enum class Stage { Connecting, Sending, Receiving };
    bool hasNews() const;
    void wake();
    void fail(LlmError::HttpFailure failure, const QString &message, const QString &inner = {});
    void onFinished();
    void onMetaData();
    void progress(Stage reached);
    void onTimeout();

    QPointer<QNetworkReply> _reply; // null once its manager is deleted at the application's end
    QTimer _timer; // context of every connection: gone with the exchange
    std::chrono::milliseconds _timeout;
    Stage _stage = Stage::Connecting;
    QElapsedTimer _elapsed;
    LlmRequestLog _log;
    QString _url;
    bool _finished = false;
    bool _keepConnection = false;
    int _status = 0;
    QByteArray _contentType;
    std::optional<LlmError> _failure;
    QStringList _sslErrors;
    Subscription _cancelSubscription;
    std::coroutine_handle<> _waiting;
};

} // namespace zorv::pilot
