#include "features/doc/ui/dialog/update_doc_controller.h"
#include "moc_update_doc_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "parts/tags/tag_popup_controller.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"

#include <stdexcept>

namespace zorv {

UpdateDocController::UpdateDocController(ZorvDocRepository record, QObject *parent)
    : DocRepositoryFormController(parent), repository(std::move(record)) {
    titleController->setText(repository.title.value_or(QString()));
    descriptionController->setText(repository.description.value_or(QString()));
    if (const QString tags = repository.tags.value_or(QString()); !tags.isEmpty())
        tagPopupController()->setSelectTags(tags);
}

void UpdateDocController::onInitState(QWidget *context, ui::MvcView *view) {
    DocRepositoryFormController::onInitState(context, view);
    fireAndForget(tagPopupController()->refresh());
}

ZorvDocRepository UpdateDocController::makeRepository() {
    ZorvDocRepository copy = repository;
    copy.title = titleController->text();
    copy.description = descriptionText();
    copy.tags = selectedTagsText();
    copy.author = currentUserName ? currentUserName() : std::nullopt;
    return copy;
}

QCoro::Task<> UpdateDocController::updateDoc() {
    // Only the dialog's fields, over the repository as stored: the record the dialog opened on
    // may be older than a change made elsewhere since (pinned, a cover), and a repository deleted
    // elsewhere while the dialog was open stays deleted; the dialog then says so.
    co_await refuseDeletedTags();
    ZorvDocRepository copy = makeRepository();
    const QStringList fields{QStringLiteral("title"), QStringLiteral("description"), QStringLiteral("tags"),
                             QStringLiteral("author")};
    DocServiceImpl &service = docService();
    const std::optional<ZorvDocRepository> stored = co_await service.updateDocRepositoryFields(std::move(copy), fields);
    if (!stored)
        throw std::runtime_error(DocServiceImpl::repositoryDeletedNotice().toStdString());
}

} // namespace zorv
