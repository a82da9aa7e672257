/*
 * Shows the user's own page on the phone and drives what can be done from it: changing the avatar
 * or password, signing out and opening other pages. The controller takes the account from the
 * session, fetches the profile and three counts, and calls updateView() as results come in. The
 * view keeps its title bar and scroll area, while build() replaces the whole scrolled content from
 * the controller's state. Coroutines that touch their page or controller after a wait check a
 * QPointer first, as either may have been deleted meanwhile. Tap actions start their work through
 * fireAndForget and return without waiting for it.
 */
#include "features/account/mobile/mobile_user_page.h"
#include "moc_mobile_user_page.cpp"

#include "core/route/routes.h"
#include "features/ai/service/impl/chat_service.h"
#include "features/doc/service/doc_service.h"
#include "features/note/service/note_service.h"
#include "features/account/service/user_service.h"
#include "core/version/app_version_service.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/ui/account_session.h"
#include "features/account/ui/avatar_crop_dialog.h"
#include "features/settings/mobile/theme/mobile_theme_sheet.h"
#include "features/account/mobile/mobile_change_password_dialog.h"
#include "kit/mobile/mobile_action_sheet.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/dialog/mobile_dialog.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDate>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zorv {

// ---- counts ----

MobileUserCounts MobileUserCounts::standard() {
    MobileUserCounts counts;
    counts.notes = []() -> QCoro::Task<ZorvResponse> {
        ZorvResponse r = co_await NoteService::get().queryCount();
        co_return r;
    };
    counts.docs = []() -> QCoro::Task<ZorvResponse> {
        ZorvResponse r = co_await DocService::get().queryCount();
        co_return r;
    };
    counts.sessions = []() -> QCoro::Task<int> {
        // The number of sessions is the size of the loaded list, whereas notes and docs are asked
        // for a ready count.
        const QList<ChatSessionPtr> sessions = co_await ChatService::instance().getSessions();
        co_return int(sessions.size());
    };
    return counts;
}

// One shared set, made on first use. Because a reference is returned, a caller can replace a
// source, and the next fetchStats() uses the replacement.
MobileUserCounts &MobileUserCounts::current() {
    static MobileUserCounts counts = standard();
    return counts;
}

namespace {

// The "allTotal" entry of a count answer as text; "0" when it is missing.
QString mobileUserTotal(const ZorvResponse &answer) {
    // Missing data, an answer that is not an object and an object without the key all read as "0".
    if (!answer.data || !answer.data->is_object() || !answer.data->contains("allTotal"))
        return QStringLiteral("0");
    const Json &value = (*answer.data)["allTotal"];
    // Integers are tested first because is_number() is true for them as well, and the double form
    // keeps six digits: 1234567 would read 1.23457e+06. A string is passed on unchanged; null, a
    // list or a boolean ends as "0".
    if (value.is_number_integer())
        return QString::number(value.get<long long>());
    if (value.is_number())
        return QString::number(value.get<double>());
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QStringLiteral("0");
}

} // namespace

// ---- controller ----

MobileUserController::MobileUserController(QObject *parent)
    : MvcContextController(parent), imagePicker(&AvatarImagePicker::pickFromSystem), cropper(&AvatarCropDialog::crop) {}

// Asks the session and not accountInfo, so it can be true before refresh() has filled accountInfo.
// For that reason build() tests accountInfo separately.
bool MobileUserController::isLoggedIn() const { return AccountSession::currentAccount().has_value(); }

bool MobileUserController::isLocalModeNotLoggedIn() const { return userCacheService().currentIsLocal() && !isLoggedIn(); }

std::optional<QString> MobileUserController::userIcon() const {
    if (!accountInfo)
        return std::nullopt;
    // The profile's avatar goes first, but its address needs the account's id, so an empty avatar
    // or an id of 0 falls back to the account's own image. The result can still be empty, and
    // build() then shows an initial.
    if (profile && profile->avatar && !profile->avatar->isEmpty() && accountInfo->id != 0)
        return AccountSession::avatarAddress(accountInfo->id, *profile->avatar);
    return accountInfo->imageUrl;
}

