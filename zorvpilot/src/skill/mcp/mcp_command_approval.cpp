/*
 * Decides whether the command of a stdio MCP server may be started on this machine.
 * ensureApproved() looks a configuration up by its fingerprint among the approved and the refused,
 * and otherwise asks through _asker; later callers for the same command join the open question.
 * Approvals are written through the save callback, while refusals last in memory until approve()
 * or reset().
 */
#include "zorvpilot/skill/mcp/mcp_command_approval.h"

#include "../../agent/tool/tool_completion.h"
#include "zorvpilot/utils/logger.h"

#include <QCryptographicHash>

namespace zorv::pilot {

struct McpCommandApproval::Question {
    std::vector<ToolCompletion<bool>> waiters;
};

McpCommandApproval &McpCommandApproval::instance() {
    static McpCommandApproval approval;
    return approval;
}

// Covers command, arguments and environment, so a changed environment value needs a new answer
// while a changed url or retry setting does not.
QString McpCommandApproval::fingerprint(const McpServerConfig &config) {
    QCryptographicHash digest(QCryptographicHash::Sha256);
    // Each part with its length in front, so that no two command lines give one input.
    auto add = [&digest](const QString &tag, const QString &text) {
        // The arguments "ab", "c" give arg2:abarg1:c, while "a", "bc" give arg1:aarg2:bc.
        const QByteArray bytes = text.toUtf8();
        digest.addData(tag.toUtf8());
        digest.addData(QByteArray::number(bytes.size()) + ':');
        digest.addData(bytes);
    };
    add(QStringLiteral("command"), config.command.value_or(QString()));
    for (const QString &arg : config.args.value_or(QStringList()))
        add(QStringLiteral("arg"), arg);
    if (config.env)
        for (const auto &[name, value] : *config.env) {
            add(QStringLiteral("env"), name);
            add(QStringLiteral("value"), value);
        }
    return QString::fromLatin1(digest.result().toHex());
}

QString McpCommandApproval::refusalText(const McpServerConfig &config) {
    return QStringLiteral("MCP 服务器命令未在本机确认: ") + config.command.value_or(QString());
}

void McpCommandApproval::setPersistence(Load load, Save save) {
    _save = std::move(save);
    if (load)
        _approved.unite(load());
}

void McpCommandApproval::persist() const {
    if (_save)
        _save(_approved);
}

void McpCommandApproval::approve(const McpServerConfig &config) {
    const QString key = fingerprint(config);
    _refused.remove(key);
    _approved.insert(key);
    persist();
}

// The command is not entered among the refused, so the next ensureApproved() can ask again.
void McpCommandApproval::revoke(const McpServerConfig &config) {
    if (_approved.remove(fingerprint(config)))
        persist();
}

bool McpCommandApproval::isApproved(const McpServerConfig &config) const {
    return _approved.contains(fingerprint(config));
}

QCoro::Task<> McpCommandApproval::ensureApproved(McpServerConfig config) {
    const QString key = fingerprint(config);
    if (_approved.contains(key))
        co_return;
    // With no asker the command is turned down but not recorded as refused, so it can still be
    // asked about once one is set.
    if (_refused.contains(key) || !_asker)
        throw McpCommandNotApprovedError(refusalText(config).toStdString());
    if (const auto it = _asking.find(key); it != _asking.end()) {
        ToolCompletion<bool> answer;
        it->second->waiters.push_back(answer);
        auto waitForAnswer = answer.wait();
        const bool approved = co_await waitForAnswer;
        if (!approved)
            throw McpCommandNotApprovedError(refusalText(config).toStdString());
        co_return;
    }
    auto question = std::make_shared<Question>();
    _asking[key] = question;
    bool approved = false;
    try {
        // Copied, as reset() can clear _asker during the wait.
        Asker asker = _asker;
        approved = co_await asker(config);
    } catch (...) {
        // An asker that throws counts as a refusal and is remembered as one.
        approved = false;
    }
    // The question is removed and the answer recorded before the waiters are told, so that a new
    // call finds the answer and not a finished question.
    _asking.erase(key);
    if (approved) {
        _approved.insert(key);
        persist();
    } else {
        _refused.insert(key);
        Logger(QStringLiteral("McpClientImpl")).warn(refusalText(config));
    }
    for (ToolCompletion<bool> &waiter : question->waiters)
        waiter.complete(approved);
    if (!approved)
        throw McpCommandNotApprovedError(refusalText(config).toStdString());
}

void McpCommandApproval::reset() {
    _asker = {};
    _save = {};
    _approved.clear();
    _refused.clear();
    _asking.clear();
}

} // namespace zorv::pilot
