#pragma once
// What the create and edit dialogs of a document repository share: the
// controller state (title, description, tag picker, service) and the form
// view (title field, three-line description, tag row).
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QHBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextController;
class DesktopTextField;
class DocServiceImpl;
class TagPopupController;

class DocRepositoryFormController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit DocRepositoryFormController(QObject *parent = nullptr);
    ~DocRepositoryFormController() override;

    // The tag picker follows other devices' tags while the dialog is open.
    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    // Throws "标签已被删除：…" when chosen tags were deleted meanwhile, which are taken out of
    // the choice: a save would bring them back.
    QCoro::Task<> refuseDeletedTags();

    DesktopTextController *titleController = nullptr;
    DesktopTextController *descriptionController = nullptr;
    // Made at first use, editing this controller, over the repository tags.
    TagPopupController *tagPopupController();
    // The current space's service, taken at first use.
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }

    // Takes the tag out of the selection, then rebuilds.
    void removeTag(const QString &tag);

    // The selected tags joined with ",", none when none is selected.
    std::optional<QString> selectedTagsText();
    // The description, the empty text when empty.
    QString descriptionText() const;

    // The user name of the signed-in user, none when nobody is signed in; tests replace it.
    static std::function<std::optional<QString>()> currentUserName;

private:
    TagPopupController *_tagPopupController = nullptr;
    DocServiceImpl *_docService = nullptr;
};

// The form of both dialogs. Rebuilt chips follow the tag picker's selection.
class DocRepositoryForm : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString titleLabel;   // "仓库标题" / "文档标题"
        QString titleMissing; // the message of an empty title
        QString descriptionLabel;
    };
    DocRepositoryForm(DocRepositoryFormController *controller, Texts texts, QWidget *parent = nullptr);

    // Shows the message under an empty title; true when the form is valid (a title of blanks passes).
    bool validate();
    // Makes the chips again from the selection.
    void syncTags();

    DesktopTextField *titleField() const { return _title; }
    QPlainTextEdit *descriptionField() const { return _description; }
    DesktopButton *tagButton() const { return _tagButton; }
    // The chips' tags in order; empty while "选择标签" shows.
    QStringList chipTags() const;
    // The delete mark of a chip, or null.
    DesktopButton *chipRemoveButton(const QString &tag) const;
    DesktopText *emptyTagsHint() const { return _emptyHint; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void styleDescription();

    QPointer<DocRepositoryFormController> _controller;
    Texts _texts;
    DesktopTextField *_title = nullptr;
    QPlainTextEdit *_description = nullptr;
    DesktopButton *_tagButton = nullptr;
    QWidget *_chips = nullptr;
    QHBoxLayout *_chipRow = nullptr;
    DesktopText *_emptyHint = nullptr;
    bool _focusedOnce = false;
};

} // namespace zorv