std::optional<QString> MobileUserController::createTime() const {
    if (!accountInfo || !accountInfo->created)
        return std::nullopt;
    // The day is taken after the change to local time: 18:00 UTC is already 02:00 of the next day
    // at UTC+8.
    const Moment local = accountInfo->created->toLocal();
    return QDate(local.year(), local.month(), local.day()).toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<QString> MobileUserController::displayName() const {
    // A nickname that is present but empty is returned as it is, without falling back to the user
    // name. For a signed-in user build() then shows the text for an unset nickname.
    if (profile && profile->nickname)
        return profile->nickname;
    if (accountInfo)
        return accountInfo->userName;
    return std::nullopt;
}

void MobileUserController::onInitState(QWidget *context, ui::MvcView *view) {
    MvcContextController::onInitState(context, view);
    // Not awaited, so the page can appear with what the controller already has and be rebuilt when
    // the answers arrive.
    fireAndForget(refresh());
}

void MobileUserController::onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) {
    MvcContextController::onDidUpdateWidget(context, oldController);
    // A replacing controller starts with the old one's account and profile, so the page does not
    // drop to an empty state while refresh() asks again. For a controller of another kind the cast
    // gives null and nothing is copied.
    if (auto *old = dynamic_cast<MobileUserController *>(oldController); old && old != this) {
        accountInfo = old->accountInfo;
        profile = old->profile;
    }
    fireAndForget(refresh());
}

QCoro::Task<> MobileUserController::refresh() {
    QPointer<MobileUserController> self(this);
    // Matched by _refreshesEnded at the end, so the two counters differ while a refresh is under
    // way.
    ++_refreshes;
    const std::shared_ptr<SessionManager> manager = AccountSession::currentSessionManager();
    if (!manager || !manager->signedInUser()) {
        // With nobody signed in both records are cleared, so that neither the name nor the avatar
        // of the last user stays on the page.
        accountInfo.reset();
        profile.reset();
    } else {
        accountInfo = manager->signedInUser();
        if (const std::shared_ptr<Client> client = userCacheService().getCurrentClient()) {
            try {
                const std::optional<ZorvUserInfo> fetched = co_await client->zorvUser.getUserInfo();
                if (!self)
                    co_return;
                // An empty answer replaces the old profile too, while a failed request leaves it
                // in place.
                profile = fetched;
            } catch (...) {
                // The page shows what it has: the user name, the account's image or the initial.
                if (!self)
                    co_return;
            }
        }
    }
    // The counts run on their own and call updateView() again when they are done. Awaiting them
    // here would hold back the profile until all three had been read.
    fireAndForget(fetchStats());
    updateView();
    ++_refreshesEnded;
}

QCoro::Task<> MobileUserController::fetchStats() {
    QPointer<MobileUserController> self(this);
    // The copy keeps the three functions alive across the waits and unchanged for this run, even
    // if current() is given others meanwhile.
    const MobileUserCounts counts = MobileUserCounts::current();
    try {
        const ZorvResponse notes = co_await counts.notes();
        if (!self)
            co_return;
        // The requests run one after another and each result is stored as it arrives, so a later
        // failure does not lose an earlier number.
        noteCount = mobileUserTotal(notes);
        const ZorvResponse docs = co_await counts.docs();
        if (!self)
            co_return;
        docCount = mobileUserTotal(docs);
        const int sessions = co_await counts.sessions();
        if (!self)
            co_return;
        sessionCount = QString::number(sessions);
    } catch (...) {
        if (!self)
            co_return;
        LogUtil::print(QStringLiteral("[MobileUserController] a count could not be read: ") +
                       describeException(std::current_exception()).text);
        // Only counts still without a value become "0". If notes gives 12 and docs fails on the
        // first run, the page shows 12, 0 and 0; on a later run docs and sessions keep their
        // previous numbers.
        for (std::optional<QString> *count : {&noteCount, &docCount, &sessionCount})
            if (!*count)
                *count = QStringLiteral("0");
    }
    updateView();
}

