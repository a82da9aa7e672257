#pragma once
// The phone page that creates a document repository: a title (required, trimmed), an optional
// description and tags picked in a bottom sheet. One creation runs at a time: the "创建" button
// is busy while it does, and a second tap does nothing.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class QPlainTextEdit;

namespace zorv {

class DesktopButton;
class DesktopTextController;
class DesktopTextField;
class DocServiceImpl;
class MobileKitText;
class TagPopupController;

class MobileCreateDocController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit MobileCreateDocController(QObject *parent = nullptr);

    DesktopTextController *titleController() const { return _title; }
    DesktopTextController *descriptionController() const { return _description; }
    TagPopupController *tagPopupController() const { return _tagPopup; }
    DocServiceImpl &docService();
    void setDocService(DocServiceImpl *service) { _docService = service; }
    bool isCreating() const { return _creating; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    // False without writing for a blank title or while a creation runs; else stores the
    // repository and answers true.
    QCoro::Task<bool> createDoc();
    void removeTag(const QString &tag);

private:
    DesktopTextController *_title;
    DesktopTextController *_description;
    TagPopupController *_tagPopup;
    DocServiceImpl *_docService = nullptr;
    bool _creating = false;
};

class MobileCreateDocPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileCreateDocPage(MobileCreateDocController *controller, QWidget *parent = nullptr);
    MobileCreateDocController *createController() const;

    // Pushes the page over `context`; true after a repository was created.
    static QCoro::Task<bool> push(QWidget *context);

    DesktopTextField *titleField() const { return _titleField; }
    QPlainTextEdit *descriptionField() const { return _description; }
    DesktopButton *createButton() const { return _create; }
    QWidget *cancelButton() const { return _cancel; }
    QWidget *tagButton() const { return _tagButton; }
    QList<QWidget *> tagPills() const { return _pills; }
    MobileKitText *tagHint() const { return _tagHint; }

    QCoro::Task<> submit();
    QCoro::Task<> showTagSheet();

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopTextField *_titleField = nullptr;
    QPlainTextEdit *_description = nullptr;
    DesktopButton *_create = nullptr;
    QWidget *_cancel = nullptr;
    QWidget *_tagButton = nullptr;
    QWidget *_tagArea = nullptr;
    QList<QWidget *> _pills;
    MobileKitText *_tagHint = nullptr;
    QStringList _shownTags;
    bool _shownBusy = false;
};

// The tag sheet: a search-or-add field over the tag list of the page's tag controller.
class MobileCreateDocTagSheet : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileCreateDocTagSheet(TagPopupController *controller, QWidget *parent = nullptr);
    DesktopTextField *searchField() const { return _field; }
    // The labels of the list's items, in order ("添加标签：…" first when a new tag can be added).
    QStringList itemLabels() const;
    QList<QWidget *> items() const { return _items; }
    bool showsNoMatch() const;

protected:
    void build() override;

private:
    DesktopTextField *_field = nullptr;
    QWidget *_list = nullptr;
    QList<QWidget *> _items;
    MobileKitText *_noMatch = nullptr;
};

} // namespace zorv
