/*
 * Loads a note's share record, holds the edits made to it in memory and sends it to the server
 * through upsertShare. onInitState starts fetchShareInfo, which fills _siteAddress and _share; the
 * link, the confirm label and canConfirm are derived from the state held here. upsertShare and
 * deleteShare exclude each other through _saving. The coroutines may still be waiting when the
 * controller is destroyed, so they copy what they need into locals and reach members after an
 * await only through a QPointer.
 */
#include "features/note/ui/detail/dialog/share/share_note_dialog_controller.h"
#include "moc_share_note_dialog_controller.cpp"

#include "features/note/service/note_service.h"
#include "features/note/ui/detail/dialog/share/note_share_link.h"
#include "parts/nav/desktop_menu_bar.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zorv {

namespace {
QString shareDialogErrorText(std::exception_ptr error) { return describeException(error).text; }

// A toast through the test's function when there is one, else the shell's over the opener.
void shareDialogToast(const std::function<void(const QString &)> &custom, QWidget *where, const QString &text) {
    if (custom)
        custom(text);
    else
        showShellToast(where, text);
}
} // namespace

ShareNoteDialogController::ShareNoteDialogController(ZorvNote note, NoteShareOperations operations, QObject *parent)
    : ui::MvcController(parent), _note(std::move(note)), _operations(std::move(operations)) {}

QString ShareNoteDialogController::titleText() const {
    return _note.title ? *_note.title : QStringLiteral("未命名笔记");
}

QString ShareNoteDialogController::shareLink() const {
    if (!_share)
        return QString();
    // The default address stands in until fetchShareInfo has read one, so a loaded share has a
    // link to build.
    const QString site = _siteAddress.value_or(NoteServiceImpl::kDefaultSharePublicUrl);
    return noteShareLink(site, _share->uuid, _share->isPublic, _share->password.value_or(QString()));
}

QString ShareNoteDialogController::confirmLabel() const {
    return isSaved() ? QStringLiteral("更新分享") : QStringLiteral("创建分享");
}

// A missing password and an empty one count the same: a private share with either gives false,
// while a public share passes without one.
bool ShareNoteDialogController::canConfirm() const {
    if (!_share || _saving)
        return false;
    return _share->isPublic || !_share->password.value_or(QString()).isEmpty();
}

void ShareNoteDialogController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcController::onInitState(context, view);
    // An opener set beforehand is kept. Otherwise the context's top-level window is taken, not the
    // context widget itself.
    if (!openerContext && context)
        openerContext = context->window();
    fireAndForget(fetchShareInfo());
}

QCoro::Task<> ShareNoteDialogController::fetchShareInfo() {
    QPointer<ShareNoteDialogController> self(this);
    const QString noteUuid = _note.uuid;
    NoteShareOperations operations = _operations;
    try {
        QString site = co_await operations.getSharePublicUrl();
        if (!self)
            co_return;
        // Stored before the share is asked for, so the address stays known even when queryShare
        // throws.
        self->_siteAddress = site;
        std::optional<ZorvNoteShare> share = co_await operations.queryShare(noteUuid);
        if (!self)
            co_return;
        // No record is a normal answer, not a failure. The fresh share has no id, which keeps
        // isSaved false and sends the next upsertShare down its create path.
        if (!share) {
            ZorvNoteShare fresh;
            fresh.noteId = noteUuid;
            fresh.isPublic = false;
            fresh.id.reset();
            fresh.password = generateNoteSharePassword();
            share = fresh;
        }
        self->_share = share;
        self->_loadFailure.reset();
    } catch (...) {
        // The dialog keeps "生成分享链接中..." and its primary button disabled.
        const QString reason = shareDialogErrorText(std::current_exception());
        LogUtil::print(QStringLiteral("加载分享信息失败: ") + reason);
        if (self)
            self->_loadFailure = reason;
    }
    // Reached after success and failure alike, so the view is told of either result.
    if (self)
        self->updateView();
}

void ShareNoteDialogController::updatePublic(bool value) {
    if (_share) {
        _share->isPublic = value;
        // Turning the public switch off without a password would make canConfirm false, so one is
        // generated; a password already there is kept.
        if (!value && _share->password.value_or(QString()).isEmpty())
            _share->password = generateNoteSharePassword();
    }
    updateView();
}