QCoro::Task<> MobileUserController::handleLogout() {
    QPointer<MobileUserController> self(this);
    // The loading state covers the whole sign-out and is taken back before the move to the login
    // page.
    setIsLoading(true);
    updateView();
    co_await AccountSession::signOutHere(true);
    if (!self)
        co_return;
    setIsLoading(false);
    updateView();
    // The controller may still exist after the wait while its view is no longer attached, and then
    // there is no place to navigate from.
    if (isActive && context)
        Routes::of(context).go(QStringLiteral("/login"));
}

QCoro::Task<bool> MobileUserController::updateAvatar(QByteArray png) {
    const std::shared_ptr<SessionManager> manager = AccountSession::currentSessionManager();
    // An operation that is already running blocks the upload, as does a missing session. The
    // shared pointer to the manager is held by this coroutine until the upload has ended.
    if (!manager || isLoading())
        co_return false;
    QPointer<MobileUserController> self(this);
    // Copied out of the controller because the toast comes after the wait, when the controller and
    // its members may be gone.
    QPointer<QWidget> at = context;
    setIsLoading(true);
    updateView();
    // An exception leaves this false, so after the message it takes the same path as a refused
    // upload: loading ends and the caller gets false.
    bool uploaded = false;
    try {
        uploaded = co_await AccountSession::uploadAvatar(manager, png);
        // The uploader answers false once the server refused every attempt.
        accountToast(at, uploaded ? QStringLiteral("头像修改成功") : QStringLiteral("头像修改失败：上传未成功，请稍后重试"));
    } catch (...) {
        accountToast(at, QStringLiteral("头像修改失败：") + describeException(std::current_exception()).text);
    }
    if (!self)
        co_return false;
    setIsLoading(false);
    updateView();
    // userIcon() builds the address from the profile, so the profile is fetched again before the
    // caller gets true.
    if (uploaded)
        co_await refresh();
    const bool answer = uploaded;
    co_return answer;
}

QCoro::Task<> MobileUserController::pickAvatar(AvatarImagePicker::Source source) {
    QPointer<MobileUserController> self(this);
    QPointer<QWidget> at = context;
    std::optional<QByteArray> png;
    try {
        // Choosing and cropping can take a while, so the helper is given a test that tells whether
        // the page is still there to go on with.
        std::function<bool()> alive = [self] { return self && self->isActive && self->context; };
        png = co_await pickAndCropAvatar(at, source, imagePicker, cropper, alive);
    } catch (...) {
        accountToast(at, QStringLiteral("图片处理失败：") + describeException(std::current_exception()).text);
        co_return;
    }
    // An empty result ends here without a message; only an exception is reported to the user.
    if (!png || !self)
        co_return;
    co_await updateAvatar(*png);
}

// ---- page pieces ----

namespace {

// A hairline in the outline colour.
class MobileUserHairline : public QWidget {
public:
    explicit MobileUserHairline(int indent = 0) : _indent(indent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        // The indent leaves the left part bare: at a width of 360 and an indent of 64 the line is
        // 296 pixels long.
        p.fillRect(QRect(_indent, 0, width() - _indent, 1), MobileKitColors::of(this).outlineVariant);
    }

private:
    int _indent;
};

// A row that calls back when tapped (pressed and released inside it), with a pressed shade.
class MobileUserTapRow : public QWidget {
public:
    explicit MobileUserTapRow(std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (!_pressed)
            return;
        QPainter p(this);
        p.fillRect(rect(), MobileKitColors::at(MobileKitColors::of(this).onSurface, 6));
    }
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() != Qt::LeftButton)
            return;
        // The base handler is not called, so the press stays accepted and the row also gets the
        // release, even when the pointer has left it by then.
        _pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Worked out before _pressed is cleared. A press that slides off the row and ends outside
        // gives no tap.
        const bool tap = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        update();
        if (tap && _onTap) {
            // The callback may lead to a new build(), which deletes this row together with _onTap.
            // The local copy keeps the running function alive, and no member is read after the
            // call.
            const std::function<void()> call = _onTap;
            call();
        }
    }

