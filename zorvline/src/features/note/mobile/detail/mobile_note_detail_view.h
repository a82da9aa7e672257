#pragma once
// The phone note detail page: the app bar (back, title, undo and redo, share, the action menu)
// over the body that shows loading, the not-found and failed states, or the editor of the
// note's kind. The drawboard title sheet and the tag picker sheet open from it.
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QList>
#include <QString>

#include <functional>

class QStackedLayout;

namespace zorv {

class DesktopButton;
class MobileKitText;
class MobileNoteDetailController;
struct MobileActionSheetItem;

class MobileNoteDetailView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileNoteDetailView(MobileNoteDetailController *controller, QWidget *parent = nullptr);
    ~MobileNoteDetailView() override;
    MobileNoteDetailController *detailController() const;

    // What the body shows: "loading", "notFound", "failed", "richText", "mindMap" or "drawBoard".
    QString shownState() const { return _state; }
    // The editor view shown (none in the other states).
    QWidget *editorView() const { return _editor; }
    // The state page's button, the board's overlay (none when not shown).
    DesktopButton *stateButton() const;
    QWidget *boardOverlay() const { return _overlay; }
    // App bar parts.
    QWidget *appBar() const { return _bar; }
    // The title tap target (the board's title button).
    QWidget *titleButton() const { return _titleHost; }
    QString appBarTitle() const;
    DesktopButton *undoButton() const { return _undo; }
    DesktopButton *redoButton() const { return _redo; }
    DesktopButton *shareButton() const { return _share; }
    DesktopButton *moreButton() const { return _more; }

    // The action menu and its sheets.
    QCoro::Task<> showContentActionSheet();
    // The rows of the action menu for the note as it is now, and the menu's title.
    QList<MobileActionSheetItem> contentActionItems(QString &title);
    QCoro::Task<> showDrawBoardTitleEditor();
    QCoro::Task<> showTagSheet();

protected:
    void build() override;

private:
    void buildAppBar();
    void syncAppBar();
    void syncBody();
    QWidget *buildDetailState(const QString &button, const QString &icon, const QString &text,
                              std::function<void()> action, const QString &title);
    QWidget *buildRichTextView();
    QWidget *buildMindMapView();
    QWidget *buildDrawBoardView();
    void syncBoardOverlay();
    void setBody(QWidget *body, const QString &state, const void *key);
    void dropEditorViews();
    void onFocusChanged();

    QWidget *_bar = nullptr;
    MobileKitText *_titleText = nullptr;
    QWidget *_titleHost = nullptr;
    QWidget *_titleEdit = nullptr;
    DesktopButton *_undo = nullptr;
    DesktopButton *_redo = nullptr;
    DesktopButton *_share = nullptr;
    DesktopButton *_more = nullptr;
    QWidget *_divider = nullptr;
    QWidget *_bodyHost = nullptr;
    QWidget *_deletedBanner = nullptr;
    QPointer<QWidget> _body;
    QPointer<QWidget> _editor;
    QPointer<QWidget> _overlay;
    QPointer<DesktopButton> _stateButton;
    QString _state;
    const void *_bodyKey = nullptr;
    QString _overlayState;
};

} // namespace zorv
