/*
 * Reads retry progress from loosely typed JSON, records it on chat messages and words it for
 * display. Event data becomes an AgentRetryProgress, applyStatus writes that into the message's
 * metadata and counters, and progressForMessage later returns either the live progress or the
 * stored one. The text functions build the status line and the error details from that result,
 * with the message's own fields as a fallback. The small readers take a null pointer for a missing
 * member and report unusable values as absent, false or empty.
 */
#include "features/ai/service/employee/chat_retry_state.h"

#include <cmath>

namespace zorv::chat_retry {

namespace {

// The pointer leads into the map and is valid only while the map lives unchanged. A member holding
// JSON null is still returned; only a missing key or a map that is no object gives nullptr.
const Json *retryMember(const Json &map, const char *key) {
    if (!map.is_object() || !map.contains(key))
        return nullptr;
    return &map.at(key);
}

// Values other than strings appear as their JSON text, for example 42 as "42".
QString retryValueText(const Json &v) {
    if (v.is_string())
        return v.get<QString>();
    return QString::fromStdString(v.dump());
}

} // namespace

// An empty string counts as absent, so callers need not tell the two apart.
std::optional<QString> readText(const Json *v) {
    if (!v || !v->is_string() || v->get_ref<const std::string &>().empty())
        return std::nullopt;
    return v->get<QString>();
}

std::optional<std::int64_t> readInt(const Json *v) {
    if (!v)
        return std::nullopt;
    // Integers are taken before the general number case, since a detour through double would lose
    // digits above 2^53.
    if (v->is_number_integer())
        return v->get<std::int64_t>();
    if (v->is_number()) {
        const double d = v->get<double>();
        if (!std::isfinite(d))
            return std::nullopt;
        // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
        return std::int64_t(std::trunc(d));
    }
    if (v->is_string()) {
        bool ok = false;
        // The whole trimmed text has to be an integer: " 15 " gives 15, "1.5" gives nothing.
        const qlonglong n = v->get<QString>().trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// Among strings only the exact "true" and "1" are true; "TRUE" is false, like a missing value.
bool readBool(const Json *v) {
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    if (v->is_number())
        return v->get<double>() != 0;
    if (v->is_string()) {
        const QString s = v->get<QString>();
        return s == u"true" || s == u"1";
    }
    return false;
}

std::optional<Moment> readTime(const Json *v) {
    if (!v || !v->is_string() || v->get_ref<const std::string &>().empty())
        return std::nullopt;
    return Moment::tryParse(v->get<QString>());
}

// A single string is accepted as a list of one. Null and empty entries are dropped and other
// values become text, so ["a", null, "", 5] gives "a" and "5".
QStringList readStringList(const Json *v) {
    QStringList out;
    if (!v)
        return out;
    if (v->is_array()) {
        for (const Json &e : *v) {
            if (e.is_null())
                continue;
            const QString text = retryValueText(e);
            if (!text.isEmpty())
                out << text;
        }
    } else if (v->is_string() && !v->get_ref<const std::string &>().empty()) {
        out << v->get<QString>();
    }
    return out;
}

std::optional<AgentRetryProgress> progressFromValue(const Json &value) {
    if (!value.is_object())
        return std::nullopt;
    // The errors member is brought into list form before fromMap reads it, on a copy because the
    // input is const. "errors": "timeout" becomes ["timeout"], and a value that yields no text and
    // is no array is removed.
    Json copy = value;
    const QStringList errors = readStringList(retryMember(value, "errors"));
    if (!errors.isEmpty())
        copy["errors"] = errors;
    else if (copy.contains("errors") && !copy["errors"].is_array())
        copy.erase("errors");
    try {
        return AgentRetryProgress::fromMap(copy);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<AgentRetryProgress> progressFromEventData(const Json &data) {
    // A nested progress object is preferred; if it cannot be read, the flat fields of the event
    // are used instead.
    if (const Json *nested = retryMember(data, "retryProgress"); nested && nested->is_object())
        if (auto p = progressFromValue(*nested))
            return p;
    AgentRetryProgress p;
    p.errors = readStringList(retryMember(data, "errors"));
    p.error = readText(retryMember(data, "error"));
    // The single error and the list complete each other: a missing error is the last of the list,
    // and further down an empty list receives the error.
    if (!p.error && !p.errors.isEmpty())
        p.error = p.errors.last();
    const auto attempt = readInt(retryMember(data, "attempt"));
    const auto maxRetries = readInt(retryMember(data, "maxRetries"));
    p.delayMs = readInt(retryMember(data, "delayMs"));
    p.contextOverflow = readBool(retryMember(data, "contextOverflow"));
    p.contextCompressed = readBool(retryMember(data, "contextCompressed"));
    // None of these fields was usable, so the event carries no progress. A nextRetryAt alone does
    // not count.
    if (!attempt && !maxRetries && !p.error && p.errors.isEmpty() && !p.delayMs && !p.contextOverflow &&
        !p.contextCompressed)
        return std::nullopt;
    // A missing count becomes 0, which formatStatusText leaves out of its text.
    p.attempt = int(attempt.value_or(0));
    p.maxRetries = int(maxRetries.value_or(0));
    if (p.errors.isEmpty() && p.error)
        p.errors << *p.error;
    p.nextRetryAt = readTime(retryMember(data, "nextRetryAt"));
    p.updatedAt = Moment::now();
    return p;
}

std::optional<MessageProcessingStatus> processingStatusFromString(const QString &text) {
    using S = MessageProcessingStatus;
    // Some words share a status: "streaming" is processing and "sendFailed" is failed. "none" is a
    // status of its own, while an unknown word gives no value, and the match is case-sensitive.
    static const QHash<QString, S> table{
        {QStringLiteral("queued"), S::queued},       {QStringLiteral("processing"), S::processing},
        {QStringLiteral("streaming"), S::processing}, {QStringLiteral("retrying"), S::retrying},
        {QStringLiteral("completed"), S::completed}, {QStringLiteral("failed"), S::failed},
        {QStringLiteral("sendFailed"), S::failed},   {QStringLiteral("exhausted"), S::exhausted},
        {QStringLiteral("interrupted"), S::interrupted}, {QStringLiteral("revoked"), S::revoked},
        {QStringLiteral("none"), S::none},
    };
    const auto it = table.constFind(text);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

// The explicit error goes before the list, whose last entry is taken as the latest.
std::optional<QString> lastRetryError(const AgentRetryProgress &progress) {
    if (progress.error && !progress.error->isEmpty())
        return progress.error;
    if (!progress.errors.isEmpty())
        return progress.errors.last();
    return std::nullopt;
}

QStringList retryErrorsFromMetadata(const std::optional<Json> &metadata) {
    if (!metadata || !metadata->is_object())
        return {};
    // Readable progress decides even when its error list is empty; the top-level list serves only
    // when the progress is missing or cannot be read.
    if (const Json *p = retryMember(*metadata, "retryProgress"))
        if (auto progress = progressFromValue(*p))
            return progress->errors;
    return readStringList(retryMember(*metadata, "errors"));
}

// Works on a copy and keeps unrelated keys; metadata that is no object is replaced by a new one.
// The progress entry is overwritten, but an empty error list or a false flag leaves the earlier
// top-level value standing.
Json withRetryMetadata(const std::optional<Json> &metadata, const AgentRetryProgress &progress) {
    Json meta = metadata && metadata->is_object() ? *metadata : Json::object();
    meta["retryProgress"] = progress.toMap();
    if (!progress.errors.isEmpty())
        meta["errors"] = progress.errors;
    if (progress.contextOverflow)
        meta["contextOverflow"] = true;
    if (progress.contextCompressed)
        meta["contextCompressed"] = true;
    return meta;
}

void applyStatus(ChatMessage &message, MessageProcessingStatus status, const std::optional<QString> &error,
                 const std::optional<AgentRetryProgress> &progress) {
    message.processingStatus = status;
    // Without a new error the previous one stays on the message.
    if (error)
        message.processingError = error;
    if (!progress)
        return;
    message.metadata = withRetryMetadata(message.metadata, *progress);
    message.retryCount = progress->attempt;
    // A limit of 0 means that the progress named none, so the known limit is kept.
    if (progress->maxRetries > 0)
        message.maxRetryCount = progress->maxRetries;
}

std::optional<AgentRetryProgress> progressForMessage(const std::optional<AgentRetryProgress> &live,
                                                     const std::optional<QString> &liveMessageId,
                                                     const ChatMessage &message) {
    // Live progress with an id belongs to that message alone. Without an id it is given to a
    // message that is itself retrying; otherwise the metadata is asked.
    if (live && ((liveMessageId && *liveMessageId == message.id) ||
                 (!liveMessageId && message.processingStatus == MessageProcessingStatus::retrying)))
        return live;
    if (message.metadata && message.metadata->is_object())
        if (const Json *p = retryMember(*message.metadata, "retryProgress"))
            return progressFromValue(*p);
    return std::nullopt;
}

QString formatStatusText(const std::optional<AgentRetryProgress> &progress, const ChatMessage *message) {
    // When progress is given, its numbers are used even if they are 0; the message is a fallback
    // for missing progress and may be null.
    const int attempt = progress ? progress->attempt : message ? message->retryCount : 0;
    const int max = progress ? progress->maxRetries : message ? message->maxRetryCount : 0;
    // The count needs both numbers: attempt 2 of 5 gives "2/5", attempt 2 without a limit gives
    // nothing.
    const QString count = attempt >= 1 && max >= 1 ? QString::number(attempt) + u'/' + QString::number(max) : QString();
    QString prefix = QStringLiteral("正在重试");
    // Compression is tested first because both flags can be set, and the finished step is then the
    // one shown.
    if (progress && progress->contextCompressed)
        prefix = QStringLiteral("上下文已压缩，正在重试");
    else if (progress && progress->contextOverflow)
        prefix = QStringLiteral("上下文过长，压缩后正在重试");
    return prefix + count + QStringLiteral("...");
}

std::optional<QString> statusErrorText(const std::optional<AgentRetryProgress> &progress, const ChatMessage &message) {
    // The message's own error wins even when it is an empty string, which is why detailText tests
    // for that before it adds the error to its notes.
    if (message.processingError)
        return message.processingError;
    if (progress)
        return lastRetryError(*progress);
    return std::nullopt;
}

std::optional<QString> detailText(const std::optional<AgentRetryProgress> &progress, const ChatMessage &message) {
    // Progress supplies the errors even when it has none; the metadata is read only without
    // progress.
    const QStringList errors = progress ? progress->errors : retryErrorsFromMetadata(message.metadata);
    const std::optional<QString> error = statusErrorText(progress, message);
    QStringList notes;
    if (progress && progress->contextOverflow)
        notes << QStringLiteral("检测到上下文过长");
    if (progress && progress->contextCompressed)
        notes << QStringLiteral("已触发上下文压缩");
    if (errors.isEmpty()) {
        // With neither errors nor notes the plain status error is the whole detail, and it may be
        // absent.
        if (notes.isEmpty())
            return error;
        if (error && !error->isEmpty())
            notes << QStringLiteral("最后一次错误: ") + *error;
        return notes.join(u'\n');
    }
    // Notes come first, one to a line, then the heading and the errors numbered from 1: "a" and
    // "b" follow as "1. a" and "2. b".
    QString text = notes.isEmpty() ? QString() : notes.join(u'\n') + u'\n';
    text += QStringLiteral("重试错误:");
    for (qsizetype i = 0; i < errors.size(); ++i)
        text += u'\n' + QString::number(i + 1) + QStringLiteral(". ") + errors.at(i);
    return text;
}

} // namespace zorv::chat_retry