private:
    std::function<void()> _onTap;
    bool _pressed = false;
};

// A small dot in the error colour over the corner of an icon box.
class MobileUserBadgeDot : public QWidget {
public:
    explicit MobileUserBadgeDot(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("MobileUserBadge"));
        setFixedSize(8, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MobileKitColors::of(this).error);
        p.drawEllipse(QRectF(rect()));
    }
};

// The round avatar: a light grey disc holding the picture or the initial.
class MobileUserAvatarDisc : public QWidget {
public:
    MobileUserAvatarDisc(int side, std::function<void()> onTap) : _onTap(std::move(onTap)) {
        setFixedSize(side, side);
        // Without a callback, as when nobody is signed in, the disc shows no hand cursor and does
        // nothing on a tap.
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const MobileKitColors c = MobileKitColors::of(this);
        p.setBrush(c.surfaceContainerHighest);
        p.drawEllipse(QRectF(rect()));
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (_onTap && rect().contains(event->position().toPoint())) {
            // Copied for the same reason as in the tap row: the call may end with this disc being
            // deleted.
            const std::function<void()> call = _onTap;
            call();
        }
    }

private:
    std::function<void()> _onTap;
};

// The default padding has no side part because the rows bring their own side margins. Cards with
// other content pass a padding of their own.
MobileSurfaceCard *mobileUserCard(QWidget *child, QMarginsF padding = QMarginsF(0, 4, 0, 4)) {
    MobileSurfaceCard::Settings card;
    card.child = child;
    card.padding = padding;
    return new MobileSurfaceCard(std::move(card));
}

// A column of rows with hairlines between them.
QWidget *mobileUserRows(const QList<QWidget *> &rows) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        // Three rows get two lines. The indent of 64 is where a row's text starts: 16 of margin,
        // 36 of icon box and 12 of spacing.
        if (i > 0)
            column->addWidget(new MobileUserHairline(64));
        column->addWidget(rows[i]);
    }
    return box;
}

} // namespace

// ---- page ----

MobileUserPage::MobileUserPage(MobileUserController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // What is made in this constructor stays for the page's life; build() exchanges only the
    // widget inside _scroll.
    setObjectName(QStringLiteral("MobileUserPage"));
    QPointer<MobileUserPage> self(this);

    // Title bar: the person icon, "我的" and the settings button.
    auto *titleBar = new QWidget;
    titleBar->setObjectName(QStringLiteral("MobileUserTitleBar"));
    titleBar->setFixedHeight(52);
    auto *titleLine = new QHBoxLayout(titleBar);
    titleLine->setContentsMargins(16, 0, 8, 0);
    titleLine->setSpacing(10);
    // The bar is made once: its icons take the on-surface colour at each paint, so that they
    // follow a change of brightness (they stayed dark on the dark bar).
    const auto titleIcon = [](const QString &name) {
        auto *icon = new LucideIcon(name, 22);
        // The icon keeps this builder itself, so the captured pointer is valid whenever the icon
        // calls it.
        icon->setColorBuilder([icon] { return MobileKitColors::of(icon).onSurface; });
        return icon;
    };
    titleLine->addWidget(titleIcon(QStringLiteral("user")));
    titleLine->addWidget(new MobileKitText(QStringLiteral("我的"), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1), 1);
    auto *settings = new MobileUserTapRow([self] {
        if (self)
            fireAndForget(Routes::of(self).push(QStringLiteral("/mobile/settings")));
    });
    settings->setObjectName(QStringLiteral("MobileUserSettings"));
    settings->setFixedSize(40, 40);
    auto *settingsBox = new QHBoxLayout(settings);
    settingsBox->setContentsMargins(0, 0, 0, 0);
    settingsBox->addWidget(titleIcon(QStringLiteral("settings")), 0, Qt::AlignCenter);
    _settings = settings;
    titleLine->addWidget(settings);

    // The body scrolls; pulling it down past its top refreshes (the spinner turns until the
    // profile step has ended; the counts may come later).
    _scroll = new QScrollArea;
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content is stretched to the viewport's size when it is smaller, which gives the stretch
    // at the end of build() room to work.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(_scroll);
    makeThinScrollBars(_scroll);
    _pull = new MobileTouchScroll(_scroll);
    _pull->setRefreshHandler([self]() -> QCoro::Task<> {
        // The controller is looked up at each pull and held in a guarded local. Without one the
        // handler ends at once.
        QPointer<MobileUserController> owner = self ? self->userController() : nullptr;
        if (owner)
            co_await owner->refresh();
    });

    auto *frame = new QWidget;
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    frameColumn->addWidget(titleBar);
    frameColumn->addWidget(new MobileUserHairline);
    frameColumn->addWidget(_scroll, 1);
    BackgroundContainer::Settings background;
    background.child = frame;
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(new BackgroundContainer(background));
}

