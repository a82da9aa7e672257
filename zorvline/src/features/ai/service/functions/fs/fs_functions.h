#pragma once
// The assistant's file-system and shell functions. Each acts on the canonical path that
// the permission check saw: when the path resolves otherwise once the call may run (a
// link swapped while the user decided), it fails. Walks never follow directory links,
// reads are bounded and a command runs in its own process group.
#include "features/ai/service/functions/chat_functions.h"

namespace zorv {

class FsFunctions {
public:
    static constexpr qint64 kMaxReadBytes = 2 * 1024 * 1024;
    static constexpr qint64 kMaxGrepFileBytes = 10 * 1024 * 1024;
    static constexpr qint64 kMaxStreamBytes = 1024 * 1024;
    static constexpr int kMaxListedEntries = 1000;

    static QList<FunctionDefinition> definitions();
    static QCoro::Task<FunctionResult> execute(QString functionName, Json arguments,
                                               std::optional<QString> projectUuid, std::optional<QString> sessionId);
    // `checkedPath` is the canonical path the permission check saw (none for bash).
    static QCoro::Task<FunctionResult> _executeInternal(QString functionName, Json arguments,
                                                        std::optional<QString> checkedPath = std::nullopt);

    static QString _resolvePath(const QString &path);
    static QString _normalizePath(const QString &path);
    // Case-insensitive, unanchored, against the last path component; throws for a
    // pattern that forms no valid expression.
    static bool _matchesPattern(const QString &filePath, const std::optional<QString> &pattern);
};

} // namespace zorv
