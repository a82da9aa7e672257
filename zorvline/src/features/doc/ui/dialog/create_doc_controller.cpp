/*
 * Turns the typed fields into a new repository record and hands it to the document service, once
 * the selected tags have passed the check for deleted ones.
 */
#include "features/doc/ui/dialog/create_doc_controller.h"
#include "moc_create_doc_controller.cpp"

#include "features/doc/service/doc_service.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_client/records/doc_records.h"

namespace zorv {

CreateDocController::CreateDocController(QObject *parent) : DocRepositoryFormController(parent) {}

ZorvDocRepository CreateDocController::makeRepository() {
    ZorvDocRepository repository;
    repository.title = titleController->text();
    repository.description = descriptionText();
    repository.tags = selectedTagsText();
    repository.author = currentUserName ? currentUserName() : std::nullopt;
    return repository;
}

QCoro::Task<> CreateDocController::createDoc() {
    // Throws when a selected tag is gone, so nothing is stored. The record is made after this
    // wait, from the fields as they then stand.
    co_await refuseDeletedTags();
    ZorvDocRepository repository = makeRepository();
    DocServiceImpl &service = docService();
    co_await service.createDocRepository(std::move(repository));
}

} // namespace zorv
