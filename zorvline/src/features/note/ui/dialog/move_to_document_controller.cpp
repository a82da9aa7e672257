#include "features/note/ui/dialog/move_to_document_controller.h"
#include "moc_move_to_document_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "core/space/space_util.h"
#include "features/doc/service/doc_target_changes.h"
#include "kit/desktop/desktop_dialog.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace zorv {

MoveToDocumentController::MoveToDocumentController(QObject *parent) : ui::MvcContextController(parent) {
    setIsLoading(true);
}

MoveToDocumentController::~MoveToDocumentController() = default;

DocServiceImpl &MoveToDocumentController::docService() {
    if (!_docService)
        _docService = &DocServiceImpl::getInstance(SpaceUtil::getCurrentSpaceId());
    return *_docService;
}

void MoveToDocumentController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    listenForChanges();
    fireAndForget(loadRepositories());
}

void MoveToDocumentController::listenForChanges() {
    // The repositories (step 1) and the groups (step 2).
    if (!_changes)
        _changes = std::make_unique<DocTargetChanges>(this, [this] { return reloadAfterChange(); });
    _changes->listen();
}

void MoveToDocumentController::onDispose() {
    if (_changes)
        _changes->stop();
    ui::MvcContextController::onDispose();
}

void MoveToDocumentController::notice(const QString &text) {
    if (const auto &toast = richContentControllerUi().toast)
        toast(text, context);
}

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

QCoro::Task<> MoveToDocumentController::loadRepositories() { co_await readRepositories(false); }

QCoro::Task<> MoveToDocumentController::readRepositories(bool quiet) {
    QPointer<MoveToDocumentController> self(this);
    const quint64 request = ++_request;
    if (!quiet) {
        currentStep = 1;
        setIsLoading(true);
        updateView();
    }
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
        // A failed reading again leaves the list as it was.
        if (quiet)
            co_return;
        loaded.clear();
    }
    // A step or another reading meanwhile: this answer is stale.
    if (!self || request != self->_request)
        co_return;
    self->repositories = loaded;
    self->setIsLoading(false);
    self->updateView();
}

QCoro::Task<> MoveToDocumentController::readGroups(bool quiet) {
    if (!selectedRepository)
        co_return;
    QPointer<MoveToDocumentController> self(this);
    const quint64 request = ++_request;
    const QString repositoryUuid = selectedRepository->uuid;
    if (!quiet) {
        setIsLoading(true);
        updateView();
    }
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
        if (quiet)
            co_return;
        loaded.clear();
    }
    // A back step or another repository meanwhile: this answer is stale.
    if (!self || request != self->_request)
        co_return;
    self->groups = loaded;
    // A chosen group gone meanwhile is no choice any more ("确定" waits for another).
    self->selectedGroupId = DocTargetChanges::keptGroupChoice(loaded, self->selectedGroupId);
    self->setIsLoading(false);
    self->updateView();
}

QCoro::Task<> MoveToDocumentController::selectRepository(ZorvDocRepository repository) {
    QPointer<MoveToDocumentController> self(this);
    const quint64 request = ++_request;
    const QString repositoryUuid = repository.uuid;
    selectedRepository = std::move(repository);
    selectedGroupId.reset();
    groups.clear();
    currentStep = 2;
    setIsLoading(true);
    updateView();
    std::optional<ZorvDocRepository> live;
    bool checked = false;
    try {
        live = co_await docService().queryDocRepo(repositoryUuid);
        checked = true;
    } catch (...) {
        LogUtil::print(QStringLiteral("读取文档仓库失败: ") + describeException(std::current_exception()).text);
    }
    if (!self || request != self->_request)
        co_return;
    if (checked && !live) {
        self->notice(QStringLiteral("该文档仓库已被删除"));
        self->selectedRepository.reset();
        co_await self->readRepositories(false);
        co_return;
    }
    if (live)
        self->selectedRepository = *live;
    co_await self->readGroups(false);
}

QCoro::Task<> MoveToDocumentController::selectGroup(QString groupId) {
    if (currentStep != 2 || !selectedRepository)
        co_return;
    QPointer<MoveToDocumentController> self(this);
    const QString repositoryUuid = selectedRepository->uuid;
    std::optional<ZorvDocGroup> live;
    bool checked = false;
    try {
        live = co_await docService().queryDocGroup(groupId);
        checked = true;
    } catch (...) {
        // Not known now: the move looks at the group again when it is confirmed.
        LogUtil::print(QStringLiteral("读取文档组失败: ") + describeException(std::current_exception()).text);
    }
    // Back to step 1 or another repository meanwhile: the click was for a list no longer shown.
    if (!self || self->currentStep != 2 || !self->selectedRepository || self->selectedRepository->uuid != repositoryUuid)
        co_return;
    if (checked && (!live || live->docRepoId != repositoryUuid)) {
        self->notice(live ? QStringLiteral("该文档组已移到其他仓库") : QStringLiteral("该文档组已被删除"));
        if (self->selectedGroupId == groupId)
            self->selectedGroupId.reset();
        co_await self->readGroups(true);
        co_return;
    }
    self->selectedGroupId = groupId;
    self->updateView();
}

QCoro::Task<> MoveToDocumentController::reloadAfterChange() {
    QPointer<MoveToDocumentController> self(this);
    // A failure leaves the list as it was, as a failed first reading does.
    try {
        if (currentStep == 1) {
            co_await readRepositories(true);
            co_return;
        }
        if (!selectedRepository)
            co_return;
        const QString repositoryUuid = selectedRepository->uuid;
        const std::optional<ZorvDocRepository> live = co_await docService().queryDocRepo(repositoryUuid);
        if (!self || self->currentStep != 2 || !self->selectedRepository ||
            self->selectedRepository->uuid != repositoryUuid)
            co_return;
        if (!live) {
            // The shown repository was deleted: back to the repositories, read again.
            self->notice(QStringLiteral("该文档仓库已被删除"));
            self->selectedRepository.reset();
            self->selectedGroupId.reset();
            self->groups.clear();
            co_await self->readRepositories(false);
            co_return;
        }
        self->selectedRepository = *live; // a new name shows above the groups
        co_await self->readGroups(true);
    } catch (...) {
    }
}

void MoveToDocumentController::backToRepositories() {
    ++_request;
    currentStep = 1;
    selectedRepository.reset();
    selectedGroupId.reset();
    groups.clear();
    setIsLoading(false);
    updateView();
    // The repositories as stored now: changes made while step 2 showed.
    fireAndForget(readRepositories(true));
}

void MoveToDocumentController::confirm(QWidget *context) {
    if (!selectedGroupId)
        return;
    closeDesktopDialog(context, *selectedGroupId);
}

void MoveToDocumentController::cancel(QWidget *context) { closeDesktopDialog(context); }

} // namespace zorv