void ShareNoteDialogController::updatePassword(const QString &password) {
    if (_share)
        _share->password = password;
    updateView();
}

QCoro::Task<> ShareNoteDialogController::upsertShare() {
    if (!_share || _saving)
        co_return;
    QPointer<ShareNoteDialogController> self(this);
    // The request carries this copy, so edits made while the server is answering do not change
    // what is sent.
    const ZorvNoteShare share = *_share;
    const bool creating = !share.id.has_value();
    const QString failurePrefix = creating ? QStringLiteral("创建分享失败: ") : QStringLiteral("更新分享失败: ");
    NoteShareOperations operations = _operations;
    const auto custom = toast;
    const QPointer<QWidget> where = openerContext;
    // Set before the first await, so that an upsertShare or deleteShare called meanwhile returns
    // at its guard.
    _saving = true;
    updateView();
    std::optional<QString> failure;
    std::optional<ZorvNoteShare> stored;
    try {
        if (creating) {
            stored = co_await operations.createShare(share);
            // Creating can fail without an exception in two ways: no record at all is reported as
            // being signed out, and a record without an id as not stored.
            if (!stored)
                failure = NoteServiceImpl::kSignedOutMessage;
            else if (!stored->id)
                failure = QStringLiteral("服务器未保存分享");
        } else {
            const ZorvResponse answer = co_await operations.updateShare(share);
            if (!answer.isSuccess())
                failure = noteShareFailureReason(answer);
        }
    } catch (...) {
        failure = shareDialogErrorText(std::current_exception());
    }
    // A failure is reported before self is checked, through the copied toast and opener, so it is
    // told even when the controller is gone.
    if (failure) {
        LogUtil::print(failurePrefix + *failure);
        shareDialogToast(custom, where, failurePrefix + *failure);
    }
    if (!self)
        co_return;
    self->_saving = false;
    if (failure) {
        self->updateView();
        co_return;
    }
    if (creating) {
        // The server's record brings the id that makes isSaved true. It has to be in place before
        // copyShareLink, which builds the link from _share.
        self->_share = stored;
        self->copyShareLink(QStringLiteral("创建成功，已复制链接！"));
    } else {
        self->copyShareLink(QStringLiteral("更新成功，已复制链接！"));
    }
    self->updateView();
}

void ShareNoteDialogController::copyShareLink(const std::optional<QString> &message) {
    QGuiApplication::clipboard()->setText(shareLink());
    shareDialogToast(toast, openerContext, message.value_or(QStringLiteral("复制成功!")));
}

QCoro::Task<> ShareNoteDialogController::deleteShare(bool reload) {
    if (!_share || _saving)
        co_return;
    // The desktop dialog closes at once: the controller is reached only through `self`.
    QPointer<ShareNoteDialogController> self(this);
    _saving = true;
    updateView();
    const QStringList uuids{_share->uuid};
    NoteShareOperations operations = _operations;
    const auto custom = toast;
    const QPointer<QWidget> where = openerContext;
    QString message = QStringLiteral("已删除分享!");
    std::optional<QString> failure;
    try {
        const ZorvResponse answer = co_await operations.deleteShare(uuids);
        if (!answer.isSuccess())
            failure = noteShareFailureReason(answer);
    } catch (...) {
        failure = shareDialogErrorText(std::current_exception());
    }
    if (failure) {
        message = QStringLiteral("删除分享失败: ") + *failure;
        LogUtil::print(message);
    }
    shareDialogToast(custom, where, message);
    // With `reload` the share is read again after a failed delete too, not only after a successful
    // one.
    if (!self)
        co_return;
    // The buttons stay inert until the share shown is the server's again.
    if (reload)
        co_await self->fetchShareInfo();
    // The reload may have suspended again, so the earlier check no longer counts. fetchShareInfo
    // catches the errors of its server calls, so a failed reload still gets here and _saving is
    // cleared.
    if (!self)
        co_return;
    self->_saving = false;
    self->updateView();
}

} // namespace zorv
