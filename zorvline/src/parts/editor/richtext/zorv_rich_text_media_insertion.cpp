/*
 * Carries a picked image or video from the file picker through an asset store into the rich-text
 * editor, with toasts for failures and a focus request to the editor. Both insertions are
 * coroutines that record their editor, store, controller and widget in a MediaInsertTarget before
 * the first wait, then test it after each wait before acting on the result. The picker is
 * replaceable through one shared slot. The busy state lives as a property on the controller, so
 * menus can read it between waits, and it has to be cleared on normal and exceptional exits alike.
 */
#include "parts/editor/richtext/zorv_rich_text_media_insertion.h"

#include "parts/editor/richtext/rich_content_support.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_image_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_video_store.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_input.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_shared/log_util.h"
#include "zorv_ui/file_dialogs.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace zorv {
namespace {

// Names of dynamic properties on the controller. They are separate, so a running image insertion
// does not block a video one, or the reverse.
constexpr const char *kImageInsertFlag = "zorv-rich-text-image-insert-state";
constexpr const char *kVideoInsertFlag = "mobile-rich-text-media-insert-video";

// The arguments are taken by value because the coroutine outlives the call that starts it;
// references could dangle by the time it resumes.
QCoro::Task<std::optional<QList<RichTextPickedFile>>> platformFilePicker(QStringList extensions, bool withData) {
    // The dialog has no parent widget to delete it, so this coroutine does. The QPointer becomes
    // null if something else destroys the dialog during the wait.
    QPointer<QFileDialog> dialog = new QFileDialog(nullptr, QString(), ui::fileDialogFolder());
    // The dialog must survive its own closing, since the chosen files are read from it after
    // finished() has fired.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e;
    // One filter holds all patterns: png and jpg become "*.png *.jpg", so the user sees both kinds
    // at once.
    dialog->setNameFilter(patterns.join(u' '));
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    std::optional<QList<RichTextPickedFile>> picked;
    // Cancelling, a vanished dialog and an empty selection all leave the result unset, which
    // callers treat as nothing chosen.
    if (dialog && result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        QList<RichTextPickedFile> files;
        ui::rememberFileDialogPick(dialog->selectedFiles().first());
        for (const QString &path : dialog->selectedFiles()) {
            RichTextPickedFile file;
            file.path = path;
            file.name = QFileInfo(path).fileName();
            file.size = QFileInfo(path).size();
            // When the file can't be opened, bytes stays unset while path, name and size are still
            // returned.
            if (withData) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    file.bytes = f.readAll();
            }
            files.append(std::move(file));
        }
        picked = std::move(files);
    }
    // Deletion waits for the event loop, because this code may be running from within the dialog's
    // own finished() signal.
    if (dialog)
        dialog->deleteLater();
    co_return picked;
}

// A function-local static is built on first use, so the slot is ready however early a picker is
// set.
RichTextFilePicker &filePickerStorage() {
    static RichTextFilePicker picker;
    return picker;
}

// Returns a copy, which callers keep in a local over their wait. A lambda coroutine's captures
// live in its function object, so replacing the stored picker meanwhile must not destroy the one
// still running.
RichTextFilePicker currentFilePicker() {
    const RichTextFilePicker &set = filePickerStorage();
    return set ? set : RichTextFilePicker(platformFilePicker);
}

// What an insertion started with; it is current while all of it still holds.
struct MediaInsertTarget {
    QPointer<QWidget> context;
    QPointer<ZorvRichContentController> controller;
    // editor and store are kept as plain addresses to compare. The editor is used only after it
    // has been matched with the controller's present one; the insertion's own shared_ptr keeps the
    // store alive, so its address can't be reused.
    richtext::ZorvRichTextController *editor = nullptr;
    const void *store = nullptr;
    bool video = false;
    // When set, the widget must also still resolve to the same controller. Video insertion on the
    // desktop turns this off.
    bool lookup = true;

