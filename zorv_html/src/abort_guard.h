#pragma once

namespace zorv::html {

// Keeps the HTML parser's failed assertions from ending the program. The system's parser
// library is built with its assertions on, and some malformed pages make it call abort(): a
// hostile clipboard would take the whole application down with it.
//
// A SIGABRT handler, installed on first use, sends an abort() raised by a thread inside run()
// back to run() on that thread (sigsetjmp/siglongjmp); every other SIGABRT (raised outside
// run(), by another thread, sent from another process, or inside the allocator where it means a
// corrupt heap) goes on to the handler that was installed before, or ends the process as the
// default action does. glibc's abort() releases its lock and resets its stage before it raises
// the signal, so leaving its frame this way keeps later aborts working.
class AbortGuard {
public:
    // Runs `work(context)` on this thread and answers true, or false when an abort() on this
    // thread cut it short. `work` must own nothing that needs a destructor or a lock: its frames
    // are left without unwinding, and what it allocated must be reachable from `context`.
    static bool run(void (*work)(void*), void* context);

    // While one lives on this thread, an abort() is not contained: put one around calls into
    // the allocator, which aborts only when the heap is corrupt.
    class Suspend {
    public:
        Suspend();
        ~Suspend();
        Suspend(const Suspend&) = delete;
        Suspend& operator=(const Suspend&) = delete;
    };
};

}  // namespace zorv::html
