/*
 * Drives the assistant's functions by name through ChatFunctions, against process-wide services
 * that are set up before a test and put back after it. A call passes through call(), which waits
 * for the result; ok() and failure() build on it and check the outcome. A permission request
 * raised on the way reaches the subscriber, which notes it in asked and, while autoApprove is on,
 * approves it once. Navigation shows up in moves and in the route history that currentRoute()
 * reads. Because the services are singletons, an override of SetUp or TearDown has to call this
 * one too.
 */
#pragma once
// A configured current space of its own, the assistant's function groups in the
// dispatcher, a working directory of the test's own and the route history recorded.
#include "../service/service_fixture.h"
#include "core/navigation/global_route_history_service.h"
#include "core/navigation/navigation_helper.h"
#include "features/ai/service/permission_service.h"
#include "features/ai/service/functions/assistant_functions.h"
#include "features/ai/service/functions/function_executor.h"
#include "features/ai/service/functions/function_session_context.h"
#include "core/log/log_service.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QDir>

namespace zorv::test {

inline QString fnText(const char *utf8) { return QString::fromUtf8(utf8); }

class FunctionsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        run(SpaceConfigService::instance().updateCurrentSpace(spaceId));
        PermissionService::instance().resetForTests();
        AssistantFunctions::install();
        GlobalRouteHistoryService::instance().reset();
        GlobalRouteHistoryService::instance().setNavigate(
            [this](QWidget *, const QString &location, const std::optional<QVariantMap> &) { moves.append(location); });
        // Saved before the ASSERT below, because TearDown runs and restores it even when SetUp
        // stops there.
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        // Symbolic links are resolved, so that paths compare equal where the temporary directory
        // is reached through one.
        workDir = QDir(work.path()).canonicalPath();
        requests = PermissionService::instance().requestStream().subscribe([this](const PermissionRequestPtr &r) {
            if (!r)
                return;
            // Recorded before the approval, so asked also lists requests a test leaves pending
            // with autoApprove off.
            asked.append(r->functionName + u' ' + PermissionService::buildPermissionKey(r->functionName, r->args));
            if (autoApprove)
                fireAndForget(PermissionService::instance().approvePermission(r->id, ApprovalMode::once));
        });
    }
    void TearDown() override {
        // The callback captures this, so it is dropped before the services it listens to are
        // reset.
        requests = Subscription();
        // The process leaves the temporary directory before work, destroyed with the fixture,
        // removes it.
        QDir::setCurrent(previousDir);
        FunctionSessionContext::setLookup({});
        FunctionExecutor::setPermissionCheckForTests({});
        AssistantFunctions::uninstall();
        PermissionService::instance().resetForTests();
        GlobalRouteHistoryService::instance().reset();
        // A log check still running would use the space that the base TearDown takes down next.
        EXPECT_TRUE(waitUntil([&] { return !LogServiceImpl::getInstance(spaceId).isChecking(); }));
        ServiceTest::TearDown();
    }
    FunctionResult call(const QString &name, const Json &args = Json::object(),
                        std::optional<QString> project = std::nullopt,
                        std::optional<QString> session = QStringLiteral("session-1")) {
        return run(ChatFunctions::executeFunction(name, args, project, session, spaceId));
    }
    FunctionResult call(const char *name, const Json &args = Json::object(), std::optional<QString> project = std::nullopt,
                        std::optional<QString> session = QStringLiteral("session-1")) {
        return call(fnText(name), args, project, session);
    }
    // The data of a call that must succeed.
    Json ok(const char *name, const Json &args = Json::object(), std::optional<QString> project = std::nullopt,
            std::optional<QString> session = QStringLiteral("session-1")) {
        const FunctionResult r = call(name, args, project, session);
        EXPECT_TRUE(r.isSuccess) << name << ": " << r.error.value_or(QString()).toStdString();
        return r.data.value_or(Json());
    }
    // The failure text of a call that must fail.
    QString failure(const char *name, const Json &args = Json::object(), std::optional<QString> project = std::nullopt,
                    std::optional<QString> session = QStringLiteral("session-1")) {
        const FunctionResult r = call(name, args, project, session);
        EXPECT_FALSE(r.isSuccess) << name << ": " << (r.data ? r.data->dump() : std::string());
        // A failed result must not carry data beside its error.
        EXPECT_FALSE(r.data.has_value());
        return r.error.value_or(QString());
    }
    void openPage(const QString &key, const std::optional<QVariantMap> &params = std::nullopt,
                  const std::optional<QVariantMap> &state = std::nullopt) {
        GlobalRouteHistoryService::instance().push(nullptr, NavigationHelper::createPageItem(key, params, state));
    }
    void setSessionContext(FunctionContextType type, std::optional<QString> entityId, Json data = Json::object()) {
        // The lookup ignores the session id it is handed and gives the same context for any
        // session.
        FunctionSessionContext::setLookup([type, entityId, data](const std::optional<QString> &) {
            return std::optional<FunctionChatContext>(FunctionChatContext{type, entityId, data});
        });
    }
    QString currentRoute() const {
        const auto &item = GlobalRouteHistoryService::instance().currentItem();
        return item ? item->key : QString();
    }

    bool autoApprove = true;
    QStringList asked;
    QStringList moves;
    Subscription requests;
    QTemporaryDir work;
    QString workDir;
    QString previousDir;
};

} // namespace zorv::test
