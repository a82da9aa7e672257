/*
 * Loads the choices for a two-step dialog and holds the state its view draws: the step, the lists,
 * the current picks and the loading flag. The repository list is requested when the view starts,
 * and picking a repository requests its groups. Both loads are coroutines that can overlap, so
 * they share one request counter and only the newest request may write its result. A failed load
 * is logged and ends as an empty list.
 */
#include "features/note/desktop/dialog/move_to_document_controller.h"
#include "moc_move_to_document_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QStringList>

namespace zorv {

MoveToDocumentController::MoveToDocumentController(QObject *parent) : ui::MvcContextController(parent) {
    // Starts as loading, so that the still empty repository list is not taken for a finished,
    // empty answer before the first load begins.
    setIsLoading(true);
}

DocServiceImpl &MoveToDocumentController::docService() {
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

void MoveToDocumentController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    fireAndForget(loadRepositories());
}

// Other shapes, such as a bare array, give an empty list instead of an exception. A "data" entry
// that is not an array does not stop the search: {"data": {}, "list": [a, b]} yields a and b.
QList<Json> MoveToDocumentController::responseList(const ZorvResponse &response, bool log) {
    QList<Json> out;
    if (!response.data || response.data->is_null()) {
        if (log)
            LogUtil::print(QStringLiteral("响应data为null"));
        return out;
    }
    const Json &data = *response.data;
    if (!data.is_object())
        return out;
    if (log) {
        QStringList keys;
        for (auto it = data.begin(); it != data.end(); ++it)
            keys << QString::fromStdString(it.key());
        LogUtil::print(QStringLiteral("响应data是Map: ") + keys.join(QStringLiteral(", ")));
    }
    const Json *list = nullptr;
    if (data.contains("data") && data["data"].is_array()) {
        list = &data["data"];
        if (log)
            LogUtil::print(QStringLiteral("从data字段获取List，长度: %1").arg(list->size()));
    } else if (data.contains("list") && data["list"].is_array()) {
        list = &data["list"];
        if (log)
            LogUtil::print(QStringLiteral("从list字段获取List，长度: %1").arg(list->size()));
    }
    if (list)
        for (const Json &entry : *list)
            out.append(entry);
    return out;
}

QCoro::Task<> MoveToDocumentController::loadRepositories() {
    QPointer<MoveToDocumentController> self(this);
    // Each load takes a new number and keeps it across the wait. If the first load holds 1 and a
    // repository is picked meanwhile, the counter stands at 2 and the late list is dropped.
    const quint64 request = ++_request;
    currentStep = 1;
    setIsLoading(true);
    updateView();
    QList<ZorvDocRepository> loaded;
    std::exception_ptr failure;
    try {
        const ZorvResponse response = co_await docService().queryDocRepositoryList(std::nullopt, 1000, std::nullopt);
        LogUtil::print(QStringLiteral("查询文档仓库响应: code=%1, data=%2")
                           .arg(response.code)
                           .arg(response.data ? QString::fromStdString(response.data->dump()).left(2000)
                                              : QStringLiteral("null")));
        for (const Json &entry : responseList(response, true))
            loaded.append(ZorvDocRepository::fromJson(entry));
        LogUtil::print(QStringLiteral("加载到%1个文档仓库").arg(loaded.size()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::print(QStringLiteral("加载文档仓库失败: ") + describeException(failure).text);
        LogUtil::print(QStringLiteral("堆栈: ") + describeException(failure).typeName);
        loaded.clear();
    }
    // The controller may have been destroyed during the wait, so self is tested before any member
    // is read; since the wait only locals and static functions were used.
    if (!self || request != self->_request)
        co_return;
    self->repositories = loaded;
    self->setIsLoading(false);
    self->updateView();
}

QCoro::Task<> MoveToDocumentController::selectRepository(ZorvDocRepository repository) {
    QPointer<MoveToDocumentController> self(this);
    const quint64 request = ++_request;
    // Copied before the move below may empty the parameter, since the query still needs the uuid.
    const QString repositoryUuid = repository.uuid;
    selectedRepository = std::move(repository);
    selectedGroupId.reset();
    groups.clear();
    currentStep = 2;
    setIsLoading(true);
    updateView();
    QList<ZorvDocGroup> loaded;
    std::exception_ptr failure;
    try {
        const ZorvResponse response = co_await docService().queryDocGroupList(repositoryUuid, std::nullopt);
        for (const Json &entry : responseList(response, false))
            loaded.append(ZorvDocGroup::fromJson(entry));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        LogUtil::print(QStringLiteral("加载文档组失败: ") + describeException(failure).text);
        loaded.clear();
    }
    // A back step or another repository meanwhile: this answer is stale.
    if (!self || request != self->_request)
        co_return;
    self->groups = loaded;
    self->setIsLoading(false);
    self->updateView();
}

void MoveToDocumentController::selectGroup(const QString &groupId) {
    selectedGroupId = groupId;
    updateView();
}

void MoveToDocumentController::backToRepositories() {
    // Makes a group query still on its way stale. That query will then not clear the loading flag
    // itself, so it is cleared below. The repository list is kept, and step 1 shows again without
    // another query.
    ++_request;
    currentStep = 1;
    selectedRepository.reset();
    selectedGroupId.reset();
    groups.clear();
    setIsLoading(false);
    updateView();
}

void MoveToDocumentController::confirm(QWidget *context) {
    if (!selectedGroupId)
        return;
    closeDesktopDialog(context, *selectedGroupId);
}

void MoveToDocumentController::cancel(QWidget *context) { closeDesktopDialog(context); }

} // namespace zorv
