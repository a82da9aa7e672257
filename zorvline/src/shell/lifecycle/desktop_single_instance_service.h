#pragma once
// Only one process of the program runs at a time. The first holds a byte lock
// on a lock file and listens on a loopback port; a later one hands an
// activation request to it over a JSON-line protocol and ends.
#include "core/lifecycle/completion.h"
#include "zorvline_shared/broadcast.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace zorv {

enum class DesktopSingleInstanceResult { primary, secondary, unsupported };

// Called with an error and its stack trace.
using ErrorReporter = std::function<void(std::exception_ptr error, const QString &stackTrace)>;

class DesktopSingleInstanceBackend {
public:
    virtual ~DesktopSingleInstanceBackend() = default;
    // True when this process is (or has become) primary.
    virtual QCoro::Task<bool> tryAcquire() = 0;
    // Delivers one activation request to the primary, or throws.
    virtual QCoro::Task<> notifyPrimary() = 0;
    // Accepted requests, delivered synchronously.
    virtual Subscription onActivationRequest(std::function<void()> listener) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class IoDesktopSingleInstanceBackend : public DesktopSingleInstanceBackend {
public:
    struct Options {
        QString lockFilePath; // empty: the per-user default
        int attempts = 30;
        std::chrono::milliseconds retryDelay{100};
        std::chrono::milliseconds timeout{500};
    };
    static inline const QString kLockFileName = QStringLiteral("zorvline_desktop_single_instance.lock");
    // The user's runtime directory when there is one, else the user's cache directory.
    static QString defaultLockFilePath();

    IoDesktopSingleInstanceBackend();
    explicit IoDesktopSingleInstanceBackend(Options options);
    ~IoDesktopSingleInstanceBackend() override;

    QCoro::Task<bool> tryAcquire() override;
    QCoro::Task<> notifyPrimary() override;
    Subscription onActivationRequest(std::function<void()> listener) override;
    QCoro::Task<> dispose() override;

    QString lockFilePath() const { return _options.lockFilePath; }
    std::optional<quint16> port() const;

private:
    QCoro::Task<> handleConnection(QTcpSocket *socket);
    QCoro::Task<> notifyOnce();
    void releaseLock();

    Options _options;
    int _fd = -1;
    std::unique_ptr<QTcpServer> _server;
    std::optional<QString> _token;
    bool _disposed = false;
    std::unique_ptr<Broadcast<bool>> _activations;
};

class DesktopSingleInstanceService {
public:
    static DesktopSingleInstanceService &instance();
    explicit DesktopSingleInstanceService(std::unique_ptr<DesktopSingleInstanceBackend> backend = nullptr,
                                          bool supported = true, ErrorReporter reporter = nullptr);

    // Each call replaces the activation callback.
    QCoro::Task<DesktopSingleInstanceResult> initialize(std::function<QCoro::Task<>()> onActivate);
    QCoro::Task<> dispose();
    std::optional<DesktopSingleInstanceResult> result() const { return _result; }

    static void defaultErrorReporter(std::exception_ptr error, const QString &stackTrace);

private:
    QCoro::Task<DesktopSingleInstanceResult> runInitialize();
    void queueActivation();
    QCoro::Task<> drainActivations();
    void reportError(std::exception_ptr error);

    bool _supported;
    std::unique_ptr<DesktopSingleInstanceBackend> _backend;
    ErrorReporter _reporter;
    std::optional<DesktopSingleInstanceResult> _result;
    Completion _initialisation;
    std::function<QCoro::Task<>()> _onActivate;
    std::optional<Subscription> _activationSubscription;
    bool _draining = false;
    bool _pending = false;
};

} // namespace zorv
