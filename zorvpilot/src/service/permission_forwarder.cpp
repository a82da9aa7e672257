/*
 * Puts a replaceable handler behind a ToolPermissionManager: the rules are asked first, and
 * requests they raise go to forwardHandler, or are denied when none is set.
 */
#include "zorvpilot/service/permission_forwarder.h"

#include <stdexcept>

namespace zorv::pilot {
namespace {

// Takes the handler by value so the coroutine frame holds its own copy. Replacing forwardHandler
// while a request is pending does not destroy the callable being awaited.
QCoro::Task<PermissionDecision> forwardPermissionRequest(PermissionForwarder::ForwardHandler handler,
                                                         AgentPermissionRequest request) {
    if (!handler)
        co_return PermissionDecision::deny;
    co_return co_await handler(std::move(request));
}

} // namespace

PermissionForwarder::PermissionForwarder(std::unique_ptr<ToolPermissionManager> rules,
                                         std::shared_ptr<const PermissionConfig> config)
    : _rules(std::move(rules)) {
    if (!_rules)
        throw std::invalid_argument("PermissionForwarder needs a permission manager");
    // Without a config the manager keeps the one it was handed over with.
    if (config)
        _rules->configure(std::move(config));
    // The lambda reads forwardHandler at each request, so a handler set later takes effect without
    // registering again. It captures this, so the object must stay at its address for as long as
    // _rules can raise requests.
    _rules->setOnPermissionRequest(
        [this](AgentPermissionRequest request) { return forwardPermissionRequest(forwardHandler, std::move(request)); });
}

void PermissionForwarder::configure(std::shared_ptr<const PermissionConfig> config) {
    _rules->configure(std::move(config));
}

void PermissionForwarder::setOnPermissionRequest(PermissionRequestCallback callback) {
    forwardHandler = std::move(callback);
}

QCoro::Task<PermissionDecision> PermissionForwarder::checkPermission(std::shared_ptr<AgentTool> tool, Json arguments) {
    return _rules->checkPermission(std::move(tool), std::move(arguments));
}

QCoro::Task<ToolCallPermission> PermissionForwarder::checkCall(std::shared_ptr<AgentTool> tool, Json arguments) {
    return _rules->checkCall(std::move(tool), std::move(arguments));
}

std::optional<QString> PermissionForwarder::lastDenyReason() const { return _rules->lastDenyReason(); }

} // namespace zorv::pilot
