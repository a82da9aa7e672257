/*
 * Lets the user pick or photograph a picture, crop it and upload it as the account's avatar. The
 * controller holds the state: the account and profile fetched at the start, and the cropped PNG
 * waiting to be saved. Each change ends in updateView, and the page's build turns that state into
 * what is shown. Nearly all the work is in coroutines that can outlive the dialog, so weak
 * pointers are checked after the waits before members are used again.
 */
#include "features/account/desktop/change_avatar_page.h"
#include "moc_change_avatar_page.cpp"

#include "features/sync/service/server_storage/resumable_upload.h"
#include "features/account/service/user_service.h"
#include "features/account/ui/account_avatar.h"
#include "features/account/ui/account_form.h"
#include "features/account/ui/account_session.h"
#include "features/account/ui/avatar_crop_dialog.h"
#include "features/account/desktop/camera_capture_dialog.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"
#include "kit/icons/lucide_icon.h"
#include "zorvline_client/authentication_key_manager.h"
#include "zorvline_client/client.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"
#include "zorv_ui/file_dialogs.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace zorv {
namespace {

constexpr int kChangeAvatarSide = 126;
// A picture for cropping is kept no larger than this (the avatar itself is at most 512).
constexpr int kChangeAvatarCropSide = 2048;

// The file's bytes, read on a worker; a file larger than the picker's limit is refused.
QByteArray changeAvatarReadFile(const QString &path) {
    // Errors are thrown on the worker and come out again where the future is awaited;
    // pickAndCropImage turns them into a toast.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // The size is checked before reading, so an oversized file is never loaded. A file of exactly
    // the limit is accepted.
    if (file.size() > AvatarImagePicker::kMaxFileBytes)
        throw std::runtime_error("图片文件过大");
    return file.readAll();
}

// An empty result means that encoding failed; pickAndCropAvatar checks for it after the crop.
QByteArray changeAvatarPng(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// "新" on the primary colour, radius 8.
class ChangeAvatarBadge : public QWidget {
public:
    ChangeAvatarBadge() { setFixedSize(28, 18); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        QFont f = font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("新"));
    }
};

// A surface with the icon at 24 in the strong primary colour above the label.
AccountTapBox *changeAvatarPickButton(const QString &icon, const QString &label, std::function<void()> onTap) {
    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    auto *glyph = new LucideIcon(icon, 24);
    // The colours are given as functions that ask for the current theme, not as values fixed when
    // the button is made.
    glyph->setColorBuilder([] { return DesktopLayoutTokens::primaryStrongColor(currentDesktopTheme()); });
    box->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *text = new DesktopText(label, [](const DesktopTheme &c) {
        DesktopTextStyle s = DesktopLayoutTokens::dialogBodyStyle(c);
        s.weight = 600;
        return s;
    });
    text->setAlignment(Qt::AlignHCenter);
    box->addWidget(text);
    auto *button = new AccountTapBox(
        {column, QMargins(12, 14, 12, 14), 8, [] { return DesktopLayoutTokens::neutralSurfaceRaisedColor(currentDesktopTheme()); },
         [] { return DesktopLayoutTokens::line(currentDesktopTheme()); }},
        std::move(onTap));
    // Together with the equal stretch in the page's row this makes both buttons the same width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

// An empty optional means that the user cancelled; a file that cannot be read throws instead, so
// callers can tell the two apart.
QCoro::Task<std::optional<QByteArray>> AvatarImagePicker::pickFromSystem(QWidget *context, Source source) {
    if (source == Source::camera) {
        const std::optional<QImage> picture = co_await CameraCaptureDialog::capture(context);
        if (!picture)
            co_return std::nullopt;
        co_return changeAvatarPng(*picture);
    }
    // The file dialog returns its path directly, so the context is not used after a wait on this
    // branch.
    const QString path = ui::openFileName(context ? context->window() : nullptr, QStringLiteral("选择图片"),
                                          QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp)"));
    if (path.isEmpty())
        co_return std::nullopt;
    // The path is copied into the worker's lambda, and awaiting the future leaves the event loop
    // running while the file is read.
    QFuture<QByteArray> reading = QtConcurrent::run([path] { return changeAvatarReadFile(path); });
    const QByteArray bytes = co_await reading;
    co_return bytes;
}

// An empty picker falls back to the system one. Picker and cropper are both stored as replaceable
// functions, so the flow can run without real dialogs.
ChangeAvatarController::ChangeAvatarController(AvatarImagePicker::Pick picker, QObject *parent)
    : MvcContextController(parent), imagePicker(picker ? std::move(picker) : AvatarImagePicker::Pick(&AvatarImagePicker::pickFromSystem)),
      cropper(&AvatarCropDialog::crop) {}

// Needs the account, its profile and an avatar entry, and an account id other than 0; otherwise
// the address is empty.
QString ChangeAvatarController::currentAvatar() const {
    if (account && profile && profile->avatar && account->id != 0)
        return AccountSession::avatarAddress(account->id, *profile->avatar);
    return QString();
}

// Decodes anew at each call. The format can be fixed to PNG because newImage is only ever filled
// with the output of changeAvatarPng.
QImage ChangeAvatarController::selectedImage() const {
    if (!newImage)
        return {};
    return QImage::fromData(*newImage, "PNG");
}

void ChangeAvatarController::onInitState(QWidget *context, ui::MvcView *view) {
    MvcContextController::onInitState(context, view);
    // Not waited for: the page appears at once and is filled in when the answer comes.
    fireAndForget(fetchUserInfo());
}

QCoro::Task<> ChangeAvatarController::fetchUserInfo() {
    // The controller may be destroyed while the request is under way. The answer therefore goes
    // into a local first, and members are touched again only after the check.
    QPointer<ChangeAvatarController> self(this);
    account = AccountSession::currentAccount();
    std::optional<ZorvUserInfo> fetched;
    if (const std::shared_ptr<Client> client = userCacheService().getCurrentClient()) {
        // A failure is not caught here: it reaches the uncaught-error handler.
        std::optional<ZorvUserInfo> answer = co_await client->zorvUser.getUserInfo();
        fetched = std::move(answer);
    }
    if (!self)
        co_return;
    // Without a client the profile is emptied here, and the view is still updated.
    profile = fetched;
    updateView();
}

QCoro::Task<> ChangeAvatarController::pickImageFromGallery() { co_await pickAndCropImage(AvatarImagePicker::Source::gallery); }

QCoro::Task<> ChangeAvatarController::pickImageFromCamera() { co_await pickAndCropImage(AvatarImagePicker::Source::camera); }

// Drops only the picture that was not saved yet; build then goes back to the avatar of the
// profile.
void ChangeAvatarController::clearNewImage() {
    newImage.reset();
    updateView();
}

// The flow from source to cropped PNG, kept free of the controller: picker, cropper and the test
// for a living screen are all passed in. Empty means cancelled or closed, while a picture that
// cannot be read or encoded throws.
QCoro::Task<std::optional<QByteArray>> pickAndCropAvatar(QPointer<QWidget> context, AvatarImagePicker::Source source,
                                                         AvatarImagePicker::Pick pick, AvatarCropper crop,
                                                         std::function<bool()> alive) {
    const std::optional<QByteArray> bytes = co_await pick(context, source);
    // Cancelled, or the screen closed meanwhile.
    if (!bytes || !alive())
        co_return std::nullopt;
    const QByteArray picked = *bytes;
    // Decoding runs on a worker with its own copy of the bytes and the side limit of 2048, so a
    // large photo does not block the window.
    QFuture<QImage> decoding = QtConcurrent::run([picked] { return AccountAvatarCache::decode(picked, kChangeAvatarCropSide); });
    const QImage image = co_await decoding;
    // Asked before the null test, so that a screen closed meanwhile ends quietly instead of
    // raising an error nobody is there to see.
    if (!alive())
        co_return std::nullopt;
    if (image.isNull())
        throw std::runtime_error("无法读取这张图片");
    // The time in milliseconds gives each crop its own tag.
    const QString tag = QStringLiteral("avatar_cropper_") + QString::number(QDateTime::currentMSecsSinceEpoch());
    const std::optional<QImage> cropped = co_await crop(context, image, tag);
    if (!cropped || !alive())
        co_return std::nullopt;
    // The crop is encoded on the calling thread, unlike the reading and decoding above.
    const QByteArray png = changeAvatarPng(*cropped);
    if (png.isEmpty())
        throw std::runtime_error("无法编码图片");
    co_return png;
}

QCoro::Task<> ChangeAvatarController::pickAndCropImage(AvatarImagePicker::Source source) {
    // Both pointers are taken before the first wait; afterwards the controller's own members may
    // no longer exist.
    QPointer<ChangeAvatarController> self(this);
    QPointer<QWidget> at = context;
    try {
        // A controller that still exists but is not active any more counts as closed too.
        std::function<bool()> alive = [self] { return self && self->isActive; };
        const std::optional<QByteArray> png = co_await pickAndCropAvatar(at, source, imagePicker, cropper, alive);
        // On cancelling, a picture chosen earlier stays in place.
        if (!png || !self)
            co_return;
        newImage = *png;
        updateView();
    } catch (...) {
        // Catches what the worker, the decoding and the encoding throw. The toast uses the local
        // pointer, not the controller's member, as the controller may be gone.
        accountToast(at, QStringLiteral("图片处理失败：") + describeException(std::current_exception()).text);
    }
}

// True only when the server took the picture. It never throws for a failed upload, as the job
// turns exceptions into a toast.
QCoro::Task<bool> ChangeAvatarController::uploadAvatar() {
    QPointer<QWidget> toastContext = context;
    if (!newImage) {
        accountToast(toastContext, QStringLiteral("请先选择图片"));
        co_return false;
    }
    // One upload at a time.
    if (_uploading)
        co_return false;
    QPointer<ChangeAvatarController> self(this);
    // A copy, so clearing or choosing another picture during the upload does not change what is
    // sent.
    const QByteArray bytes = *newImage;
    // Set before the first wait; a second call that comes in meanwhile returns false at the check
    // above.
    _uploading = true;
    // The job returns nothing, so its outcome travels through this shared flag.
    auto done = std::make_shared<bool>(false);
    // The job must stay a local of this coroutine: a lambda coroutine reads its captures from the
    // closure, which has to live until the wait below is over. It captures no pointer to the
    // controller, so it can finish without it.
    std::function<QCoro::Task<>()> job = [done, bytes, toastContext]() -> QCoro::Task<> {
        try {
            const std::shared_ptr<SessionManager> manager = AccountSession::currentSessionManager();
            // Without a session manager nothing is sent, and the result stays false.
            if (!manager)
                co_return;
            const bool uploaded = co_await AccountSession::uploadAvatar(manager, bytes);
            if (uploaded) {
                accountToast(toastContext, QStringLiteral("头像修改成功"));
                *done = true;
            } else {
                accountToast(toastContext, QStringLiteral("头像修改失败：上传未成功，请稍后重试"));
            }
        } catch (...) {
            accountToast(toastContext, QStringLiteral("头像修改失败：") + describeException(std::current_exception()).text);
        }
    };
    co_await loading(job);
    // Reached after a failure as well, since the job swallows its exceptions; otherwise the save
    // button would stay busy for good.
    if (self) {
        self->_uploading = false;
        self->updateView();
    }
    co_return *done;
}

// Only builds the widgets; texts, images and visibility come from build. The button callbacks hold
// a weak pointer to the page and ask for the controller at each press.
ChangeAvatarPage::ChangeAvatarPage(ChangeAvatarController *controller, QWidget *parent) : MvcView(controller, parent) {
    setObjectName(QStringLiteral("ChangeAvatarPage"));
    QPointer<ChangeAvatarPage> self(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The preview with its badge over the top-right edge.
    auto *holder = new QWidget;
    // 126 + 16 = 142 wide and 126 + 8 = 134 high. The preview at (8, 8) reaches 134 both ways, and
    // the badge, 28 wide at x = 126 - 14 = 112, ends at 140, so neither is cut off.
    holder->setFixedSize(kChangeAvatarSide + 16, kChangeAvatarSide + 8);
    _preview = new AccountAvatar({.diameter = kChangeAvatarSide,
                                  .iconSize = 54,
                                  .iconColor = [] { return DesktopLayoutTokens::faintColor(currentDesktopTheme()); },
                                  .borderColor = [] { return DesktopLayoutTokens::line(currentDesktopTheme()); }},
                                 holder);
    _preview->setObjectName(QStringLiteral("ChangeAvatarPreview"));
    _preview->move(8, 8);
    _badge = new ChangeAvatarBadge;
    // Given to the holder after the preview, which puts it on top; siblings are stacked in the
    // order they are added.
    _badge->setParent(holder);
    _badge->move(kChangeAvatarSide - 14, 6);
    column->addWidget(holder, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    _caption = new DesktopText(QString(), [](const DesktopTheme &c) { return DesktopLayoutTokens::dialogMutedStyle(c); });
    _caption->setAlignment(Qt::AlignHCenter);
    column->addWidget(_caption);
    column->addSpacing(22);

    auto *picks = new QHBoxLayout;
    picks->setSpacing(12);
    _gallery = changeAvatarPickButton(QStringLiteral("images"), QStringLiteral("相册"), [self] {
        if (self && self->avatarController())
            fireAndForget(self->avatarController()->pickImageFromGallery());
    });
    _gallery->setObjectName(QStringLiteral("ChangeAvatarGallery"));
    _camera = changeAvatarPickButton(QStringLiteral("camera"), QStringLiteral("拍照"), [self] {
        if (self && self->avatarController())
            fireAndForget(self->avatarController()->pickImageFromCamera());
    });
    _camera->setObjectName(QStringLiteral("ChangeAvatarCamera"));
    picks->addWidget(_gallery, 1);
    picks->addWidget(_camera, 1);
    column->addLayout(picks);
    column->addSpacing(18);
    _saveRow = new AccountButtonRow({
        .secondaryLabel = QStringLiteral("清除"),
        .onSecondary = [self] {
            if (self && self->avatarController())
                self->avatarController()->clearNewImage();
        },
        .primaryLabel = QStringLiteral("保存"),
        .onPrimary = [self] {
            if (self)
                self->pressSave();
        },
    });
    column->addWidget(_saveRow);

    DesktopDialogFrameSettings s;
    s.title = QStringLiteral("修改头像");
    s.icon = QStringLiteral("camera");
    s.width = 400;
    s.content = content;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DesktopDialogFrame(s));
}

ChangeAvatarController *ChangeAvatarPage::avatarController() const {
    return qobject_cast<ChangeAvatarController *>(controller());
}

// Ignores presses during an upload and closes the dialog with true only after a success; after a
// failure it stays open with the picture still chosen, ready for another try.
void ChangeAvatarPage::pressSave() {
    ChangeAvatarController *c = avatarController();
    if (!c || c->uploading())
        return;
    // The pointers are parameters, not captures. Parameters are copied into the coroutine's frame,
    // while this closure is gone as soon as pressSave returns.
    auto run = [](QPointer<ChangeAvatarPage> self, QPointer<ChangeAvatarController> c) -> QCoro::Task<> {
        const bool uploaded = co_await c->uploadAvatar();
        // The page may have been closed during the upload, so it is tested before closing.
        if (uploaded && self)
            closeDesktopDialog(self, true);
    };
    fireAndForget(run(QPointer<ChangeAvatarPage>(this), QPointer<ChangeAvatarController>(c)));
}

// Sets each widget that depends on the state at every run, in both directions, so it can be called
// any number of times and in any order of picking and clearing.
void ChangeAvatarPage::build() {
    ChangeAvatarController *c = avatarController();
    if (!c)
        return;
    const bool chosen = c->newImage.has_value();
    if (chosen)
        _preview->setImage(c->selectedImage());
    else {
        // The chosen picture is taken out first, so that it does not stay in the preview after
        // "清除"; then the profile's address is set, which is empty when there is no avatar.
        _preview->setImage(QImage());
        _preview->setUrl(c->currentAvatar());
    }
    _badge->setVisible(chosen);
    _caption->setText(chosen ? QStringLiteral("已选择新头像") : QStringLiteral("当前头像"));
    // Saving and clearing are offered only while there is a new picture.
    _saveRow->setVisible(chosen);
    _saveRow->setBusy(c->uploading());
}

} // namespace zorv
