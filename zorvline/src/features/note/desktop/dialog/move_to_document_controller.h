#pragma once
// The two-step chooser of where a note goes as a document page: a repository (step 1),
// then one of its groups (step 2). Confirming closes the dialog with the group's uuid.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/protocol_records.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace zorv {

class DocServiceImpl;

class MoveToDocumentController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit MoveToDocumentController(QObject *parent = nullptr);

    int currentStep = 1;
    QList<ZorvDocRepository> repositories;
    QList<ZorvDocGroup> groups;
    std::optional<ZorvDocRepository> selectedRepository;
    std::optional<QString> selectedGroupId;

    // The document service of the current space, bound at first use.
    DocServiceImpl &docService();

    void onInitState(QWidget *context, ui::MvcView *view) override;

    QCoro::Task<> loadRepositories();
    QCoro::Task<> selectRepository(ZorvDocRepository repository);
    void selectGroup(const QString &groupId);
    void backToRepositories();
    // Closes the dialog holding the context with the chosen group's uuid; nothing without one.
    void confirm(QWidget *context);
    void cancel(QWidget *context);

    // The entries of a list response: its data's "data" list, else its "list"; else none.
    static QList<Json> responseList(const ZorvResponse &response, bool log);

private:
    DocServiceImpl *_docService = nullptr;
    quint64 _request = 0;
};

} // namespace zorv
