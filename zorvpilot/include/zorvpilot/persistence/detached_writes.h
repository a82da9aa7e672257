#pragma once
// Agent database writes started without waiting for them (a message's write-through, the
// session summary and watermark writes that follow a message): counted, so that the program's
// end drives them to their end before the databases close, and whoever must know that the
// store has everything can wait until none runs.
#include <QCoro/QCoroTask>

namespace zorv::pilot {

// Starts the write without waiting for it; an escaped failure goes to the uncaught-error handler.
void startDetachedWrite(QCoro::Task<> write);
// Writes started by startDetachedWrite that have not ended.
int detachedWritesRunning();

} // namespace zorv::pilot
