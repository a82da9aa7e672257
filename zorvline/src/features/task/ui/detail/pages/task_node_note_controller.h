#pragma once
// The note of a task item: loaded from its local copy or the store, every
// change kept at once in the local copy, written to the store on save, copied
// and pasted in several formats. Other writers of the note (a tool, another
// device) are followed while nothing is typed; a save over a text written
// since the note was loaded keeps that text as a version of the note.
#include "features/task/ui/detail/pages/task_node_page_support.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>

namespace zorv {

namespace ui {
class SplitLayoutController;
}
class OutlineController;
class TaskNodeBlockEditor;
class TaskNodeDraft;
enum class TaskNodePasteMode;

class TaskNodeNoteController : public ui::MvcController {
    Q_OBJECT
public:
    // What the user is told when another version of the note went to its versions.
    static QString keptAsideNotice();

    explicit TaskNodeNoteController(QObject *parent = nullptr);
    ~TaskNodeNoteController() override;

    std::optional<QString> taskNodeId;
    // The loaded note (document and local copy); none before a load finished.
    std::shared_ptr<TaskNodeDraft> draft;
    // The block editor over the note's document; none while no editor is installed.
    std::shared_ptr<TaskNodeBlockEditor> editor;
    ui::SplitLayoutController *splitController = nullptr;
    OutlineController *outlineController = nullptr;

    bool hasChanges() const;
    bool isLoaded() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    void setTaskNodeId(std::optional<QString> id);
    QCoro::Task<> fetchNote();
    // The editor's content changed: flagged, shown, written to the local copy.
    void contentChanged();
    void saveCache();
    QCoro::Task<> saveNote();
    // Another writer changed the stored note: without unsaved typing the editor shows it.
    QCoro::Task<> followStoredNote();
    // The note's other versions (texts a write replaced, typing put aside), newest first,
    // in the version history dialog, where one can be made the note again.
    QCoro::Task<> showVersions(QWidget *where);
    // Makes the kept version the note; the text it replaces, and unsaved typing, stay versions.
    // False when the version is gone or the write failed.
    QCoro::Task<bool> restoreVersion(QString versionUuid);
    void toggleOutline();

    void pasteAsRichText();
    void pasteAsText();
    void pasteAsMarkdown();
    void pasteAsHtml();
    // The whole note on the system clipboard: plain text; HTML (with a copy id) and
    // plain text; Markdown as plain text.
    void copyAsText();
    QCoro::Task<> copyAsRichText();
    void copyAsMarkdown();

private:
    void paste(TaskNodePasteMode mode);
    void install(std::shared_ptr<TaskNodeDraft> next);
    void notice(const QString &text);
    TaskNodeLoadGuard _loads;
    QString _spaceId;
    QPointer<QWidget> _context;
};

} // namespace zorv
