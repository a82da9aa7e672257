#pragma once
// The create-group dialog: the name of a new group of a repository, which is
// placed after the repository's last group.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/doc_records.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;
class DocServiceImpl;

struct ZorvResponse;

// The groups of a group list answer: its data's "data" list, none when it holds no list.
std::optional<QList<ZorvDocGroup>> docGroupListFromResponse(const ZorvResponse &response);

class CreateGroupController : public ui::MvcController {
    Q_OBJECT
public:
    CreateGroupController(QList<ZorvDocGroup> groups, std::optional<QString> docRepoId, QObject *parent = nullptr);

    DesktopTextController *nameController = nullptr;
    std::optional<QString> docRepoId;
    QList<ZorvDocGroup> groups;
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }

    // Stores a group named as typed at the largest order index + 1 (the repository's
    // stored groups decide when the given list is empty).
    QCoro::Task<> createGroup();
    // The order key of a group: its orderIndex, else its id, else 0.
    static qint64 groupOrderKey(const ZorvDocGroup &group);
    static qint64 nextOrderIndex(const QList<ZorvDocGroup> &groups);

private:
    DocServiceImpl *_docService = nullptr;
};

class CreateGroupDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double formWidth = 400;
    // Takes the controller as its child.
    explicit CreateGroupDialog(CreateGroupController *controller, QWidget *parent = nullptr);
    CreateGroupController *groupController() const;

    // Shows the dialog: true after a group was created.
    static QCoro::Task<bool> show(QWidget *context, CreateGroupController *controller);

    DesktopTextField *nameField() const { return _name; }
    DesktopButton *createButton() const { return _create; }
    DesktopButton *cancelButton() const { return _cancel; }
    // "创建" or Enter.
    void submit();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> submitImpl(QPointer<CreateGroupDialog> self);

    DesktopTextField *_name = nullptr;
    DesktopButton *_create = nullptr;
    DesktopButton *_cancel = nullptr;
    bool _saving = false;
    bool _focused = false;
};

} // namespace zorv
