/*
 * Gives a test the command line of a scripted child process and reads back what such children
 * logged. The script and the log share one temporary folder, removed with this object, so it must
 * outlive the processes it describes. Nothing is cached: each query reads the log file again and
 * sees what has been written by then.
 */
#include "fake_mcp_server/fake_mcp_server.h"

#include <QFile>

#include <stdexcept>

namespace zorv::test {

FakeMcpStdio::FakeMcpStdio(const Json &script) {
    if (!_dir.isValid())
        throw std::runtime_error("no temporary folder for the fake MCP server");
    QFile file(_dir.filePath(QStringLiteral("script.json")));
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the fake MCP server's script");
    file.write(QByteArray::fromStdString(script.dump()));
}

QString FakeMcpStdio::program() { return QStringLiteral(ZORV_FAKE_MCP_STDIO_PROGRAM); }

QStringList FakeMcpStdio::arguments() const { return {_dir.filePath(QStringLiteral("script.json")), logPath()}; }

QString FakeMcpStdio::logPath() const { return _dir.filePath(QStringLiteral("server.log")); }

// No log file yet, as before the first start, gives an empty list. A line that does not parse,
// such as one still being written, is skipped.
QList<Json> FakeMcpStdio::log() const {
    QList<Json> entries;
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        Json entry = Json::parse(line.toStdString(), nullptr, false);
        if (!entry.is_discarded())
            entries.append(std::move(entry));
    }
    return entries;
}

QList<Json> FakeMcpStdio::requests(const QString &method) const {
    QList<Json> found;
    for (const Json &entry : log())
        if (entry.contains("request") &&
            (method.isEmpty() || entry["request"].value("method", std::string()) == method.toStdString()))
            found.append(entry["request"]);
    return found;
}

// Each process logs one "start" entry, so a server restarted twice counts 3.
int FakeMcpStdio::starts() const {
    int n = 0;
    for (const Json &entry : log())
        n += entry.contains("start") ? 1 : 0;
    return n;
}

} // namespace zorv::test
