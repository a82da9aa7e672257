/*
 * Builds a group type's text by indexing a name table that must follow the enum's order.
 */
#include "features/ai/service/entity/message_group.h"

namespace zorv {

QString messageGroupTypeText(MessageGroupType type) {
    static const char *const names[] = {"user", "assistant", "permission", "confirm", "error", "completedAction", "file"};
    return QStringLiteral("MessageGroupType.") + QLatin1String(names[int(type)]);
}

} // namespace zorv
