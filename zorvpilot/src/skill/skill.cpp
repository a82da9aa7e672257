/*
 * Maps skill types to and from their text names, routes a skill's messages to a log function or a
 * Logger, and supplies empty default lifecycle steps for skills.
 */
#include "zorvpilot/skill/skill.h"

#include "zorvpilot/utils/logger.h"

namespace zorv::pilot {

QString toString(SkillType type) {
    switch (type) {
    case SkillType::mcp:
        return QStringLiteral("mcp");
    case SkillType::folder:
        return QStringLiteral("folder");
    case SkillType::config:
        return QStringLiteral("config");
    }
    // Reached only by a value outside the three enumerators, which then reads as "mcp".
    return QStringLiteral("mcp");
}

std::optional<SkillType> skillTypeFromString(const QString &text) {
    if (text == QLatin1String("mcp"))
        return SkillType::mcp;
    if (text == QLatin1String("folder"))
        return SkillType::folder;
    if (text == QLatin1String("config"))
        return SkillType::config;
    return std::nullopt;
}

void SkillContext::write(const QString &level, const QString &message) const {
    if (log) {
        log(level, message);
        return;
    }
    Logger(QStringLiteral("AgentImpl")).debug(u'[' + level + QStringLiteral("] ") + message);
}

// The co_return makes each empty body a coroutine, so callers can await a skill that overrides
// none of these.
QCoro::Task<> Skill::activate() { co_return; }
QCoro::Task<> Skill::deactivate() { co_return; }
QCoro::Task<> Skill::dispose() { co_return; }

} // namespace zorv::pilot
