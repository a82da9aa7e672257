#pragma once
// The app's records of an AI employee's specs, to-do topics and to-do items, read from the maps
// the agent returns, and the short relative times their rows show.
#include "zorvline_shared/json_fwd.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv {

// "not_started", "in_progress", "paused" and "completed" pass; anything else is "not_started".
QString normalizeWorkItemStatus(const QString &status);

// From then to now in whole units: "刚刚" under a minute (and for a time ahead of now), then
// minutes "分钟前", hours "小时前", days "天前" under 7 days, else month "/" day (local).
QString workItemRelativeTime(const QDateTime &then, const QDateTime &now);

struct SpecItemData {
    QString id;
    QString title;
    QString content;
    QString status = QStringLiteral("not_started");
    QString priority = QStringLiteral("medium");
    QString tags;
    std::int64_t sortOrder = 0;
    QDateTime createTime;
    QDateTime updateTime;

    // "id" and "title" are required texts; a time is milliseconds or an ISO-8601 text (the epoch
    // when missing). Throws std::invalid_argument.
    static SpecItemData fromMap(const Json &map);
    SpecItemData copyWith(const QString &status, const QDateTime &updateTime) const;
    // Content that is not empty and not just the title.
    bool hasDetailContent() const { return !content.isEmpty() && content != title; }
};

struct TodoTopicData {
    QString id;
    QString title;
    QString description;
    QString status = QStringLiteral("not_started");
    std::int64_t sortOrder = 0;
    QDateTime createTime;

    // A text key holding another type, or a "sortOrder" that is no integer, fails the read
    // (std::invalid_argument); "createTime" counts only as integer milliseconds, else now.
    static TodoTopicData fromMap(const Json &map);
    static QString normalizeStatus(const QString &status) { return normalizeWorkItemStatus(status); }
    Json toMap() const;
    TodoTopicData copyWith(std::optional<QString> title, std::optional<QString> description, std::optional<QString> status) const;
};

struct TodoItemData {
    QString id;
    QString title;
    QString content;
    QString status = QStringLiteral("not_started"); // as the agent sent it
    QString topicId;
    QDateTime createTime;

    static TodoItemData fromMap(const Json &map);
    TodoItemData withStatus(const QString &newStatus) const;
};

} // namespace zorv
