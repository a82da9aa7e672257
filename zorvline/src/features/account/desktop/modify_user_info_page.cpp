/*
 * Edits the nickname and signature of the signed-in user in a dialog. The controller first fills
 * the fields from what it already has, then refreshes them from the server in the background.
 * Saving runs the page's validators through a callback the page installs, sends the record inside
 * a loading job and reports the outcome as a toast. The page closes itself when the save returns
 * true and otherwise stays open with the typed text. A saving flag blocks a second save and drives
 * the buttons.
 */
#include "features/account/desktop/modify_user_info_page.h"
#include "moc_modify_user_info_page.cpp"

#include "features/account/service/user_service.h"
#include "features/account/ui/account_session.h"
#include "kit/desktop/desktop_auth.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

void ModifyUserInfoController::onInitState(QWidget *context, ui::MvcView *view) {
    MvcContextController::onInitState(context, view);
    account = AccountSession::currentAccount();
    // The nickname comes from the profile, else the account's user name, else it is empty. With no
    // profile and the user name "lin", the field starts as "lin" until the fetch ends.
    nickname->text = profile && profile->nickname ? *profile->nickname : account ? account->userName : QString();
    signature->text = profile && profile->signature ? *profile->signature : QString();
    fireAndForget(fetchUserInfo());
}

