/*
 * Hands out the selector built by an installed maker, or the base class itself when there is no
 * maker or it returns null, so callers get an object either way. The base methods only log their
 * own name through one helper, and the refresh() coroutines finish without suspending.
 */
#include "features/ai/service/chat/chat_selectors.h"
#include "zorvline_shared/log_util.h"

namespace zorv {

namespace {
void selectorSlot(const char *what) {
    LogUtil::print(QStringLiteral("[ChatSelectors] 选择器未安装: ") + QString::fromLatin1(what));
}
} // namespace

QCoro::Task<> ChatModelSelector::refresh() {
    selectorSlot("model.refresh");
    co_return;
}
void ChatModelSelector::refreshAgentProxy() { selectorSlot("model.refreshAgentProxy"); }
void ChatModelSelector::setSimplified(bool) { selectorSlot("model.setSimplified"); }

QCoro::Task<> ChatProjectSelector::refresh() {
    selectorSlot("project.refresh");
    co_return;
}
void ChatProjectSelector::refreshAgentProxy() { selectorSlot("project.refreshAgentProxy"); }
void ChatProjectSelector::setCompact(bool) { selectorSlot("project.setCompact"); }

std::function<std::unique_ptr<ChatModelSelector>(const QString &, bool)> ChatSelectors::makeModelSelector;
std::function<std::unique_ptr<ChatProjectSelector>(const QString &)> ChatSelectors::makeProjectSelector;

std::unique_ptr<ChatModelSelector> ChatSelectors::model(const QString &employeeId, bool simplified) {
    // Calling an empty std::function throws, so the maker is tested first; a null result falls
    // through to the base selector.
    if (makeModelSelector)
        if (auto made = makeModelSelector(employeeId, simplified))
            return made;
    return std::make_unique<ChatModelSelector>();
}

std::unique_ptr<ChatProjectSelector> ChatSelectors::project(const QString &employeeId) {
    if (makeProjectSelector)
        if (auto made = makeProjectSelector(employeeId))
            return made;
    return std::make_unique<ChatProjectSelector>();
}

} // namespace zorv
