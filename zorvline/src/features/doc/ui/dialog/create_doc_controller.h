#pragma once
// The controller of the create-repository dialog: the title, description and
// tags typed there become a new document repository.
#include "features/doc/ui/dialog/doc_repository_form.h"

#include <QCoro/QCoroTask>

namespace zorv {

struct ZorvDocRepository;

class CreateDocController : public DocRepositoryFormController {
    Q_OBJECT
public:
    explicit CreateDocController(QObject *parent = nullptr);

    // Stores a new repository: the title as typed, the description, the tags
    // (none without any) and the signed-in user as author.
    QCoro::Task<> createDoc();
    // The record createDoc stores, made from the fields now.
    ZorvDocRepository makeRepository();
};

} // namespace zorv
