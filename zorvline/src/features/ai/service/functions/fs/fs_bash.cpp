// The shell function: "bash -c" in a process group of its own, both streams kept up to
// a bound, a time-out that ends the whole group. A call that a rule let through unasked
// runs confined to its folder and the session's temporary folder (CommandSandbox); one the
// user allowed on the card runs as the user.
#include "features/ai/service/functions/fs/fs_functions.h"

#include "features/ai/service/functions/function_support.h"
#include "core/utils/signal_wait.h"
#include "zorvpilot/agent/tool/command_sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace zorv {

namespace {

// The first bytes of a stream, and whether more came.
struct BashStream {
    QByteArray bytes;
    bool truncated = false;
    // Keeps what still fits and drops the rest. With 10 bytes of room a 15-byte chunk adds 10 and
    // sets `truncated`; a chunk of exactly 10 fills the stream without setting it. Reading goes on
    // past the bound, so the command does not block on a full pipe.
    void take(const QByteArray &chunk) {
        const qint64 room = FsFunctions::kMaxStreamBytes - bytes.size();
        if (chunk.size() > room) {
            bytes.append(chunk.left(qsizetype(std::max<qint64>(room, 0))));
            truncated = true;
        } else {
            bytes.append(chunk);
        }
    }
    QString text() const {
        // Output need not be valid UTF-8; invalid bytes become replacement characters and do not
        // fail the call.
        QStringDecoder decoder(QStringDecoder::Utf8);
        return decoder.decode(bytes);
    }
};

// A QObject so that it can be the context of the connections, which end with it, and can be
// released with deleteLater from within its process's own signals.
struct BashRun : QObject {
    QProcess process;
    BashStream out, err;
    bool failedToStart = false;
    QString startError;
};

} // namespace

// Failures of the command are returned through FunctionResult::success with "success" false in the
// data, next to the output where there is some.
QCoro::Task<FunctionResult> fsBash(Json arguments, bool allowedByUser) {
    const QString name = QStringLiteral("bash");
    const std::optional<QString> command = fn::text(arguments, "command");
    const std::optional<QString> workingDir = fn::text(arguments, "workingDir");
    const qint64 timeout = fn::integer(arguments, "timeout").value_or(30);
    if (!command) {
        Json data = Json::object();
        data["success"] = false;
        data["error"] = "command 参数不能为空";
        co_return FunctionResult::success(name, data);
    }
    // Lives until the command's process has ended, also past a time-out.
    QPointer<BashRun> run = new BashRun;
    QProcess &process = run->process;
    process.setProgram(QStringLiteral("bash"));
    process.setArguments({QStringLiteral("-c"), *command});
    if (workingDir)
        process.setWorkingDirectory(*workingDir);
    // Runs in the child before bash starts and makes it the leader of a new group whose id is its
    // pid. Without this, the kill of -pid below would not find the group.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // A command that reads its input gets end of file at once and does not wait until the
    // time-out.
    process.setStandardInputFile(QProcess::nullDevice());
    QString unconfined;
    if (!allowedByUser && !pilot::CommandSandbox::confine(process, {}, &unconfined)) {
        run->deleteLater();
        Json data = Json::object();
        data["command"] = *command;
        data["success"] = false;
        data["error"] = QStringLiteral("命令未执行: ") + unconfined;
        co_return FunctionResult::success(name, data);
    }
    BashRun *raw = run.data();
    // All connections are made before start(), since a failure to start may be signalled from
    // within it.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, raw,
                     [raw] { raw->out.take(raw->process.readAllStandardOutput()); });
    QObject::connect(&process, &QProcess::readyReadStandardError, raw,
                     [raw] { raw->err.take(raw->process.readAllStandardError()); });
    QObject::connect(&process, &QProcess::errorOccurred, raw, [raw](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            raw->failedToStart = true;
            raw->startError = raw->process.errorString();
        }
    });
    // Seconds to milliseconds, held between 0 and one day: 90 gives 90000, and a negative value
    // gives 0.
    const auto limit = std::chrono::milliseconds(std::clamp<qint64>(timeout, 0, 24 * 3600) * 1000);
    auto waiter = std::make_unique<SignalWait>(limit);
    waiter->endOn(&process, &QProcess::finished, true);
    // Connected after the handler that notes a failed start. Slots run in the order of connection,
    // so `failedToStart` is set before this one ends the wait.
    waiter->endOn(&process, &QProcess::errorOccurred, true);
    process.start();
    auto waiting = waiter->wait();
    const bool ended = co_await std::move(waiting);
    if (run && run->failedToStart) {
        Json data = Json::object();
        data["command"] = *command;
        data["success"] = false;
        data["error"] = QStringLiteral("执行命令失败: ") + run->startError;
        run->deleteLater();
        co_return FunctionResult::success(name, data);
    }
    // Stays -1 after a time-out, a crash, or when the run is gone.
    qint64 exitCode = -1;
    BashStream out, err;
    if (run) {
        if (ended && run->process.state() == QProcess::NotRunning) {
            // Takes what is still buffered before the run is released.
            run->out.take(run->process.readAllStandardOutput());
            run->err.take(run->process.readAllStandardError());
            exitCode = run->process.exitStatus() == QProcess::NormalExit ? run->process.exitCode() : -1;
            run->deleteLater();
        } else {
            // The time-out: the whole group is asked to end, and killed 2 s later.
            const qint64 pid = run->process.processId();
            if (pid > 0) {
                ::kill(-pid_t(pid), SIGTERM);
                // Captures only the pid, because the run may be deleted before the 2 seconds are
                // over.
                QTimer::singleShot(2000, QCoreApplication::instance(), [pid] { ::kill(-pid_t(pid), SIGKILL); });
            }
            // The run is not deleted while bash lives: the QProcess destructor would kill it and
            // block until it ended. The output copied below is what had arrived by the time-out.
            QObject::connect(&run->process, &QProcess::finished, run.data(), [raw] { raw->deleteLater(); });
        }
        out = run->out;
        err = run->err;
    }
    Json data = Json::object();
    data["command"] = *command;
    data["exitCode"] = exitCode;
    data["stdout"] = out.text();
    data["stderr"] = err.text();
    if (exitCode != 0)
        data["success"] = false;
    if (out.truncated || err.truncated)
        data["truncated"] = true;
    // The writes the sandbox refused, so that the model can ask the user.
    if (!allowedByUser) {
        // The line break keeps the last line of stderr from joining the first line of stdout.
        const QStringList refused = pilot::CommandSandbox::refusedWrites(
            err.text() + u'\n' + out.text(), workingDir && !workingDir->isEmpty() ? *workingDir : QDir::currentPath(),
            {});
        if (!refused.isEmpty()) {
            QStringList messages;
            Json paths = Json::array();
            for (const QString &path : refused) {
                messages << pilot::CommandSandbox::refusedWriteMessage(path);
                paths.push_back(path);
            }
            // Overrides a zero exit code, as a script may go on after a refused write and still
            // end normally.
            data["success"] = false;
            data["error"] = messages.join(u'\n');
            data["blockedWrites"] = paths;
        }
    }
    co_return FunctionResult::success(name, data);
}

} // namespace zorv
