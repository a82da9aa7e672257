#pragma once
// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C) end the program through its own exit,
// so that nothing typed is lost. The handler only writes the signal's number to a pipe; a
// socket notifier reads it on the event loop and calls the quit callback once. A second
// signal after that ends the process at once.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace zorv::host {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; `quit` runs on the event loop at the first signal.
    explicit TerminationSignals(std::function<void()> quit, QObject *parent = nullptr);
    ~TerminationSignals() override; // puts the default handling back
    bool isInstalled() const { return _notifier != nullptr; }

private:
    void readSignals();

    std::function<void()> _quit;
    QSocketNotifier *_notifier = nullptr;
    bool _quitting = false;
};

} // namespace zorv::host
