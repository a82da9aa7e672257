#pragma once
// The phone's public share of a note ("/mobile/note/share/:noteId"): the note's title, the
// public switch, the share link with its QR code, the access password and the buttons that
// create, update or delete the share on the server. The share state and its server calls are
// the share dialog's controller; this page loads the note for it and shows it full screen.
#include "features/note/ui/detail/dialog/share/note_share_operations.h"
#include "features/note/mobile/mobile_note_page_shown.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QAbstractButton;

namespace zorv {

class DesktopTextField;
class MobileKitText;
class NoteServiceImpl;
class ShareNoteDialogController;
class ShareQrCodeView;
class TaskAppBar;
class TaskCardBox;
class TaskPageButton;

class MobileNoteShareController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit MobileNoteShareController(QString noteId, NoteShareOperations operations = NoteShareOperations::ofCurrentSpace(),
                                       QObject *parent = nullptr);

    QString noteId;
    NoteServiceImpl &noteService();
    std::optional<ZorvNote> note;
    // Set when the page could not close over a missing note or a failed load: what it says instead.
    std::optional<MobileNotePageUnavailable> unavailable;
    // The share's state and server calls; none until the note is loaded.
    ShareNoteDialogController *shareState() const { return _state; }
    // The share, or none before it is read.
    std::optional<ZorvNoteShare> share() const;
    QString shareLink() const;
    bool isSaving() const;
    bool canConfirm() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    // Loads the note and then its share; a missing note or a failure closes the page.
    QCoro::Task<> loadNote();
    void updatePublic(bool value);
    void updatePassword(const QString &password);
    void regeneratePassword();
    QCoro::Task<> upsertShare();
    void copyShareLink();
    // Deletes the share and reads it again (a fresh unsaved share with a new password).
    QCoro::Task<> deleteShare();

private:
    bool mounted() const;
    // Closes the page after the toast; a page that cannot close says `stay` instead.
    void toastAndPop(const QString &text, MobileNotePageUnavailable stay);
    NoteShareOperations _operations;
    NoteServiceImpl *_noteService = nullptr;
    ShareNoteDialogController *_state = nullptr;
};

class MobileNoteShareView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileNoteShareView(MobileNoteShareController *controller, QWidget *parent = nullptr);
    MobileNoteShareController *shareController() const;

    TaskAppBar *appBar() const { return _appBar; }
    QWidget *spinner() const { return _spinner; }
    // What the page says in place of the share when it could not close over a missing note.
    QWidget *unavailableState() const { return _unavailable; }
    QWidget *body() const { return _body; }
    MobileKitText *titleText() const { return _title; }
    QAbstractButton *publicSwitch() const { return _switch; }
    QWidget *qrBox() const { return _qrBox; }
    ShareQrCodeView *qrCode() const { return _qr; }
    QWidget *placeholder() const { return _placeholder; }
    QWidget *linkGroup() const { return _linkGroup; }
    MobileKitText *linkText() const { return _link; }
    TaskPageButton *copyButton() const { return _copy; }
    QWidget *passwordGroup() const { return _passwordGroup; }
    DesktopTextField *passwordField() const { return _password; }
    TaskPageButton *regenerateButton() const { return _regenerate; }
    TaskPageButton *deleteButton() const { return _delete; }
    TaskPageButton *confirmButton() const { return _confirm; }

protected:
    void build() override;

private:
    void makeFrame();
    void paintColours();
    bool _made = false;
    TaskAppBar *_appBar = nullptr;
    QWidget *_spinner = nullptr;
    QWidget *_body = nullptr;
    QWidget *_scroll = nullptr;
    QWidget *_unavailable = nullptr;
    TaskCardBox *_titleBox = nullptr;
    MobileKitText *_title = nullptr;
    TaskCardBox *_publicBox = nullptr;
    MobileKitText *_publicNote = nullptr;
    QAbstractButton *_switch = nullptr;
    QWidget *_qrBox = nullptr;
    ShareQrCodeView *_qr = nullptr;
    QWidget *_placeholder = nullptr;
    QWidget *_linkGroup = nullptr;
    MobileKitText *_link = nullptr;
    TaskPageButton *_copy = nullptr;
    QWidget *_passwordGroup = nullptr;
    DesktopTextField *_password = nullptr;
    TaskPageButton *_regenerate = nullptr;
    TaskPageButton *_delete = nullptr;
    TaskPageButton *_confirm = nullptr;
};

// Registers "/mobile/note/share/:noteId".
void installMobileNoteShareRoutes();

} // namespace zorv
