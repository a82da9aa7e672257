#pragma once
// The create and edit dialogs of a document repository: a desktop dialog frame
// 500 wide around the repository form, with "取消" and the confirm action.
// The confirm action validates, awaits the save and closes with true.
#include "features/doc/ui/dialog/doc_repository_form.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

namespace zorv {

class CreateDocController;
class DesktopDialogFrame;
class UpdateDocController;
struct ZorvDocRepository;

class DocRepositoryDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr double dialogWidth = 500;
    struct Settings {
        QString title;
        QString icon;
        QString confirmLabel;
        DocRepositoryForm::Texts texts;
        std::function<QCoro::Task<>()> save;
    };
    // Takes the controller as its child.
    DocRepositoryDialog(DocRepositoryFormController *controller, Settings settings, QWidget *parent = nullptr);

    DocRepositoryForm *form() const { return _form; }
    DesktopDialogFrame *frame() const { return _frame; }
    DesktopButton *confirmButton() const { return _confirm; }
    DesktopButton *cancelButton() const { return _cancel; }
    bool isSaving() const { return _saving; }

    // What "确定" / "创建" does.
    void submit();

protected:
    void build() override;

private:
    static QCoro::Task<> submitImpl(QPointer<DocRepositoryDialog> self);

    Settings _settings;
    DocRepositoryForm *_form = nullptr;
    DesktopDialogFrame *_frame = nullptr;
    DesktopButton *_confirm = nullptr;
    DesktopButton *_cancel = nullptr;
    bool _saving = false;
};

// "创建文档仓库": 仓库标题, 仓库描述, tags; "取消" and "创建".
class CreateDocDialog : public DocRepositoryDialog {
    Q_OBJECT
public:
    explicit CreateDocDialog(CreateDocController *controller, QWidget *parent = nullptr);
    CreateDocController *createController() const;
    // Shows the dialog with a new controller: true after a repository was created.
    static QCoro::Task<bool> show(QWidget *context);
};

// "编辑文档": 文档标题, 文档描述, tags; "取消" and "确定".
class UpdateDocDialog : public DocRepositoryDialog {
    Q_OBJECT
public:
    explicit UpdateDocDialog(UpdateDocController *controller, QWidget *parent = nullptr);
    UpdateDocController *updateController() const;
    // Shows the dialog with a new controller for the repository: true after it was stored.
    static QCoro::Task<bool> show(QWidget *context, ZorvDocRepository repository);
};

} // namespace zorv
