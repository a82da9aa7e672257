#pragma once
// The controller of the edit-repository dialog: the repository's title,
// description and tags, edited and stored back over the same record.
#include "features/doc/ui/dialog/doc_repository_form.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>

namespace zorv {

class UpdateDocController : public DocRepositoryFormController {
    Q_OBJECT
public:
    explicit UpdateDocController(ZorvDocRepository repository, QObject *parent = nullptr);

    ZorvDocRepository repository;

    // Loads the repository tag list for the picker.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    // A copy of the repository with title, description, tags and author replaced.
    ZorvDocRepository makeRepository();
    // Writes the dialog's fields over the repository as stored; throws with the notice when the
    // repository was deleted elsewhere.
    QCoro::Task<> updateDoc();
};

} // namespace zorv