MobileUserController *MobileUserPage::userController() const { return qobject_cast<MobileUserController *>(controller()); }

// Null when the last build made no row with this title, so it also tells which entries are
// present.
QWidget *MobileUserPage::row(const QString &title) const { return _rows.value(title).data(); }

// An unknown label gives an empty string, just like a known label whose value is empty.
QString MobileUserPage::infoValue(const QString &label) const { return _infoValues.value(label); }

QWidget *MobileUserPage::actionItem(const QString &icon, const QString &title, bool danger, std::function<void()> onTap,
                                    bool showBadge, const QString &subtitle) {
    // The icon box gets its colours as values read now, so they stay those of the theme at build
    // time until the next build.
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *row = new MobileUserTapRow(std::move(onTap));
    row->setObjectName(QStringLiteral("MobileUserRow"));
    row->setProperty("title", title);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 12, 10);
    line->setSpacing(12);
    MobileIconBox::Settings iconBox;
    iconBox.icon = icon;
    iconBox.size = 36;
    iconBox.iconSize = 20;
    if (danger) {
        iconBox.iconColor = colors.error;
        iconBox.backgroundColor = MobileKitColors::at(colors.error, 15);
    } else {
        iconBox.iconColor = colors.primary;
        iconBox.backgroundColor = MobileKitColors::at(colors.primary, 14);
    }
    auto *iconView = new MobileIconBox(iconBox);
    if (showBadge) {
        auto *dot = new MobileUserBadgeDot(iconView);
        // The dot is 8 wide and the box 36: starting at x = 27 it ends at 35, one pixel short of
        // the right edge, and it sits one pixel below the top.
        dot->move(36 - 9, 1);
        _aboutBadge = dot;
    }
    line->addWidget(iconView, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleText = new MobileKitText(title, MobileTextStyle::titleSmall, true,
                                        danger ? MobileKitText::Role::error : MobileKitText::Role::onSurface, 1);
    texts->addWidget(titleText);
    if (!subtitle.isEmpty())
        texts->addWidget(new MobileKitText(subtitle, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1));
    line->addLayout(texts, 1);
    line->addWidget(mobileAdaptiveIcon(QStringLiteral("chevron-right"), colors.onSurfaceVariant, 18), 0, Qt::AlignVCenter);
    // Action rows and info rows share this map, so a title must be unique within one build or the
    // later row replaces the earlier one.
    _rows.insert(title, row);
    return row;
}

