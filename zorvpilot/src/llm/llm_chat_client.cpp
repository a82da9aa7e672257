#include "zorvpilot/llm/llm_chat_client.h"

#include "llm/llm_http_exchange.h"
#include "llm/llm_wire_format.h"
#include "zorvline_shared/outside_json.h"
#include "zorvline_shared/tls_back_end.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>
#include <exception>
#include <stdexcept>

namespace zorv::pilot {

struct LlmChatClient::Impl {
    explicit Impl(LlmClientSettings s)
        : settings(std::move(s)), format(LlmWireFormat::forProvider(settings.provider)),
          network(newLlmNetwork()), log(settings.logRequests, settings.apiKey) {}
    ~Impl() { releaseLlmNetwork(network); }

    LlmClientSettings settings;
    std::unique_ptr<LlmWireFormat> format;
    QNetworkAccessManager *network;
    LlmRequestLog log;
};

namespace {

// The error for an HTTP error status, with the provider's own message from the body.
LlmError llmStatusError(const LlmChatClient::Impl &impl, int status, const QByteArray &body) {
    const QString bodyText = impl.log.scrub(QString::fromUtf8(body));
    const std::optional<Json> parsed = tryParseOutsideJson(body);
    QString message = parsed ? impl.log.scrub(wire::errorMessageOf(*parsed)) : QString();
    if (message.isEmpty())
        message = bodyText.left(300).trimmed();
    if (message.isEmpty())
        message = QStringLiteral("the server answered with status %1").arg(status);
    // Google answers a bad key with 400 and the reason API_KEY_INVALID.
    const bool badKey = status == 401 || status == 403 ||
                        (impl.settings.provider == LlmProvider::Google && bodyText.contains(QStringLiteral("API_KEY_INVALID")));
    if (badKey)
        return LlmError::authentication(status, bodyText, message);
    return LlmError::badResponse(status, bodyText, message);
}

LlmError llmBuildError(const std::exception &e) {
    return LlmError::request(LlmError::HttpFailure::Unknown,
                             QStringLiteral("Request failed: ") + QString::fromUtf8(e.what()));
}

// Resumes the awaiting coroutine from the event loop, on a fresh stack. A dropped
// context drops the resumption with it.
class LlmEventLoopTurn {
public:
    explicit LlmEventLoopTurn(QObject &context) : _context(context) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        QMetaObject::invokeMethod(&_context, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    QObject &_context;
};

// The request written on the global pool: the body of a long conversation takes longer
// than a frame to write. The awaiter lives in the awaiting frame, so a stream dropped
// while the body is written is not resumed; the writing ends on its own.
class LlmWrittenRequest {
public:
    LlmWrittenRequest(std::shared_ptr<LlmChatClient::Impl> impl, QList<LlmMessage> messages,
                      std::optional<QList<LlmTool>> tools, bool stream)
        : _future(QtConcurrent::run([impl = std::move(impl), messages = std::move(messages), tools = std::move(tools),
                                     stream] {
              Written out;
              try {
                  out.request = impl->format->request(impl->settings, messages, tools, stream);
              } catch (...) {
                  out.error = std::current_exception();
              }
              return out;
          })) {}
    bool await_ready() const { return _future.isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        QObject::connect(_watcher.get(), &QFutureWatcherBase::finished, [waiting] { waiting.resume(); });
        _watcher->setFuture(_future);
    }
    // Throws what the writing threw.
    LlmHttpRequest await_resume() {
        Written out = _future.result();
        if (out.error)
            std::rethrow_exception(out.error);
        return std::move(out.request);
    }

private:
    struct Written {
        LlmHttpRequest request;
        std::exception_ptr error;
    };
    QFuture<Written> _future;
    // Shared by the copies the awaiting coroutine makes, all of them in its frame.
    std::shared_ptr<QFutureWatcher<Written>> _watcher = std::make_shared<QFutureWatcher<Written>>();
};

// Events handed over in a row without a return to the event loop. Each hand-over between
// the stream and its reader is a coroutine transfer that unoptimised builds make as a nested
// call, so a burst of thousands of events (a large reply read at once) would exhaust the
// stack; after this many, the stream takes one turn of the event loop.
constexpr int kLlmEventsPerTurn = 32;

QCoro::AsyncGenerator<LlmStreamEvent> llmStreamReply(std::shared_ptr<LlmChatClient::Impl> impl,
                                                     QList<LlmMessage> messages,
                                                     std::optional<QList<LlmTool>> tools, LlmCancelToken cancel) {
    std::optional<LlmError> early;
    LlmHttpRequest request;
    try {
        LlmWrittenRequest written(impl, messages, tools, /*stream=*/true);
        request = co_await written;
    } catch (const LlmError &e) {
        early = e;
    } catch (const std::exception &e) {
        early = llmBuildError(e);
    }
    if (early) {
        LlmStreamEvent failed = LlmStreamEvent::failure(*early);
        co_yield failed;
        co_return;
    }

    // An HTTPS request loads the TLS back end: the first time, on the pool.
    co_await loadTlsBackEndAsideFor(request.url);
    LlmHttpExchange exchange(*impl->network, request, impl->settings.timeout, cancel, impl->log);
    const std::unique_ptr<LlmStreamDecoder> decoder = impl->format->streamDecoder();
    std::vector<LlmStreamEvent> events;
    QByteArray errorBody;
    QObject turns;
    int inARow = 0;
    for (;;) {
        auto changed = exchange.changed();
        if (!changed.await_ready())
            inARow = 0; // the wait below starts from the event loop again
        co_await changed;
        const QByteArray bytes = exchange.takeBody();
        std::optional<LlmError> failure;
        if (exchange.statusCode() >= 400) {
            // An error status: its body is read whole, then it becomes the error.
            errorBody += bytes;
            if (!exchange.atEnd())
                continue;
            failure = exchange.failure() ? *exchange.failure() : llmStatusError(*impl, exchange.statusCode(), errorBody);
        } else {
            try {
                decoder->feed(QByteArrayView(bytes), events);
                if (exchange.failure())
                    failure = *exchange.failure();
                else if (exchange.atEnd())
                    decoder->finish(events);
            } catch (const LlmError &e) {
                failure = e;
            }
            // Before the completion goes out: its reader may drop the stream at once.
            if (decoder->isComplete())
                exchange.keepConnectionOnRelease();
        }
        for (auto &event : events) {
            if (++inARow > kLlmEventsPerTurn) {
                inARow = 1;
                LlmEventLoopTurn turn(turns);
                co_await turn;
            }
            co_yield event;
        }
        events.clear();
        if (failure) {
            LlmStreamEvent failed = LlmStreamEvent::failure(impl->log.scrub(*failure));
            co_yield failed;
            co_return;
        }
        if (decoder->isComplete() || exchange.atEnd())
            co_return;
    }
}

QCoro::Task<LlmChatResponse> llmWholeReply(std::shared_ptr<LlmChatClient::Impl> impl, QList<LlmMessage> messages,
                                           std::optional<QList<LlmTool>> tools, LlmCancelToken cancel) {
    LlmHttpRequest request;
    try {
        LlmWrittenRequest written(impl, messages, tools, /*stream=*/false);
        request = co_await written;
    } catch (const LlmError &) {
        throw;
    } catch (const std::exception &e) {
        throw llmBuildError(e);
    }
    co_await loadTlsBackEndAsideFor(request.url);
    LlmHttpExchange exchange(*impl->network, request, impl->settings.timeout, cancel, impl->log);
    QByteArray body;
    while (!exchange.atEnd()) {
        auto changed = exchange.changed();
        co_await changed;
        body += exchange.takeBody();
    }
    if (exchange.failure())
        throw LlmError(*exchange.failure());
    if (exchange.statusCode() >= 400)
        throw llmStatusError(*impl, exchange.statusCode(), body);
    const std::optional<Json> parsed = tryParseOutsideJson(body);
    if (!parsed) {
        // The key goes before the cut, so that no piece of it is left at the cut.
        const QString bodyText = impl->log.scrub(QString::fromUtf8(body));
        throw LlmError::provider(QStringLiteral("the reply is not JSON: ") + bodyText.left(200), bodyText);
    }
    try {
        co_return impl->format->parseResponse(*parsed);
    } catch (const LlmError &e) {
        throw impl->log.scrub(e);
    }
}

} // namespace

// ---- builder -----------------------------------------------------------------------------

LlmClientBuilder &LlmClientBuilder::provider(LlmProvider value) {
    _settings.provider = value;
    return *this;
}
LlmClientBuilder &LlmClientBuilder::model(QString value) {
    _settings.model = std::move(value);
    return *this;
}
LlmClientBuilder &LlmClientBuilder::apiKey(QString value) {
    _settings.apiKey = std::move(value);
    return *this;
}
LlmClientBuilder &LlmClientBuilder::baseUrl(QString value) {
    _settings.baseUrl = std::move(value);
    return *this;
}
LlmClientBuilder &LlmClientBuilder::temperature(double value) {
    _settings.temperature = value;
    return *this;
}
LlmClientBuilder &LlmClientBuilder::maxTokens(int value) {
    _settings.maxTokens = value;
    return *this;
}
LlmClientBuilder &LlmClientBuilder::reasoning(bool on) {
    _settings.reasoning = on;
    return *this;
}
LlmClientBuilder &LlmClientBuilder::reasoningEffort(QString value) {
    _settings.reasoningEffort = std::move(value);
    return *this;
}
LlmClientBuilder &LlmClientBuilder::topP(double value) {
    _settings.topP = value;
    return *this;
}
LlmClientBuilder &LlmClientBuilder::stop(QStringList sequences) {
    _settings.stop = std::move(sequences);
    return *this;
}
LlmClientBuilder &LlmClientBuilder::logRequests(bool on) {
    _settings.logRequests = on;
    return *this;
}
LlmClientBuilder &LlmClientBuilder::timeout(std::chrono::milliseconds value) {
    _settings.timeout = value;
    return *this;
}

std::unique_ptr<LlmChatClient> LlmClientBuilder::build() const {
    LlmClientSettings settings = _settings;
    if (settings.baseUrl.trimmed().isEmpty())
        settings.baseUrl = LlmChatClient::defaultBaseUrl(settings.provider);
    settings.baseUrl = settings.baseUrl.trimmed();
    const QUrl url(settings.baseUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        throw std::invalid_argument("the base URL is not an http or https URL: " + settings.baseUrl.toStdString());
    if (settings.timeout.count() <= 0)
        throw std::invalid_argument("the request time-out must be positive");
    return std::make_unique<LlmChatClient>(std::move(settings));
}

// ---- client ------------------------------------------------------------------------------

LlmChatClient::LlmChatClient(LlmClientSettings settings) : _impl(std::make_shared<Impl>(std::move(settings))) {}

LlmChatClient::~LlmChatClient() = default;

const LlmClientSettings &LlmChatClient::settings() const { return _impl->settings; }

QString LlmChatClient::defaultBaseUrl(LlmProvider provider) {
    switch (provider) {
    case LlmProvider::OpenAi: return QStringLiteral("https://api.openai.com/v1");
    case LlmProvider::Anthropic: return QStringLiteral("https://api.anthropic.com/v1");
    case LlmProvider::Google: return QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
    case LlmProvider::Ollama: return QStringLiteral("http://127.0.0.1:11434");
    case LlmProvider::DeepSeek: return QStringLiteral("https://api.deepseek.com");
    }
    return {};
}

QCoro::AsyncGenerator<LlmStreamEvent> LlmChatClient::chatStream(QList<LlmMessage> messages,
                                                                std::optional<QList<LlmTool>> tools,
                                                                LlmCancelToken cancel) {
    return llmStreamReply(_impl, std::move(messages), std::move(tools), std::move(cancel));
}

QCoro::Task<LlmChatResponse> LlmChatClient::chat(QList<LlmMessage> messages, std::optional<QList<LlmTool>> tools,
                                                 LlmCancelToken cancel) {
    return llmWholeReply(_impl, std::move(messages), std::move(tools), std::move(cancel));
}

} // namespace zorv::pilot
