/*
 * Keeps the file entries of one employee in step with the agent. An event subscription starts a
 * load whenever a file-changing tool of that employee reports its result, and load() passes
 * requests to _loads, which runs loadOnce to fetch, parse and fold the records. Listeners hear of
 * new entries through changed(). Failed agent calls stay silent, and each coroutine checks a
 * QPointer after its awaits, since the loader may be gone by then.
 */
#include "features/ai/ui/file_operations_popup/file_operations_loader.h"
#include "moc_file_operations_loader.cpp"

#include "core/space/space_util.h"
#include "features/ai/ui/shared/composer_tray_loads.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvpilot/agent/client/cached_agent_proxy.h"
#include "zorvpilot/device/device_client.h"

#include <QPointer>

namespace zorv {

// Only a result from one of these tools triggers a reload; a new tool that changes files has to be
// added here for the tray to follow it.
const QStringList &FileOperationsLoader::fileTools() {
    static const QStringList tools{QStringLiteral("file_write"), QStringLiteral("file_delete"), QStringLiteral("file_patch"),
                                   QStringLiteral("directory_create")};
    return tools;
}

FileOperationsLoader::FileOperationsLoader(QString employeeId, QObject *parent) : QObject(parent), _employeeId(std::move(employeeId)) {
    QPointer<FileOperationsLoader> self(this);
    _loads = std::make_unique<ComposerTrayLoads>([self]() -> QCoro::Task<> {
        if (self)
            co_await self->loadOnce();
    });
    subscribe();
}

FileOperationsLoader::~FileOperationsLoader() = default;

void FileOperationsLoader::setEmployeeId(const QString &employeeId) {
    if (employeeId == _employeeId)
        return;
    _employeeId = employeeId;
    // Subscribing again also picks up the client of the space that is current now, not the one
    // from construction.
    subscribe();
    fireAndForget(load());
}

void FileOperationsLoader::subscribe() {
    // Drops the former subscription before the new one is made, so the two never deliver the same
    // event twice.
    _events = Subscription();
    QPointer<FileOperationsLoader> self(this);
    _events = pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).onAgentEvent().subscribe([self](const pilot::AgentEvent &e) {
        if (!self || e.employeeId.value_or(QString()) != self->_employeeId || e.type != pilot::AgentEventType::toolCallResult)
            return;
        // A missing or non-text tool name leaves this empty, which matches no tool and starts no
        // load.
        QString tool;
        if (const auto it = e.data.find("toolName"); it != e.data.end() && it->is_string())
            tool = QString::fromStdString(it->get<std::string>());
        if (fileTools().contains(tool))
            fireAndForget(self->load());
    });
}

bool FileOperationsLoader::isLoading() const { return _loads->isLoading(); }

int FileOperationsLoader::loadsRun() const { return _loads->runs(); }

QCoro::Task<QList<FileOperationItem>> FileOperationsLoader::load() {
    QPointer<FileOperationsLoader> self(this);
    co_await _loads->request();
    if (!self)
        co_return {};
    QList<FileOperationItem> entries = _entries;
    co_return entries;
}

// Takes the entries as they are: no agent is asked and no folding by path takes place.
void FileOperationsLoader::showForPreview(QList<FileOperationItem> entries) {
    _entries = std::move(entries);
    Q_EMIT changed();
}

QCoro::Task<> FileOperationsLoader::loadOnce() {
    QPointer<FileOperationsLoader> self(this);
    // Remembers whom this load is for. If the employee changes from A to B during the awaits, the
    // check further down discards A's answer instead of showing it under B.
    const QString employee = _employeeId;
    // No employee: no agent to ask.
    if (employee.isEmpty())
        co_return;
    try {
        std::shared_ptr<pilot::CachedAgentProxy> proxy =
            co_await pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getOrCreateAgentProxy(employee);
        const QList<Json> maps = co_await proxy->getFileOperations();
        if (!self)
            co_return;
        // Records gather in a local list first, so a malformed one that makes fromMap throw leaves
        // the present entries whole.
        QList<FileOperationItem> records;
        for (const Json &m : maps)
            records.append(FileOperationItem::fromMap(m));
        if (employee == _employeeId) {
            _entries = fileOperationEntries(records);
            Q_EMIT changed();
        }
    } catch (...) {
        // The list stays as it was; nothing is reported.
    }
}

QCoro::Task<QList<FileOperationItem>> FileOperationsLoader::clear() {
    QPointer<FileOperationsLoader> self(this);
    // Listeners see the empty list at once, before the agent is asked.
    _entries.clear();
    Q_EMIT changed();
    try {
        std::shared_ptr<pilot::CachedAgentProxy> proxy =
            co_await pilot::DeviceClient::getInstance(SpaceUtil::getCurrentSpaceId()).getOrCreateAgentProxy(_employeeId);
        co_await proxy->clearFileOperations();
    } catch (...) {
        // What remains shows with the load below.
    }
    if (!self)
        co_return {};
    // Loading again after success and failure alike makes the result reflect what the agent still
    // holds, not what the clearing was meant to do.
    QList<FileOperationItem> list = co_await load();
    co_return list;
}

} // namespace zorv
