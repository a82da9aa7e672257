#pragma once
// A child sent SIGKILL is reaped once its end is seen. Its process object is held by the
// application until then, and the application's teardown reaps one whose end it has not
// seen yet, so that neither outlives the program. (Defined in command_session_pool.cpp.)
class QProcess;

namespace zorv::pilot {

void reapKilledProcess(QProcess *process);

} // namespace zorv::pilot
