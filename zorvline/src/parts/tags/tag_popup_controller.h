#pragma once
// The tag picker's state: the tags of one kind (task, doc or note), the text of
// the search-and-add field and the selection. Screens keep one per edited item
// and mount it again each time a picker opens; a selection travels to the
// records as one text of names joined by ",".
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace zorv {

class DesktopTextController;
class DocServiceImpl;
class TagServiceImpl;
class TaskServiceImpl;

class TagPopupController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    // `type`: "task", "doc" or "note" (anything else or none also means notes).
    explicit TagPopupController(ui::MvcController *editController = nullptr,
                                std::optional<QString> type = std::nullopt, QObject *parent = nullptr);
    ~TagPopupController() override;

    // Bound to the current space at first use.
    DocServiceImpl &docService();
    TaskServiceImpl &taskService();
    TagServiceImpl &tagService();

    QPointer<ui::MvcController> editController;
    DesktopTextController *inputController() const { return _inputController; }
    QStringList allTags;
    QStringList filteredTags;
    QStringList selectTags;
    std::optional<QString> type;

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> refresh();
    void searchTag(const QString &text);
    void setSelectTags(const QString &text);
    void toggleTag(const QString &tag);
    void addTag();
    void clearInputTag();

    // The selection as the records store it.
    QString selectedTagsText() const { return selectTags.join(u','); }
    bool isSelected(const QString &tag) const { return selectTags.contains(tag); }

private:
    static QCoro::Task<> refreshImpl(QPointer<TagPopupController> self);
    static QCoro::Task<> syncTagToSystem(QPointer<TagPopupController> self, QString name);
    void notifyOwner();

    DesktopTextController *_inputController; // a child of the controller holding it
    DocServiceImpl *_docService = nullptr;
    TaskServiceImpl *_taskService = nullptr;
    TagServiceImpl *_tagService = nullptr;
};

} // namespace zorv
