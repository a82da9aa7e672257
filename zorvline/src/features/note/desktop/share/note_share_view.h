#pragma once
// The shared note page of "/note/share/:shareId": a progress indicator while the server is
// asked, the password face while the share is closed to this visitor, else the note page
// with its app bar (back, title, menu) and the read-only content of the note's kind.
#include "zorv_ui/mvc_view.h"

#include <QPointer>

namespace zorv {

class NoteShareController;
struct RouteState;

class NoteShareView : public ui::MvcView {
    Q_OBJECT
public:
    explicit NoteShareView(NoteShareController *controller, QWidget *parent = nullptr);
    ~NoteShareView() override;
    NoteShareController *shareController() const;

    // The side margin of the content in a window this wide: at least 20, the content at
    // most 1400 wide and centred.
    static double sideMarginFor(double width);
    // The password field's width in a page this wide beside a button that wide: 400, less
    // in a narrow window so that field and button keep 20 from the edges.
    static int passwordFieldWidthFor(int width, int buttonWidth);
    // What the page shows: "loading", "password", "rich", "mind", "error", "empty" (nothing
    // to preview) or "progress".
    QString face() const { return _face; }
    QWidget *faceWidget() const { return _faceWidget; }
    QWidget *contentColumn() const { return _column; }
    QWidget *menuButton() const { return _menuButton; }

    // Opens the page's menu and the info dialog.
    void showMenu();
    void showNoteInfo();

    // The route's page: a new controller with the path's shareId and the query's "p".
    static QWidget *buildRoute(QWidget *context, const RouteState &state);
    static void registerRoute();

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString faceKey() const;
    QWidget *buildPasswordFace();
    QWidget *buildNotePage();
    QWidget *buildNoteContent();
    void goBack();
    void dropFace();

    QString _face;
    QString _key;
    QPointer<QWidget> _faceWidget;
    QPointer<QWidget> _column;
    QPointer<QWidget> _menuButton;
    QPointer<QWidget> _passwordField;
    QPointer<QWidget> _passwordButton;
    QWidget *_host = nullptr;
};

} // namespace zorv
