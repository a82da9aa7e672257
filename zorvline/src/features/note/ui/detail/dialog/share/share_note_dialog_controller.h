#pragma once
// The share dialog's state: the note, its share record on the server (or a fresh one not
// yet stored) and the share site address; the public switch, the password, the link, and
// creating, updating and deleting the share through the server's share operations.
#include "features/note/ui/detail/dialog/share/note_share_operations.h"
#include "zorv_ui/mvc_controller.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace zorv {

class ShareNoteDialogController : public ui::MvcController {
    Q_OBJECT
public:
    explicit ShareNoteDialogController(ZorvNote note, NoteShareOperations operations = NoteShareOperations::ofCurrentSpace(),
                                       QObject *parent = nullptr);

    const ZorvNote &note() const { return _note; }
    const std::optional<ZorvNoteShare> &share() const { return _share; }
    const std::optional<QString> &shareSiteAddress() const { return _siteAddress; }
    // The title card's text: the note's title, "未命名笔记" when it has none.
    QString titleText() const;

    // The empty text until a share is loaded.
    QString shareLink() const;
    bool isShareLoaded() const { return _share.has_value(); }
    bool isPublic() const { return _share && _share->isPublic; }
    // A share the server has stored (it has an id).
    bool isSaved() const { return _share && _share->id.has_value(); }
    // "创建分享" until the share is stored, then "更新分享".
    QString confirmLabel() const;
    // A share is loaded, it is public or has a password, and no server call runs.
    bool canConfirm() const;
    // A create, update or delete is running.
    bool isSaving() const { return _saving; }
    // Why the last fetchShareInfo failed; none after a read that worked.
    const std::optional<QString> &loadFailure() const { return _loadFailure; }

    void onInitState(QWidget *context, ui::MvcView *view) override;

    // Loads the share site address and the note's share; a note without one gets a fresh,
    // unsaved share with a generated password.
    QCoro::Task<> fetchShareInfo();
    void updatePublic(bool value);
    void updatePassword(const QString &password);
    // Creates or updates the share; on success copies the link with its message, on
    // failure tells "创建分享失败: " or "更新分享失败: " with the reason and copies nothing.
    // A second call while one runs does nothing.
    QCoro::Task<> upsertShare();
    // Puts the link on the clipboard and toasts the message ("复制成功!" by default).
    void copyShareLink(const std::optional<QString> &message = std::nullopt);
    // Deletes the share on the server, then toasts "已删除分享!" or "删除分享失败: " and the
    // reason. The dialog may be gone by then: the toast goes to the opener's context. With
    // `reload` the share is read again afterwards (a fresh unsaved one once deleted). A call
    // while another runs does nothing.
    QCoro::Task<> deleteShare(bool reload = false);

    // Where toasts go; none: the shell's toast over the opener's context.
    std::function<void(const QString &text)> toast;
    // The window the dialog was opened over (toasts after the dialog closed).
    QPointer<QWidget> openerContext;

private:
    ZorvNote _note;
    NoteShareOperations _operations;
    std::optional<ZorvNoteShare> _share;
    std::optional<QString> _siteAddress;
    std::optional<QString> _loadFailure;
    bool _saving = false;
};

} // namespace zorv