    // Dereferences controller without a test, so isCurrent() checks it first. The two store types
    // are reduced to untyped addresses to be compared with one field.
    const void *storeNow() const {
        ZorvLineRichTextAssetAdapter *adapter = controller->assetAdapter();
        if (!adapter)
            return nullptr;
        return video ? static_cast<const void *>(adapter->externalVideoStore().get())
                     : static_cast<const void *>(adapter->externalImageStore().get());
    }
    // The null tests come first because the later ones use both pointers. The answer holds only
    // until the next co_await; after that it has to be asked again.
    bool isCurrent() const {
        if (!context || !controller)
            return false;
        if (controller->richTextLoadError())
            return false;
        if (controller->richTextController() != editor)
            return false;
        if (storeNow() != store)
            return false;
        if (lookup && ui::findController<ZorvRichContentController>(context) != controller.data())
            return false;
        return true;
    }
    // Asks less than isCurrent(): the widget may be gone, but the controller must still hold the
    // same editor.
    void focus() const {
        if (controller && controller->richTextController() == editor && editor)
            editor->requestFocus();
    }
    // Empty text shows nothing, which lets a failure text function return an empty string for a
    // silent outcome.
    void toast(const QString &text) const {
        if (context && !text.isEmpty())
            richContentControllerUi().toast(text, context);
    }
};

// Null is accepted because the controller may have been destroyed by the time an insertion ends
// and clears its flag.
void setInsertFlag(ZorvRichContentController *controller, const char *flag, bool value) {
    if (!controller)
        return;
    controller->setProperty(flag, value);
    controller->updateView();
}

} // namespace

// Setting an empty function brings the platform picker back, since currentFilePicker() falls back
// on it.
void setRichTextFilePicker(RichTextFilePicker picker) { filePickerStorage() = std::move(picker); }

// A property that was never set reads as an invalid QVariant, whose toBool() is false, so no
// initialisation is needed.
bool ZorvRichTextMediaInsertion::isInsertingImage(const ZorvRichContentController *controller) {
    return controller && controller->property(kImageInsertFlag).toBool();
}

bool ZorvRichTextMediaInsertion::isInsertingVideo(const ZorvRichContentController *controller) {
    return controller && controller->property(kVideoInsertFlag).toBool();
}

const QStringList &ZorvRichTextMediaInsertion::supportedImagePickerExtensions() {
    // Written without dots, because platformFilePicker() puts "*." in front of each entry.
    static const QStringList extensions{QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                        QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("bmp")};
    return extensions;
}

// Tries the name, then the path, and the contents last. A file called "photo" with no extension
// can therefore pass only when its bytes were loaded and are recognised.
bool ZorvRichTextMediaInsertion::isSupportedPickedImage(const RichTextPickedFile &file) {
    if (richtext::externalImageExtensionFromFileName(file.name))
        return true;
    if (richtext::externalImageExtensionFromFileName(file.path))
        return true;
    return file.bytes && richtext::externalImageExtensionFromBytes(*file.bytes).has_value();
}

QString ZorvRichTextMediaInsertion::imageAssetFailureText(std::optional<richtext::ExternalImageInputRejectionReason> reason) {
    using R = richtext::ExternalImageInputRejectionReason;
    if (!reason)
        return QStringLiteral("图片插入失败");
    // There is no default case, so a compiler can warn about a reason left out; the return below
    // the switch covers values outside the list.
    switch (*reason) {
    case R::unsupportedImageType: return QStringLiteral("不支持的图片格式");
    case R::emptyData:
    case R::missingFileLocation:
    case R::directory:
    case R::unsupportedUriScheme:
    case R::fileNotFound:
    case R::notAFile:
    case R::fileAccessFailed: return QStringLiteral("无法读取图片文件");
    case R::writeFailed: return QStringLiteral("图片资源保存失败");
    case R::unsupportedPlatform: return QStringLiteral("当前平台不支持插入图片");
    }
    return QStringLiteral("图片插入失败");
}

QString ZorvRichTextMediaInsertion::videoAssetFailureText(const std::optional<ZorvLineRichTextVideoAssetFailure> &failure) {
    using R = ZorvLineRichTextVideoAssetFailureReason;
    if (!failure)
        return QStringLiteral("视频插入失败");
    switch (failure->reason) {
    // toast() ignores empty text, so a cancelled preparation stays silent.
    case R::canceled: return QString();
    case R::unsupportedType: {
        // The store's own message wins if it is more than whitespace; otherwise the general text
        // is used.
        const QString message = failure->message.trimmed();
        return message.isEmpty() ? QStringLiteral("不支持的视频格式") : message;
    }
    case R::readFailed: return QStringLiteral("无法读取视频文件");
    case R::writeFailed: return QStringLiteral("视频插入失败");
    }
    return QStringLiteral("视频插入失败");
}

