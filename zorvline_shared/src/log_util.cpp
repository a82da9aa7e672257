/*
 * Formats log entries and passes each one to a replaceable sink, or to standard output when none
 * is set. Entries and plain lines both end in writeLine, whose mutex also guards the exchange of
 * the sink, so lines from several threads do not mix.
 */
#include "zorvline_shared/log_util.h"

#include "zorvline_shared/moment.h"

#include <cstdio>
#include <mutex>

namespace zorv {
namespace {
std::mutex g_sinkMutex;
LogUtil::Sink g_sink;

void writeLine(const QString &line) {
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
        // Runs with the mutex held: a sink that logs, prints or sets a sink on the same thread
        // would block on itself.
        g_sink(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Flushed per line, so a line does not wait in the buffer when stdout is a pipe or file.
    std::fflush(stdout);
}
} // namespace

QString LogUtil::levelName(int level) {
    switch (level) {
    case Debug: return QStringLiteral("DEBUG");
    case Info: return QStringLiteral("INFO");
    case Warn: return QStringLiteral("WARN");
    case Error: return QStringLiteral("ERROR");
    default: return QStringLiteral("UNKNOWN");
    }
}

QString LogUtil::formatEntry(const QString &message, int level, const QString &time,
                             const std::optional<ErrorDescription> &error, const std::optional<QString> &stackTrace) {
    QString content = message;
    if (error)
        content += QStringLiteral("\nErrorType: ") + error->typeName + QStringLiteral("\nError: ") + error->text;
    if (stackTrace)
        content += QStringLiteral("\nStackTrace:\n") + *stackTrace;
    // The console adds its own line end, so every entry is followed by an empty line.
    return u'[' + levelName(level) + QStringLiteral("][") + time + QStringLiteral("] ") + content + u'\n';
}

void LogUtil::log(const QString &message, int level, const std::optional<ErrorDescription> &error,
                  const std::optional<QString> &stackTrace) {
    // A negative level drops the entry before any formatting.
    if (level < 0)
        return;
    writeLine(formatEntry(message, level, Moment::now().toIso8601String(), error, stackTrace));
}

void LogUtil::print(const QString &line) { writeLine(line); }

LogUtil::Sink LogUtil::setSink(Sink sink) {
    std::lock_guard lock(g_sinkMutex);
    // After the swap the parameter holds the previous sink, which the caller can put back later;
    // an empty one brings back standard output.
    std::swap(g_sink, sink);
    return sink;
}

} // namespace zorv
