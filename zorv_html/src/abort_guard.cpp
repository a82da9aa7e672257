#include "abort_guard.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

#include <unistd.h>

namespace zorv::html {

namespace {

struct ArmedAbortGuard {
    sigjmp_buf jump;
};

// Per thread: the run() that an abort on this thread returns to, and how many Suspend live.
// The handler reads them on the thread that raised the signal; volatile keeps the compiler from
// moving the writes across the calls they guard. The library is loaded with the program, so
// reading them in the handler allocates nothing.
thread_local ArmedAbortGuard* volatile armedAbortGuard = nullptr;
thread_local volatile int abortGuardSuspended = 0;

struct sigaction abortActionBefore;
std::once_flag abortHandlerInstalled;

void passAbortOn(int signal, siginfo_t* info, void* context)
{
    const struct sigaction& before = abortActionBefore;
    if (before.sa_flags & SA_SIGINFO) {
        before.sa_sigaction(signal, info, context);
        return;
    }
    if (before.sa_handler == SIG_IGN)
        return;
    if (before.sa_handler != SIG_DFL) {
        before.sa_handler(signal);
        return;
    }
    // The default action: put it back and raise again. The signal stays blocked while this
    // handler runs, so it arrives, and ends the process, as soon as the handler returns.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGABRT, &defaultAction, nullptr);
    raise(SIGABRT);
}

void onAbortSignal(int signal, siginfo_t* info, void* context)
{
    ArmedAbortGuard* const guard = armedAbortGuard;
    // abort() raises the signal at its own thread (tgkill, SI_TKILL, this process). A SIGABRT
    // from elsewhere can arrive in the middle of anything, so it is never contained.
    const bool raisedHere = info && info->si_code == SI_TKILL && info->si_pid == getpid();
    if (guard && raisedHere && abortGuardSuspended == 0) {
        armedAbortGuard = nullptr;
        siglongjmp(guard->jump, 1);
    }
    passAbortOn(signal, info, context);
}

void installAbortHandler()
{
    // The action before is read first, so that the handler never sees it half written.
    sigaction(SIGABRT, nullptr, &abortActionBefore);
    struct sigaction action {};
    action.sa_sigaction = onAbortSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
}

}  // namespace

bool AbortGuard::run(void (*work)(void*), void* context)
{
    std::call_once(abortHandlerInstalled, installAbortHandler);
    ArmedAbortGuard guard;
    ArmedAbortGuard* const outer = armedAbortGuard;
    // The signal mask is saved too: siglongjmp from the handler unblocks SIGABRT again.
    if (sigsetjmp(guard.jump, 1) != 0) {
        armedAbortGuard = outer;
        return false;
    }
    armedAbortGuard = &guard;
    work(context);
    armedAbortGuard = outer;
    return true;
}

AbortGuard::Suspend::Suspend()
{
    abortGuardSuspended = abortGuardSuspended + 1;
}

AbortGuard::Suspend::~Suspend()
{
    abortGuardSuspended = abortGuardSuspended - 1;
}

}  // namespace zorv::html
