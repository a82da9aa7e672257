#include "termination_signals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zorv::host {
namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Written by the handler, read on the event loop.
int g_signalPipe[2] = {-1, -1};

extern "C" void terminationSignalHandler(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> quit, QObject *parent)
    : QObject(parent), _quit(std::move(quit)) {
    if (g_signalPipe[0] >= 0 || ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "[TerminationSignals] the signal pipe could not be made\n");
        return;
    }
    _notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, [this] { readSignals(); });
    for (int signal : kTerminationSignals)
        setHandler(signal, terminationSignalHandler);
}

TerminationSignals::~TerminationSignals() {
    if (!_notifier)
        return;
    for (int signal : kTerminationSignals)
        setHandler(signal, SIG_DFL);
    delete _notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void TerminationSignals::readSignals() {
    unsigned char numbers[16];
    const ssize_t n = ::read(g_signalPipe[0], numbers, sizeof numbers);
    for (ssize_t i = 0; i < n; ++i) {
        const int signal = numbers[i];
        if (_quitting) {
            // A second signal while the exit runs: end now, as the signal would have.
            setHandler(signal, SIG_DFL);
            ::raise(signal);
            continue;
        }
        _quitting = true;
        // From here on the system's handling applies: a second signal ends the process even
        // when the exit keeps the event loop from reading this pipe.
        for (int other : kTerminationSignals)
            setHandler(other, SIG_DFL);
        std::fprintf(stderr, "[TerminationSignals] signal %d: quitting\n", signal);
        if (_quit)
            _quit();
    }
}

} // namespace zorv::host