QString ZorvRichTextMediaInsertion::newVideoBlockId() {
    const auto marker = std::make_unique<char>();
    // The mask keeps the last five hex digits of the address: 0x7f12a4c3 gives 2a4c3. With the
    // clock at 5000 ms the id is "video-5000000-2a4c3".
    const quintptr identity = reinterpret_cast<quintptr>(marker.get()) & 0xFFFFF;
    return QStringLiteral("video-") + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + u'-' +
           QString::number(identity, 16);
}

QCoro::Task<> ZorvRichTextMediaInsertion::insertImageFromPicker(QWidget *context, ZorvRichContentController *controller,
                                                                RichTextMediaHost host) {
    if (!controller || !context)
        co_return;
    MediaInsertTarget target;
    target.context = context;
    target.controller = controller;
    target.editor = controller->richTextController();
    ZorvLineRichTextAssetAdapter *adapter = controller->assetAdapter();
    std::shared_ptr<ZorvLineRichTextExternalImageStore> store = adapter ? adapter->externalImageStore() : nullptr;
    target.store = store.get();
    // Everything that can refuse the start is tested before the flag is set, so these early
    // returns leave nothing to clear.
    if (!target.editor || !store || !target.isCurrent())
        co_return;
    if (isInsertingImage(controller))
        co_return;
    // From here on the flag blocks a second image insertion on this controller. Any new exit added
    // below must clear it, or the menu entry stays busy.
    setInsertFlag(controller, kImageInsertFlag, true);
    const bool desktop = host == RichTextMediaHost::desktop;
    try {
        try {
            if (desktop)
                target.focus();
            RichTextFilePicker picker = currentFilePicker();
            // Contents are requested too, both for the type check by bytes and for pickers that
            // deliver no path.
            const std::optional<QList<RichTextPickedFile>> files =
                co_await picker(supportedImagePickerExtensions(), true);
            if (!target.isCurrent()) {
                // the note was reloaded or closed meanwhile
            } else if (!files || files->isEmpty()) {
                target.focus();
            } else if (const RichTextPickedFile file = files->first(); !isSupportedPickedImage(file)) {
                target.toast(QStringLiteral("不支持的图片格式"));
                target.focus();
            } else {
                std::optional<richtext::ExternalImageInput> input;
                // A path is preferred and the bytes are used only without one. The desktop also
                // passes the picked name and size, the phone just the path.
                if (!file.path.trimmed().isEmpty()) {
                    input = desktop ? richtext::ExternalImageInput::filePath(file.path.trimmed(),
                                                                             richtext::ExternalImageInputSource::drop,
                                                                             file.name, file.size)
                                    : richtext::ExternalImageInput::filePath(file.path.trimmed(),
                                                                             richtext::ExternalImageInputSource::drop);
                } else if (file.bytes && !file.bytes->isEmpty()) {
                    input = richtext::ExternalImageInput::memory(*file.bytes, file.name,
                                                                 richtext::ExternalImageInputSource::drop);
                }
                // The pick had neither a usable path nor any bytes.
                if (!input) {
                    target.toast(QStringLiteral("无法读取图片文件"));
                    target.focus();
                } else {
                    const richtext::ExternalImageStoreResult result = co_await store->prepare(*input);
                    if (!target.isCurrent()) {
                        // dropped without a word
                    } else if (!result.description) {
                        std::optional<richtext::ExternalImageInputRejectionReason> reason;
                        if (result.rejection)
                            reason = result.rejection->reason;
                        target.toast(imageAssetFailureText(reason));
                        target.focus();
                    } else {
                        // No wait lies between the last check and this call, so the controller is
                        // still there. The insertion itself waits, hence the further check after
                        // it.
                        const bool inserted = co_await target.controller->insertPreparedRichTextImage(*result.description);
                        if (target.isCurrent()) {
                            if (!inserted)
                                target.toast(QStringLiteral("当前编辑器无法插入图片"));
                            target.focus();
                        }
                    }
                }
            }
        } catch (...) {
            // Logged even when the target is gone; the toast and the focus request need a current
            // one.
            LogUtil::print(QStringLiteral("插入图片失败: ") + richContentErrorText(std::current_exception()));
            if (target.isCurrent()) {
                target.toast(QStringLiteral("图片插入失败"));
                target.focus();
            }
        }
    } catch (...) {
        // Reached when the error handling above throws itself. The guarded pointer is used rather
        // than the parameter, which may dangle after a wait.
        setInsertFlag(target.controller, kImageInsertFlag, false);
        throw;
    }
    setInsertFlag(target.controller, kImageInsertFlag, false);
}

