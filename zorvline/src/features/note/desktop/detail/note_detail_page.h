#pragma once
// The note workspace page: the title bar, the note list beside the tab strip
// and the editor stage, and the status bar with the note's breadcrumbs.
#include "zorv_ui/mvc_view.h"

#include <QPointer>
#include <QString>
#include <QVariant>

namespace zorv {

class DesktopButton;
class DesktopPageWrapper;
class NoteDetailController;
class NoteEditorHandle;
class NoteTabView;
struct RouteState;
namespace ui {
class SplitLayout;
}

class NoteDetailPage : public ui::MvcView {
    Q_OBJECT
public:
    // The key of "/note": every rebuild of that route keeps the same page.
    static inline const QString kEntryKey = QStringLiteral("desktop-note-detail-entry");

    explicit NoteDetailPage(NoteDetailController *controller, QWidget *parent = nullptr);
    ~NoteDetailPage() override;

    NoteDetailController *detailController() const;
    DesktopPageWrapper *wrapper() const;
    ui::SplitLayout *split() const { return _split; }
    NoteTabView *tabView() const { return _tabView; }
    QWidget *body() const { return _body; }
    QWidget *sidebarView() const { return _sidebarView; }
    QWidget *stage() const { return _stage; }
    // What the stage shows: "deleted", "loading", "empty", "editor" or "unsupported".
    QString stageState() const { return _stageState; }
    QWidget *editorView() const { return _editorView; }
    DesktopButton *searchButton() const { return _searchButton; }
    DesktopButton *settingsButton() const { return _settingsButton; }

    // The builders of "/note" and "/note/detail/:noteId".
    static QWidget *buildNoteRoute(QWidget *context, const RouteState &state);
    static QWidget *buildNoteDetailRoute(QWidget *context, const RouteState &state);
    static void registerRoutes();

protected:
    void build() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildBody();
    void buildFrame();
    void buildStage();
    void showDeletedBanner(bool shown);
    // What the title bar shows, and what the status bar's crumbs show.
    QString frameSignature() const;
    QString breadcrumbSignature() const;
    QVariant breadcrumbItems();
    void onControllerChangedLater();
    void placeSidebarView();

    QWidget *_body = nullptr;
    ui::SplitLayout *_split = nullptr;
    QWidget *_sidebarHost = nullptr;
    QPointer<QWidget> _sidebarView;
    NoteTabView *_tabView = nullptr;
    QWidget *_stage = nullptr;
    QPointer<QWidget> _stageContent;
    QPointer<QWidget> _editorView;
    std::weak_ptr<NoteEditorHandle> _shownEditor;
    QPointer<QWidget> _deletedBanner;
    QString _stageState;
    QPointer<DesktopPageWrapper> _wrapper;
    QString _frameSignature;
    QString _breadcrumbSignature;
    DesktopButton *_searchButton = nullptr;
    DesktopButton *_settingsButton = nullptr;
    quint64 _versionListener = 0;
};

} // namespace zorv
