#pragma once
#include "zorv_richtext/model_enums.h"
#include "zorv_richtext/position_path.h"
#include "zorvline_shared/moment.h"

#include <QList>
#include <optional>

namespace zorv::richtext {

// Where a comment thread is anchored. Times compare as equal instants of the same zone kind.
struct CommentAnchor {
    QString blockId;
    int blockIndex = 0;
    PositionPath path;
    int startOffset = 0;
    int endOffset = 0;

    CommentAnchor copyWith(std::optional<int> newBlockIndex) const;
    friend bool operator==(const CommentAnchor &, const CommentAnchor &) = default;
};

struct CommentEntry {
    QString id;
    std::optional<QString> authorId;
    QString authorName;
    QString text;
    Moment createdAt;
    std::optional<Moment> updatedAt;

    CommentEntry copyWith() const { return *this; }
    friend bool operator==(const CommentEntry &a, const CommentEntry &b);
};

struct CommentThread {
    QString id;
    CommentAnchor anchor;
    QList<CommentEntry> messages;
    Moment createdAt;
    CommentThreadStatus status = CommentThreadStatus::open;
    std::optional<Moment> updatedAt;
    std::optional<Moment> resolvedAt;

    CommentThread copyWith(std::optional<CommentAnchor> newAnchor, std::optional<QList<CommentEntry>> newMessages) const;
    CommentThread copy() const { return *this; }
    friend bool operator==(const CommentThread &a, const CommentThread &b);
};

size_t qHash(const CommentAnchor &value, size_t seed = 0);
size_t qHash(const CommentEntry &value, size_t seed = 0);
size_t qHash(const CommentThread &value, size_t seed = 0);

} // namespace zorv::richtext