QCoro::Task<> ZorvRichTextMediaInsertion::insertVideoFromPicker(QWidget *context, ZorvRichContentController *controller,
                                                                RichTextMediaHost host) {
    if (!controller || !context)
        co_return;
    const bool phone = host == RichTextMediaHost::phone;
    MediaInsertTarget target;
    target.context = context;
    target.controller = controller;
    target.editor = controller->richTextController();
    target.video = true;
    target.lookup = phone;
    ZorvLineRichTextAssetAdapter *adapter = controller->assetAdapter();
    std::shared_ptr<ZorvLineRichTextExternalVideoStore> store = adapter ? adapter->externalVideoStore() : nullptr;
    target.store = store.get();
    if (!target.editor || !store || !target.isCurrent())
        co_return;
    // Only the phone uses the busy flag; a desktop insertion neither tests nor sets it.
    if (phone) {
        if (isInsertingVideo(controller))
            co_return;
        setInsertFlag(controller, kVideoInsertFlag, true);
    }
    // Capturing target by reference works because both live in the same coroutine frame. Call it
    // only straight after isCurrent(), as it uses the raw editor pointer.
    auto insertBlock = [&target](const ZorvLineRichTextVideoBlockDescription &description) {
        richtext::InsertVideoBlockCommand::Fields fields;
        fields.assetId = description.assetId;
        fields.playbackUrl = description.playbackUrl;
        fields.file = description.file;
        fields.title = description.title;
        // A fixed 16:9 (16 / 9 = 1.777…); the video's real proportions are not read here.
        fields.aspectRatio = 1.7777777777777777;
        return target.editor->insertVideo(newVideoBlockId(), fields).summary.hasChanges;
    };
    try {
        try {
            RichTextFilePicker picker = currentFilePicker();
            // Contents are not requested, so a large video is not read into memory by the platform
            // picker; the store gets the path.
            const std::optional<QList<RichTextPickedFile>> files =
                co_await picker(zorvLineRichTextSupportedVideoExtensions(), false);
            if (!target.isCurrent()) {
            } else if (!files || files->isEmpty()) {
                if (phone)
                    target.focus();
            } else {
                const RichTextPickedFile &file = files->first();
                ZorvLineRichTextPickedVideoFile picked{file.path, file.name, file.bytes};
                const ZorvLineRichTextVideoAssetResult result = co_await store->preparePlatformFile(picked);
                // Preparing may take long, so the note can have changed meanwhile; a stale result
                // is dropped without a toast.
                if (!target.isCurrent()) {
                } else if (result.failure && result.failure->reason == ZorvLineRichTextVideoAssetFailureReason::canceled) {
                    if (phone)
                        target.focus();
                } else if (!result.description) {
                    target.toast(videoAssetFailureText(result.failure));
                    if (phone)
                        target.focus();
                } else {
                    const bool changed = insertBlock(*result.description);
                    if (!changed)
                        target.toast(QStringLiteral("视频插入失败"));
                    // The phone regains focus whatever the outcome, the desktop only after a block
                    // was really added.
                    if (phone || changed)
                        target.focus();
                }
            }
        } catch (...) {
            LogUtil::print(QStringLiteral("插入视频失败: ") + richContentErrorText(std::current_exception()));
            // The phone reports an error only while the whole target is current; the desktop needs
            // just the widget that shows the toast.
            if (phone ? target.isCurrent() : bool(target.context)) {
                target.toast(QStringLiteral("视频插入失败"));
                if (phone)
                    target.focus();
            }
        }
    } catch (...) {
        if (phone)
            setInsertFlag(target.controller, kVideoInsertFlag, false);
        throw;
    }
    if (phone)
        setInsertFlag(target.controller, kVideoInsertFlag, false);
}

} // namespace zorv
