#pragma once
// The avatar dialog: the current avatar or the newly chosen picture, "相册"
// and "拍照" to choose one (cropped square), "清除" and "保存", which uploads it.
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/common_records.h"
#include "zorvline_client/session_manager.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>

#include <functional>
#include <optional>

namespace zorv {

class AccountAvatar;
class AccountButtonRow;
class DesktopText;

// Where a new avatar comes from: the picture's bytes, none when the user cancelled.
struct AvatarImagePicker {
    enum class Source { gallery, camera };
    static constexpr qint64 kMaxFileBytes = 30 * 1024 * 1024;
    using Pick = std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *context, Source source)>;
    // A file chooser for the gallery, the camera dialog for the camera.
    static QCoro::Task<std::optional<QByteArray>> pickFromSystem(QWidget *context, Source source);
};

// How a picked picture is cropped square (the crop dialog unless replaced): none when cancelled.
using AvatarCropper = std::function<QCoro::Task<std::optional<QImage>>(QWidget *context, QImage image, QString tag)>;

// Picks a picture from the source, reads it and has it cropped square under the tag
// "avatar_cropper_" + the time in ms: its PNG bytes, or none when the user cancelled or `alive`
// says the screen went away meanwhile. Throws when the picture cannot be read or encoded.
QCoro::Task<std::optional<QByteArray>> pickAndCropAvatar(QPointer<QWidget> context, AvatarImagePicker::Source source,
                                                         AvatarImagePicker::Pick pick, AvatarCropper crop,
                                                         std::function<bool()> alive);

class ChangeAvatarController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit ChangeAvatarController(AvatarImagePicker::Pick picker = {}, QObject *parent = nullptr);

    std::optional<AccountRecord> account;
    std::optional<ZorvUserInfo> profile;
    // The cropped picture, PNG-encoded.
    std::optional<QByteArray> newImage;
    AvatarImagePicker::Pick imagePicker;
    // How the picture is cropped (the crop dialog unless replaced).
    AvatarCropper cropper;

    // The avatar address of the profile's picture (never the account's image); empty when unknown.
    QString currentAvatar() const;
    QImage selectedImage() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    QCoro::Task<> fetchUserInfo();
    QCoro::Task<> pickImageFromGallery();
    QCoro::Task<> pickImageFromCamera();
    void clearNewImage();
    QCoro::Task<bool> uploadAvatar();
    bool uploading() const { return _uploading; }

private:
    QCoro::Task<> pickAndCropImage(AvatarImagePicker::Source source);
    bool _uploading = false;
};

class ChangeAvatarPage : public ui::MvcView {
    Q_OBJECT
public:
    explicit ChangeAvatarPage(ChangeAvatarController *controller, QWidget *parent = nullptr);
    ChangeAvatarController *avatarController() const;
    AccountAvatar *preview() const { return _preview; }
    QWidget *newBadge() const { return _badge; }
    DesktopText *caption() const { return _caption; }
    QWidget *galleryButton() const { return _gallery; }
    QWidget *cameraButton() const { return _camera; }
    AccountButtonRow *saveRow() const { return _saveRow; }
    void pressSave();

protected:
    void build() override;

private:
    AccountAvatar *_preview;
    QWidget *_badge;
    DesktopText *_caption;
    QWidget *_gallery;
    QWidget *_camera;
    AccountButtonRow *_saveRow;
};

} // namespace zorv