QWidget *MobileUserPage::infoItem(const QString &icon, const QString &label, const QString &value) {
    const MobileKitColors colors = MobileKitColors::of(this);
    // A plain widget and not a tap row, since an info row has no action. Its value is also kept as
    // text for infoValue().
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("MobileUserInfoRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    MobileIconBox::Settings iconBox;
    iconBox.icon = icon;
    iconBox.size = 36;
    iconBox.iconSize = 20;
    iconBox.iconColor = colors.primary;
    iconBox.backgroundColor = MobileKitColors::at(colors.primary, 14);
    line->addWidget(new MobileIconBox(iconBox), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new MobileKitText(label, MobileTextStyle::caption, false, MobileKitText::Role::onSurfaceVariant, 1));
    texts->addWidget(new MobileKitText(value, MobileTextStyle::bodyMedium, false, MobileKitText::Role::onSurface, 1));
    line->addLayout(texts, 1);
    _rows.insert(label, row);
    _infoValues.insert(label, value);
    return row;
}

void MobileUserPage::showLogoutConfirmDialog() {
    QPointer<MobileUserPage> self(this);
    // The page is passed by value into the coroutine, because the lambda object is gone once this
    // method returns, while the dialog is still open.
    auto ask = [](QPointer<MobileUserPage> page) -> QCoro::Task<> {
        const std::optional<bool> yes = co_await MobileDialog::showConfirm(
            page, QStringLiteral("确认退出"),
            QStringLiteral("退出登录后，本地数据将可能丢失。请确保数据已经同步或备份，避免数据丢失。"), QStringLiteral("退出登录"), true);
        // An empty answer counts as no. The page is tested again since it may have been deleted
        // while the dialog was open.
        if (yes.value_or(false) && page && page->userController())
            co_await page->userController()->handleLogout();
    };
    fireAndForget(ask(self));
}

void MobileUserPage::showExitSystemDialog() {
    QPointer<MobileUserPage> self(this);
    // Differs from the sign-out question in its texts only; a yes ends in the same handleLogout().
    auto ask = [](QPointer<MobileUserPage> page) -> QCoro::Task<> {
        const std::optional<bool> yes = co_await MobileDialog::showConfirm(
            page, QStringLiteral("确认退出"),
            QStringLiteral("退出系统后，本地数据将可能丢失。请确保数据已经同步或备份，避免数据丢失。"), QStringLiteral("退出系统"), true);
        if (yes.value_or(false) && page && page->userController())
            co_await page->userController()->handleLogout();
    };
    fireAndForget(ask(self));
}

void MobileUserPage::showChangePasswordDialog() { fireAndForget(showMobileChangePasswordDialog(this)); }

void MobileUserPage::showAvatarSourceDialog() {
    QPointer<MobileUserController> owner(userController());
    // Both sheet entries copy this function and with it the guarded controller, so they still work
    // after this method has returned.
    auto pick = [owner](AvatarImagePicker::Source source) {
        if (owner)
            fireAndForget(owner->pickAvatar(source));
    };
    QList<MobileActionSheetItem> items;
    MobileActionSheetItem gallery;
    gallery.icon = QStringLiteral("image");
    gallery.label = QStringLiteral("从相册选择");
    gallery.onTap = [pick] { pick(AvatarImagePicker::Source::gallery); };
    items << gallery;
    MobileActionSheetItem camera;
    camera.icon = QStringLiteral("camera");
    camera.label = QStringLiteral("拍照");
    camera.onTap = [pick] { pick(AvatarImagePicker::Source::camera); };
    items << camera;
    fireAndForget(showMobileActionSheet(this, QStringLiteral("更换头像"), items));
}

void MobileUserPage::build() {
    MobileUserController *c = userController();
    if (!c)
        return;
    QPointer<MobileUserPage> self(this);
    // Read once, so that the sections below agree on whether someone is signed in.
    const bool signedIn = c->isLoggedIn();
    // These describe the old content, which setWidget() deletes further down. They are emptied
    // first, and the new rows then register themselves while they are made.
    _rows.clear();
    _infoValues.clear();
    _counts.clear();
    _aboutBadge = nullptr;
    _avatar = nullptr;
    _initial = nullptr;
    // Turns a path into a tap action. The path is copied into it, and the page is checked at the
    // moment of the tap.
    auto push = [self](const QString &location) {
        return [self, location] {
            if (self)
                fireAndForget(Routes::of(self).push(location));
        };
    };

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);

    // Profile card.
    const std::optional<QString> name = c->displayName();
    const std::optional<QString> icon = c->userIcon();
    std::function<void()> tapAvatar;
    if (signedIn)
        tapAvatar = [self] {
            if (self)
                self->showAvatarSourceDialog();
        };
    auto *disc = new MobileUserAvatarDisc(64, tapAvatar);
    disc->setObjectName(QStringLiteral("MobileUserAvatar"));
    auto *discBox = new QVBoxLayout(disc);
    discBox->setContentsMargins(0, 0, 0, 0);
    if (signedIn && icon && !icon->isEmpty()) {
        AccountAvatar::Settings look;
        look.diameter = 64;
        look.iconSize = 28;
        // The picture lies over the disc without margins, so it is given the tap action itself.
        look.onClick = tapAvatar;
        _avatar = new AccountAvatar(look);
        _avatar->setUrl(*icon);
        discBox->addWidget(_avatar);
    } else {
        // The first character may take two UTF-16 units: a name starting with an emoji gives both
        // halves, "Zorv" gives "Z" and a missing name gives "?". Taking one unit from a pair would
        // leave half a character that cannot be drawn.
        const QString initial = name && !name->isEmpty() ? QString(*name).left(name->at(0).isHighSurrogate() ? 2 : 1) : QStringLiteral("?");
        _initial = new MobileKitText(initial, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurfaceVariant, 1);
        _initial->setAlignment(Qt::AlignCenter);
        // Lets a tap on the letter reach the disc, which holds the action.
        _initial->setAttribute(Qt::WA_TransparentForMouseEvents);
        discBox->addWidget(_initial, 0, Qt::AlignCenter);
    }
    auto *profile = new QWidget;
    auto *profileLine = new QHBoxLayout(profile);
    profileLine->setContentsMargins(0, 0, 0, 0);
    profileLine->setSpacing(16);
    profileLine->addWidget(disc, 0, Qt::AlignVCenter);
    auto *who = new QVBoxLayout;
    who->setSpacing(4);
    QString shownName = QStringLiteral("未登录");
    if (signedIn)
        shownName = name && !name->isEmpty() ? *name : QStringLiteral("未设置昵称");
    _name = new MobileKitText(shownName, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    _name->setObjectName(QStringLiteral("MobileUserName"));
    who->addWidget(_name);
    // Stays null for a signed-in user without a signature, and the name then stands alone.
    _hint = nullptr;
    if (!signedIn) {
        _hint = new MobileKitText(QStringLiteral("请登录以使用完整功能"), MobileTextStyle::bodySmall, false,
                                  MobileKitText::Role::onSurfaceVariant, 2);
    } else if (c->profile && c->profile->signature && !c->profile->signature->isEmpty()) {
        _hint = new MobileKitText(*c->profile->signature, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 2);
    }
    if (_hint)
        who->addWidget(_hint);
    profileLine->addLayout(who, 1);
    column->addWidget(mobileUserCard(profile, QMarginsF(16, 16, 16, 16)));

    // Counts.
    auto *counts = new QWidget;
    auto *countLine = new QHBoxLayout(counts);
    countLine->setContentsMargins(0, 0, 0, 0);
    countLine->setSpacing(8);
    const QList<QPair<std::optional<QString>, QString>> boxes = {
        {c->noteCount, QStringLiteral("笔记")}, {c->docCount, QStringLiteral("仓库")}, {c->sessionCount, QStringLiteral("会话")}};
    for (const auto &[value, caption] : boxes) {
        auto *cell = new QWidget;
        auto *cellColumn = new QVBoxLayout(cell);
        cellColumn->setContentsMargins(0, 0, 0, 0);
        cellColumn->setSpacing(2);
        // A count that has not been fetched reads "0" until fetchStats() brings the number. The
        // cells go into _counts in the order notes, docs, sessions.
        auto *number = new MobileKitText(value.value_or(QStringLiteral("0")), MobileTextStyle::titleMedium, true,
                                         MobileKitText::Role::primary, 1);
        number->setAlignment(Qt::AlignHCenter);
        auto *label = new MobileKitText(caption, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        label->setAlignment(Qt::AlignHCenter);
        cellColumn->addWidget(number);
        cellColumn->addWidget(label);
        _counts << number;
        countLine->addWidget(mobileUserCard(cell, QMarginsF(8, 12, 8, 12)), 1);
    }
    column->addWidget(counts);

    if (!signedIn)
        column->addWidget(mobileUserCard(actionItem(QStringLiteral("log-in"), QStringLiteral("登录"), false,
                                                    push(QStringLiteral("/mobile/login")))));

    if (signedIn) {
        QList<QWidget *> info;
        info << infoItem(QStringLiteral("user"), QStringLiteral("用户名"), name.value_or(QString()));
        info << infoItem(QStringLiteral("mail"), QStringLiteral("邮箱"), c->accountInfo ? c->accountInfo->email : QString());
        // The row is left out when the creation time is unknown, so this card has two or three
        // rows.
        if (const std::optional<QString> created = c->createTime())
            info << infoItem(QStringLiteral("calendar"), QStringLiteral("注册日期"), *created);
        column->addWidget(mobileUserCard(mobileUserRows(info)));
    }

    // Entries.
    QList<QWidget *> entries;
    entries << actionItem(QStringLiteral("users"), QStringLiteral("AI团队"), false, push(QStringLiteral("/mobile/ai-team")));
    // The theme summary here and the update mark on the last entry are read while building, so a
    // change shows after the next build.
    entries << actionItem(QStringLiteral("palette"), QStringLiteral("配色主题"), false,
                          [self] {
                              if (self)
                                  fireAndForget(showMobileThemeSheet(self));
                          },
                          false, mobileThemeSummary());
    entries << actionItem(QStringLiteral("layout-grid"), QStringLiteral("工作空间"), false, push(QStringLiteral("/mobile/space/list")));
    entries << actionItem(QStringLiteral("refresh-cw"), QStringLiteral("同步队列"), false, push(QStringLiteral("/mobile/sync/list")));
    entries << actionItem(QStringLiteral("wifi"), QStringLiteral("局域网"), false, push(QStringLiteral("/mobile/lan")));
    entries << actionItem(QStringLiteral("settings"), QStringLiteral("设置"), false, push(QStringLiteral("/mobile/settings")));
    entries << actionItem(QStringLiteral("info"), QStringLiteral("关于"), false, push(QStringLiteral("/mobile/about")),
                          AppVersionService::instance().hasUpdate());
    column->addWidget(mobileUserCard(mobileUserRows(entries)));

    if (signedIn) {
        QList<QWidget *> account;
        account << actionItem(QStringLiteral("pencil"), QStringLiteral("编辑资料"), false, push(QStringLiteral("/mobile/user/editProfile")));
        account << actionItem(QStringLiteral("lock"), QStringLiteral("修改密码"), false, [self] {
            if (self)
                self->showChangePasswordDialog();
        });
        account << actionItem(QStringLiteral("log-out"), QStringLiteral("退出登录"), true, [self] {
            if (self)
                self->showLogoutConfirmDialog();
        });
        column->addWidget(mobileUserCard(mobileUserRows(account)));
    }

    // This holds only when nobody is signed in, so the card appears together with the login card
    // and not with the account card above.
    if (c->isLocalModeNotLoggedIn())
        column->addWidget(mobileUserCard(actionItem(QStringLiteral("log-out"), QStringLiteral("退出系统"), true, [self] {
            if (self)
                self->showExitSystemDialog();
        })));
    // Takes up spare height, which keeps the cards at the top when they are shorter than the
    // viewport.
    column->addStretch(1);

    // The content again: every part follows the controller. The scroll position stays.
    const int scrolled = _scroll->verticalScrollBar()->value();
    _scroll->setWidget(content);
    if (scrolled > 0) {
        QPointer<QScrollArea> scroll(_scroll);
        // The new content may not be laid out yet, and a value set now could be cut to an outdated
        // range. The queued call runs once control is back in the event loop. If the content has
        // become shorter, the bar limits the value: 400 with a maximum of 250 becomes 250.
        QMetaObject::invokeMethod(
            _scroll,
            [scroll, scrolled] {
                if (scroll)
                    scroll->verticalScrollBar()->setValue(scrolled);
            },
            Qt::QueuedConnection);
    }
}

} // namespace zorv
