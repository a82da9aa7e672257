#pragma once
// The share dialog: the note's title, the public switch, the QR code and link of the share,
// its access password, and the delete, cancel and create/update buttons. Opened with
// showShareNoteDialog; installShareNoteDialog makes the note views and the card menu open it.
#include "zorv_ui/mvc_view.h"

#include <QAbstractButton>

class QGridLayout;

namespace zorv {

class DesktopButton;
class DesktopText;
class DesktopTextField;
class ShareNoteDialogController;
class ShareQrCodeView;
struct ZorvNote;

// The on/off switch of the public card.
class ShareSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ShareSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ShareNoteDialog : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int dialogWidth = 460;
    static constexpr int dialogHeight = 620;
    // Narrower than this the buttons take two lines.
    static constexpr int narrowWidth = 400;

    explicit ShareNoteDialog(ShareNoteDialogController *controller, QWidget *parent = nullptr);
    ShareNoteDialogController *shareController() const;

    DesktopText *titleCard() const { return _title; }
    ShareSwitch *publicSwitch() const { return _switch; }
    QWidget *loadingGroup() const { return _loadingGroup; }
    ShareQrCodeView *qrCode() const { return _qr; }
    DesktopText *linkText() const { return _link; }
    DesktopButton *copyButton() const { return _copy; }
    QWidget *passwordGroup() const { return _passwordGroup; }
    DesktopTextField *passwordField() const { return _password; }
    DesktopButton *generateButton() const { return _generate; }
    DesktopButton *deleteButton() const { return _delete; }
    DesktopButton *cancelButton() const { return _cancel; }
    DesktopButton *confirmButton() const { return _confirm; }

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeButtons(bool narrow);
    QGridLayout *_buttons = nullptr;
    bool _narrow = false;
    DesktopText *_title = nullptr;
    ShareSwitch *_switch = nullptr;
    QWidget *_loadingGroup = nullptr;
    QWidget *_qrCard = nullptr;
    ShareQrCodeView *_qr = nullptr;
    QWidget *_linkGroup = nullptr;
    DesktopText *_link = nullptr;
    DesktopButton *_copy = nullptr;
    QWidget *_passwordGroup = nullptr;
    DesktopTextField *_password = nullptr;
    DesktopButton *_generate = nullptr;
    DesktopButton *_delete = nullptr;
    DesktopButton *_cancel = nullptr;
    DesktopButton *_confirm = nullptr;
};

struct NoteShareOperations;

// Shows the dialog for the note over the context without waiting for it.
void showShareNoteDialog(QWidget *context, const ZorvNote &note);
void showShareNoteDialog(QWidget *context, const ZorvNote &note, const NoteShareOperations &operations);
// Fills the note views' share slot and the card menu's share action.
void installShareNoteDialog();

} // namespace zorv
