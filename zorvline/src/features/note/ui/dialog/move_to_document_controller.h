#pragma once
// The two-step chooser of where a note goes as a document page: a repository (step 1),
// then one of its groups (step 2). Confirming closes the dialog with the group's uuid.
#include "zorv_ui/mvc_controller.h"
#include "zorvline_client/records/doc_records.h"
#include "zorvline_client/records/protocol_records.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace zorv {

class DocServiceImpl;
class DocTargetChanges;

class MoveToDocumentController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit MoveToDocumentController(QObject *parent = nullptr);
    ~MoveToDocumentController() override;

    int currentStep = 1;
    QList<ZorvDocRepository> repositories;
    QList<ZorvDocGroup> groups;
    std::optional<ZorvDocRepository> selectedRepository;
    std::optional<QString> selectedGroupId;

    // The document service of the current space, bound at first use.
    DocServiceImpl &docService();

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    QCoro::Task<> loadRepositories();
    // Step 2 for the repository as stored now; one deleted meanwhile says so and the
    // repositories are read again.
    QCoro::Task<> selectRepository(ZorvDocRepository repository);
    // The group chosen when it is still stored in the shown repository; one deleted meanwhile
    // says so, is not chosen and the groups are read again.
    QCoro::Task<> selectGroup(QString groupId);
    // What another device (sync) changed shows while the dialog is open: an announced change of
    // a repository or a group reads the shown list again within the document pages' debounce,
    // the chosen repository or group kept while it is still stored.
    QCoro::Task<> reloadAfterChange();
    void backToRepositories();
    // Closes the dialog holding the context with the chosen group's uuid; nothing without one.
    void confirm(QWidget *context);
    void cancel(QWidget *context);

    // The entries of a list response: its data's "data" list, else its "list"; else none.
    static QList<Json> responseList(const ZorvResponse &response, bool log);

private:
    void listenForChanges();
    QCoro::Task<> readRepositories(bool quiet);
    QCoro::Task<> readGroups(bool quiet);
    void notice(const QString &text);

    DocServiceImpl *_docService = nullptr;
    std::unique_ptr<DocTargetChanges> _changes;
    quint64 _request = 0;
};

} // namespace zorv