QCoro::Task<> ModifyUserInfoController::fetchUserInfo() {
    QPointer<ModifyUserInfoController> self(this);
    account = AccountSession::currentAccount();
    const std::shared_ptr<Client> client = userCacheService().getCurrentClient();
    std::exception_ptr failure;
    if (client) {
        try {
            const std::optional<ZorvUserInfo> fetched = co_await client->zorvUser.getUserInfo();
            // The dialog may have been closed during the request, so this check comes before any
            // member is written.
            if (!self)
                co_return;
            profile = fetched;
            // A field the user typed into meanwhile keeps what was typed.
            if (!nickname->edited)
                nickname->text = profile && profile->nickname ? *profile->nickname : QString();
            if (!signature->edited)
                signature->text = profile && profile->signature ? *profile->signature : QString();
        } catch (...) {
            // The exception is kept and not thrown at once, so that the view is updated after a
            // failure too; it is rethrown at the end for whoever awaits the task.
            failure = std::current_exception();
        }
    }
    if (self)
        updateView();
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<QString> ModifyUserInfoController::validateNickname(const std::optional<QString> &value) {
    if (!value || value->trimmed().isEmpty())
        return QStringLiteral("昵称不能为空");
    // The length is taken after trimming, so surrounding blanks do not count, and exactly
    // kNicknameMax still passes. QString counts UTF-16 units, so an emoji outside the basic plane
    // counts as two.
    if (value->trimmed().size() > kNicknameMax)
        return QStringLiteral("昵称不能超过20个字符");
    return std::nullopt;
}

std::optional<QString> ModifyUserInfoController::validateBio(const std::optional<QString> &value) {
    // A missing or empty signature is allowed. The untrimmed length is checked while the trimmed
    // text is sent, so what is sent cannot exceed the limit.
    if (value && value->size() > kSignatureMax)
        return QStringLiteral("个性签名不能超过100个字符");
    return std::nullopt;
}

QCoro::Task<bool> ModifyUserInfoController::saveUserInfo() {
    // One save at a time: a second press while one runs sends nothing.
    if (_saving)
        co_return false;
    // The callback is optional: with none installed the save goes ahead without form checks.
    if (validateForm && !validateForm())
        co_return false;
    QPointer<ModifyUserInfoController> self(this);
    QPointer<QWidget> toastContext = context;
    const QString newNickname = nickname->text.trimmed();
    const QString newSignature = signature->text.trimmed();
    // Without an account address nothing is sent (no client is built for an empty one).
    if (!account || account->email.isEmpty()) {
        accountToast(toastContext, QStringLiteral("信息修改失败，请重试"));
        co_return false;
    }
    // The id and the profile are copied before the await, so the job works on these values and
    // does not touch a controller that may be deleted meanwhile.
    const std::int64_t accountId = account->id;
    const std::optional<ZorvUserInfo> base = profile;
    _saving = true;
    // The job returns nothing, so its outcome comes back through this shared flag, which also
    // outlives the controller.
    auto saved = std::make_shared<bool>(false);
    std::function<QCoro::Task<>()> job = [saved, toastContext, accountId, base, newNickname, newSignature]() -> QCoro::Task<> {
        try {
            // The current session is the account's own: its client carries the account's key.
            const std::shared_ptr<Client> client = userCacheService().getCurrentClient();
            if (!client) {
                accountToast(toastContext, QStringLiteral("信息修改失败，请重试"));
                co_return;
            }
            // Starting from the fetched record sends its other fields back unchanged. Without one,
            // a new record carries the account's id, the nickname and the signature.
            ZorvUserInfo record = base ? *base : ZorvUserInfo{.userId = accountId};
            record.nickname = newNickname;
            record.signature = newSignature;
            const ZorvResponse answer = co_await client->zorvUser.updateUserInfo(record);
            if (answer.code == 200) {
                accountToast(toastContext, QStringLiteral("信息修改成功"));
                *saved = true;
            } else {
                // The server's own message is preferred; the general text stands in when it is
                // absent or empty.
                accountToast(toastContext, answer.message && !answer.message->isEmpty() ? *answer.message
                                                                                        : QStringLiteral("信息修改失败，请重试"));
            }
        } catch (...) {
            // Turning exceptions into a toast lets the job end normally, so the code after the
            // loading call still clears the saving flag.
            accountToast(toastContext, QStringLiteral("信息修改失败：") + describeException(std::current_exception()).text);
        }
    };
    co_await loading(job);
    if (self) {
        self->_saving = false;
        self->updateView();
    }
    co_return *saved;
}

ModifyUserInfoPage::ModifyUserInfoPage(ModifyUserInfoController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("ModifyUserInfoPage"));
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(accountInputLabel(QStringLiteral("user-round"), QStringLiteral("昵称")));
    box->addSpacing(8);
    _nickname = new AccountField({QStringLiteral("请输入昵称"), QString(), false, false, false, false,
                                  ModifyUserInfoController::kNicknameMax});
    _nickname->setObjectName(QStringLiteral("ModifyNickname"));
    _nickname->setValidator([](const QString &v) { return ModifyUserInfoController::validateNickname(v); });
    box->addWidget(_nickname);
    box->addSpacing(16);
    box->addWidget(accountInputLabel(QStringLiteral("notebook-pen"), QStringLiteral("个性签名")));
    box->addSpacing(8);
    _signature = new AccountTextArea(QStringLiteral("介绍一下自己吧"), ModifyUserInfoController::kSignatureMax, 3);
    _signature->setObjectName(QStringLiteral("ModifySignature"));
    _signature->setValidator([](const QString &v) { return ModifyUserInfoController::validateBio(v); });
    box->addWidget(_signature);
    QPointer<ModifyUserInfoPage> self(this);
    controller->validateForm = [self] {
        if (!self)
            return false;
        // Both validators run before the results are combined. Joined directly with &&, a bad
        // nickname would skip the signature's check and hide its error.
        const bool nickname = self->_nickname->validate();
        const bool signature = self->_signature->validate();
        return nickname && signature;
    };
    _buttons = AccountButtonRow::forDialog(this, QStringLiteral("保存"), [self] {
        if (self)
            self->pressSave();
    }, false);
    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("编辑个人信息");
    s.icon = QStringLiteral("square-pen");
    s.width = 500;
    s.content = content;
    // In a low window the fields scroll between the header and the buttons.
    s.scrollable = true;
    s.actions = {_buttons};
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopDialogFrame(s));
}

ModifyUserInfoController *ModifyUserInfoPage::modifyController() const {
    return qobject_cast<ModifyUserInfoController *>(controller());
}

void ModifyUserInfoPage::pressSave() {
    ModifyUserInfoController *c = modifyController();
    if (!c || c->saving())
        return;
    // Page and controller are passed as parameters, which the coroutine keeps in its frame;
    // captures would be lost with the lambda when this method returns.
    auto run = [](QPointer<ModifyUserInfoPage> self, QPointer<ModifyUserInfoController> c) -> QCoro::Task<> {
        const bool saved = co_await c->saveUserInfo();
        // The page is checked again because it can be closed while the save runs. The true passed
        // on closing tells the opener that something was saved.
        if (saved && self)
            closeDesktopDialog(self, true);
    };
    fireAndForget(run(QPointer<ModifyUserInfoPage>(this), QPointer<ModifyUserInfoController>(c)));
}

void ModifyUserInfoPage::build() {
    ModifyUserInfoController *c = modifyController();
    if (!c)
        return;
    // The widgets take the current texts and saving state on every build, which is how fetched
    // values and the end of a save reach the screen.
    _nickname->bind(c->nickname);
    _signature->bind(c->signature);
    _buttons->setBusy(c->saving());
}

} // namespace zorv
