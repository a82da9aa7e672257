#pragma once
// The phone history of a note: the list of its records with a restore per row, and the preview
// of one record (its card and its content by note type) with the same restore. Both are pushed
// as pages that close with true after a successful restore.
#include "features/note/mobile/history/note_history_controller.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QObject;
class QVBoxLayout;

namespace zorv::mindmap {
class DMindMapController;
}

namespace zorv {

class MobileKitText;
class TaskAppBar;
class TaskCardBox;
class TaskPageButton;
class ZorvLineDrawboardPreviewController;

// The confirmation of a restore: "确认恢复" with "取消" and "恢复" ("恢复中…" while it runs); a tap
// outside does not close it. `restore` runs on "恢复"; true once it succeeded (the dialog closes),
// false when cancelled. `failed` runs after each failed attempt, the dialog staying open.
QCoro::Task<bool> showNoteRestoreDialog(QWidget *context, QString text, std::function<QCoro::Task<bool>()> restore,
                                        std::function<bool()> busy, std::function<void()> failed);

class NoteHistoryListPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit NoteHistoryListPage(NoteHistoryController *controller, QWidget *parent = nullptr);
    NoteHistoryController *historyController() const;

    // "loading", "error", "empty" or "list".
    QString shownState() const { return _state; }
    QStringList rowTitles() const;
    QStringList rowTimes() const;
    QList<TaskPageButton *> restoreButtons() const { return _restoreButtons; }
    QWidget *retryButton() const { return _retry; }
    // The row's actions.
    QCoro::Task<> showRestoreDialog(ZorvNoteRecord record);
    QCoro::Task<> openPreview(ZorvNoteRecord record);

protected:
    void build() override;

private:
    void makeFrame();
    void close(bool restored);

    TaskAppBar *_appBar = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_errorBox = nullptr;
    MobileKitText *_errorText = nullptr;
    QWidget *_retry = nullptr;
    QWidget *_emptyBox = nullptr;
    QWidget *_list = nullptr;
    QVBoxLayout *_rows = nullptr;
    QList<TaskCardBox *> _cards;
    QList<MobileKitText *> _titles, _times;
    QList<TaskPageButton *> _restoreButtons;
    QString _state;
    bool _made = false;
};

class NoteHistoryPreviewController : public ui::MvcContextController {
    Q_OBJECT
public:
    NoteHistoryPreviewController(ZorvNoteRecord record, std::function<QCoro::Task<bool>()> onRestore, QObject *parent = nullptr);
    ~NoteHistoryPreviewController() override;

    ZorvNoteRecord record;
    std::function<QCoro::Task<bool>()> onRestore;
    std::shared_ptr<ZorvLineDrawboardPreviewController> drawboardController;
    // The view controller of a mind-map record and its focus node (owned here).
    mindmap::DMindMapController *mindMapController = nullptr;
    QObject *mindMapFocusNode = nullptr;
    std::optional<QString> contentError;
    bool isDisposed = false;
    int contentGeneration = 0;
    bool isRestoring = false;

    bool isDrawBoard() const;
    bool isMindMap() const;
    bool isRichText() const;
    QString displayTitle() const { return noteHistoryRecordTitle(record); }
    QString updateTimeStr() const { return noteHistoryRecordTime(record); }
    QStringList tags() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    QCoro::Task<bool> restore();

private:
    void initContent(int generation);
    void initDrawboardContent(int generation);
    QCoro::Task<> initMindMapContent(int generation);
    void disposeMindMap();
    void updateViewIfAlive();
};

class NoteHistoryPreviewPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit NoteHistoryPreviewPage(NoteHistoryPreviewController *controller, QWidget *parent = nullptr);
    NoteHistoryPreviewController *previewController() const;

    // "loading", "error" or "content".
    QString shownState() const { return _state; }
    // "richText", "drawboard", "mindMap" or "text": how the content shows.
    QString contentKind() const { return _kind; }
    // The text the content area shows ("此版本没有正文", the unreadable notice, or the plain text).
    QString contentText() const;
    QStringList shownTags() const { return _tags; }
    TaskPageButton *restoreAction() const { return _action; }
    QCoro::Task<> showRestoreDialog();

protected:
    void build() override;

private:
    void makeFrame();
    void rebuildContent();

    TaskAppBar *_appBar = nullptr;
    TaskPageButton *_action = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_errorBox = nullptr;
    MobileKitText *_errorText = nullptr;
    QWidget *_body = nullptr;
    QVBoxLayout *_bodyColumn = nullptr;
    QWidget *_content = nullptr;
    MobileKitText *_contentLabel = nullptr;
    QStringList _tags;
    QString _state, _kind;
    bool _made = false;
    bool _built = false;
};

// Pushes the list of the note's history over `context`'s page; true after a restore.
QCoro::Task<bool> openNoteHistoryListPage(QWidget *context, QString noteId);

// Lets the phone note card's "历史版本" open the list.
void installMobileNoteHistoryPages();

} // namespace zorv
