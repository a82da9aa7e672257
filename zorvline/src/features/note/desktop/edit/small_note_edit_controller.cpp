/*
 * Runs the rich-text editor behind a small note: it builds and disposes the editor, passes it on
 * to a replacing controller and inserts picked pictures and videos. The bootstrap owns the editor,
 * the asset adapter supplies the media stores, and a raw pointer leads into the bootstrap, so the
 * three are set and cleared together. Both inserts pick a file, let a store prepare it, insert the
 * block and tell the user about failures. After each wait they check that the same editor and
 * store are still in use. The picker and the toast are shared by all controllers.
 */
#include "features/note/desktop/edit/small_note_edit_controller.h"
#include "moc_small_note_edit_controller.cpp"

#include "features/note/service/note_service.h"
#include "core/space/space_util.h"
#include "parts/tags/tag_popup_controller.h"
#include "parts/editor/richtext/rich_text_toast.h"
#include "parts/editor/richtext/zorv_line_rich_text_asset_adapter.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_image_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_external_video_store.h"
#include "parts/editor/richtext/zorv_line_rich_text_media_resolver.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/input/external_image_input.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/error_report.h"
#include "zorvline_shared/log_util.h"
#include "zorv_ui/file_dialogs.h"

#include <chrono>
#include <QFile>
#include <QFileInfo>

namespace zorv {

namespace {

// The extensions become one filter, such as (*.mp4 *.mov). A cancelled dialog gives nothing, while
// a file that cannot be opened is still returned with its path and no bytes.
QCoro::Task<std::optional<SmallNoteEditController::PickedFile>> smallNoteDialogPick(QWidget *context, QStringList extensions,
                                                                                      bool withBytes) {
    QStringList patterns;
    for (const QString &e : extensions)
        patterns << QStringLiteral("*.") + e;
    const QString path = ui::openFileName(context, QString(), QStringLiteral("(%1)").arg(patterns.join(u' ')));
    if (path.isEmpty())
        co_return std::nullopt;
    SmallNoteEditController::PickedFile file;
    const QFileInfo info(path);
    file.path = path;
    file.name = info.fileName();
    file.size = info.size();
    if (withBytes) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            file.bytes = f.readAll();
    }
    co_return file;
}

// Created at first use and returned by reference, so setFilePicker swaps it for all controllers at
// once.
SmallNoteEditController::FilePicker &smallNoteFilePicker() {
    static SmallNoteEditController::FilePicker picker = smallNoteDialogPick;
    return picker;
}

std::function<void(QWidget *, const QString &)> &smallNoteToast() {
    static std::function<void(QWidget *, const QString &)> toast = [](QWidget *context, const QString &text) {
        showRichTextToast(text, context);
    };
    return toast;
}

void smallNoteShowToast(QWidget *context, const QString &text) {
    if (auto &toast = smallNoteToast())
        toast(context, text);
}

} // namespace

// An empty picker brings the file dialog back, so the stored function can always be called.
void SmallNoteEditController::setFilePicker(FilePicker picker) {
    smallNoteFilePicker() = picker ? std::move(picker) : FilePicker(smallNoteDialogPick);
}

void SmallNoteEditController::setToast(std::function<void(QWidget *, const QString &)> toast) {
    smallNoteToast() = toast ? std::move(toast) : [](QWidget *context, const QString &text) { showRichTextToast(text, context); };
}

// The focus handle is made here and not with the editor, so that initEditor can give each newly
// built editor the same one.
SmallNoteEditController::SmallNoteEditController(QObject *parent)
    : ui::MvcController(parent), _focusNode(std::make_shared<richtext::ZorvEditorFocusHandle>(QStringLiteral("SmallNoteEditor"))) {}

// After onDispose this finds the editor members empty and disposes nothing a second time.
SmallNoteEditController::~SmallNoteEditController() { disposeEditor(); }

NoteServiceImpl &SmallNoteEditController::noteService() {
    if (!_noteService)
        _noteService = &NoteService::get();
    return *_noteService;
}

// Made at first use as a child of this controller, which deletes it unless onReplace moves it to a
// new parent.
TagPopupController *SmallNoteEditController::tagPopupController() {
    if (!_tagPopupController)
        _tagPopupController = new TagPopupController(this, QStringLiteral("note"), this);
    return _tagPopupController;
}

bool SmallNoteEditController::isEditorReady() const {
    return _bootstrap && _richText && _bootstrap->toolbarController() != nullptr;
}

bool SmallNoteEditController::isEditorEmpty() const {
    if (!_richText)
        return true;
    return !hasSavableBlocks(_richText->document()->blocks());
}

// Blank text does not count, but a block that is neither text, code nor callout counts even
// without text. A paragraph of spaces plus an empty code block gives false; one more block of
// another kind gives true.
bool SmallNoteEditController::hasSavableBlocks(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks) {
    for (const auto &block : blocks) {
        if (!block)
            continue;
        if (!block->plainText().trimmed().isEmpty())
            return true;
        const bool plain = dynamic_cast<const richtext::TextBlockNode *>(block.get()) ||
                           dynamic_cast<const richtext::CodeBlockNode *>(block.get()) ||
                           dynamic_cast<const richtext::CalloutBlockNode *>(block.get());
        if (!plain)
            return true;
    }
    return false;
}

QString SmallNoteEditController::newRichTextBlockId() {
    // The identity of a fresh object, as a short random-looking tail.
    const auto fresh = std::make_unique<char>();
    // The shift drops four low address bits, which alignment tends to leave equal, and the mask
    // keeps 20 bits, at most five hex digits: address 0x55d01a2b30 gives 1a2b3.
    const auto hash = (reinterpret_cast<quintptr>(fresh.get()) >> 4) & 0xFFFFF;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return QStringLiteral("video-%1-%2").arg(qint64(micros)).arg(quint64(hash), 0, 16);
}

// An empty text means that nothing should be shown, which is the answer to a cancelled insert. An
// unsupported type passes on the store's own message unless that is blank; a failed write gets the
// same general text as a missing failure.
QString SmallNoteEditController::videoInsertFailureText(const std::optional<ZorvLineRichTextVideoAssetFailure> &failure) {
    if (!failure)
        return QStringLiteral("视频插入失败");
    switch (failure->reason) {
    case ZorvLineRichTextVideoAssetFailureReason::canceled:
        return QString();
    case ZorvLineRichTextVideoAssetFailureReason::unsupportedType: {
        const QString message = failure->message.trimmed();
        return message.isEmpty() ? QStringLiteral("不支持的视频格式") : message;
    }
    case ZorvLineRichTextVideoAssetFailureReason::readFailed:
        return QStringLiteral("无法读取视频文件");
    case ZorvLineRichTextVideoAssetFailureReason::writeFailed:
        break;
    }
    return QStringLiteral("视频插入失败");
}

void SmallNoteEditController::initEditor() {
    // The old editor is moved aside and disposed only once the new one is in place, so the members
    // do not mix parts of two editors.
    std::unique_ptr<richtext::ZorvEditorBootstrap> oldBootstrap = std::move(_bootstrap);
    std::unique_ptr<ZorvLineRichTextAssetAdapter> oldAdapter = std::move(_adapter);
    _richText = nullptr;
    ZorvLineRichTextAssetAdapter::Options options;
    options.spaceId = SpaceUtil::getCurrentSpaceId();
    auto adapter = std::make_unique<ZorvLineRichTextAssetAdapter>(options);
    richtext::ZorvEditorConfiguration configuration;
    configuration.permission = richtext::ZorvEditorPermission::edit;
    configuration.mediaResolver = adapter->mediaResolver();
    configuration.externalImageStore = adapter->externalImageStore();
    configuration.externalImagesEnabled = true;
    configuration.enableToolbar = true;
    configuration.desktopToolbarMode = richtext::ZorvDesktopToolbarMode::fixed;
    configuration.enableFindReplace = false;
    configuration.enableOutline = false;
    configuration.enableDocumentStats = false;
    configuration.enableMermaid = false;
    // A guarded pointer instead of this: a change reported after the controller is gone is
    // ignored.
    QPointer<SmallNoteEditController> self(this);
    configuration.onChanged = [self](const richtext::DocumentPtr &) {
        if (self)
            self->updateView();
    };
    configuration.onSelectionChanged = [self](const std::optional<richtext::DocumentSelection> &) {
        if (self)
            self->updateView();
    };
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap;
    // The new adapter is not a member yet, so nothing else would dispose it if the editor cannot
    // be created. The exception goes on to the caller, with the editor members left empty.
    try {
        bootstrap = richtext::ZorvEditorBootstrap::create(std::move(configuration));
    } catch (...) {
        adapter->dispose();
        throw;
    }
    _bootstrap = std::move(bootstrap);
    // Points into the bootstrap and owns nothing, so it must be cleared whenever the bootstrap is
    // moved out or disposed.
    _richText = &_bootstrap->controller();
    _richText->setFocusNode(_focusNode);
    _adapter = std::move(adapter);
    if (oldAdapter)
        oldAdapter->dispose();
    if (oldBootstrap)
        oldBootstrap->dispose();
    updateView();
}

// The members are emptied before anything is disposed, so a call back into the controller
// meanwhile finds isEditorReady() false, and a second call does nothing. The adapter goes before
// the bootstrap, as in initEditor.
void SmallNoteEditController::disposeEditor() {
    std::unique_ptr<richtext::ZorvEditorBootstrap> bootstrap = std::move(_bootstrap);
    std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter = std::move(_adapter);
    _richText = nullptr;
    if (adapter)
        adapter->dispose();
    if (bootstrap)
        bootstrap->dispose();
}

void SmallNoteEditController::onInit(QWidget *, ui::MvcView *) { initEditor(); }

// Takes over the running editor instead of building a new one, so its content survives the change
// of controller. A controller of another kind is left alone, and so is this one itself, whose
// editor pointer and focus handle would otherwise be cleared at the end.
void SmallNoteEditController::onReplace(QWidget *, ui::MvcController *previousController) {
    auto *previous = dynamic_cast<SmallNoteEditController *>(previousController);
    if (!previous || previous == this)
        return;
    // The editor already works with the previous controller's focus handle, so that handle comes
    // along and replaces the one made in the constructor.
    _focusNode = std::move(previous->_focusNode);
    _bootstrap = std::move(previous->_bootstrap);
    _richText = previous->_richText;
    _adapter = std::move(previous->_adapter);
    if (previous->_tagPopupController) {
        _tagPopupController = previous->_tagPopupController;
        // Without the new parent, the popup controller would be deleted together with the previous
        // controller.
        _tagPopupController->setParent(this);
        _tagPopupController->editController = this;
    }
    previous->_richText = nullptr;
    previous->_focusNode.reset();
}

void SmallNoteEditController::onDispose() {
    disposeEditor();
    _focusNode.reset();
    ui::MvcController::onDispose();
}

QCoro::Task<> SmallNoteEditController::insertImage(QWidget *context) {
    QPointer<QWidget> ctx(context);
    QPointer<SmallNoteEditController> self(this);
    // A raw pointer, used after a wait only once stillCurrent has confirmed it. The store is held
    // by a shared pointer and so lives through the waits.
    richtext::ZorvRichTextController *editor = _richText;
    std::shared_ptr<ZorvLineRichTextExternalImageStore> store = _adapter ? _adapter->externalImageStore() : nullptr;
    if (!editor || !store || !ctx)
        co_return;
    // Still the same editor and store, on a host that is still there.
    auto stillCurrent = [&] {
        return ctx && self && self->_richText == editor && self->_adapter && self->_adapter->externalImageStore() == store;
    };
    try {
        editor->requestFocus();
        const QStringList extensions = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("bmp")};
        // Copied, so that setting another picker during the wait does not destroy the function
        // whose coroutine is still running.
        FilePicker picker = smallNoteFilePicker();
        const std::optional<PickedFile> file = co_await picker(ctx, extensions, true);
        if (!stillCurrent() || !file)
            co_return;
        richtext::ExternalImageInput input;
        // A path is preferred even when the bytes were read too; the bytes serve pickers that have
        // no path to give.
        if (!file->path.trimmed().isEmpty()) {
            input = richtext::ExternalImageInput::filePath(file->path, richtext::ExternalImageInputSource::drop, file->name,
                                                           file->size);
        } else if (file->bytes && !file->bytes->isEmpty()) {
            input = richtext::ExternalImageInput::memory(*file->bytes, file->name, richtext::ExternalImageInputSource::drop);
        } else {
            smallNoteShowToast(ctx, QStringLiteral("无法读取图片文件"));
            co_return;
        }
        const richtext::ExternalImageStoreResult prepared = co_await store->prepare(input);
        if (!stillCurrent())
            co_return;
        if (!prepared.description) {
            smallNoteShowToast(ctx, QStringLiteral("图片插入失败"));
            co_return;
        }
        std::vector<richtext::ExternalImageBlockDescription> images{*prepared.description};
        const richtext::ExternalImagePasteResult result = editor->pasteExternalImages(images);
        if (result.status == richtext::ExternalImagePasteStatus::inserted) {
            editor->requestFocus();
            self->updateView();
        } else {
            smallNoteShowToast(ctx, QStringLiteral("图片插入失败"));
        }
    } catch (...) {
        // The exception ends here as a log line and a toast. Only the widget is tested, as the
        // controller may be gone and is not needed for the message.
        LogUtil::log(QStringLiteral("快速创建插入图片失败: ") + describeException(std::current_exception()).text, LogUtil::Debug);
        if (ctx)
            smallNoteShowToast(ctx, QStringLiteral("图片插入失败"));
    }
}

// Follows the steps of insertImage with the video store, but asks the picker for no bytes, so the
// file dialog does not read a large video into memory.
QCoro::Task<> SmallNoteEditController::insertVideo(QWidget *context) {
    QPointer<QWidget> ctx(context);
    QPointer<SmallNoteEditController> self(this);
    richtext::ZorvRichTextController *editor = _richText;
    std::shared_ptr<ZorvLineRichTextExternalVideoStore> store = _adapter ? _adapter->externalVideoStore() : nullptr;
    if (!editor || !store || !ctx)
        co_return;
    auto stillCurrent = [&] {
        return ctx && self && self->_richText == editor && self->_adapter && self->_adapter->externalVideoStore() == store;
    };
    try {
        editor->requestFocus();
        const QStringList extensions = {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                         QStringLiteral("webm"), QStringLiteral("avi"), QStringLiteral("mkv")};
        FilePicker picker = smallNoteFilePicker();
        const std::optional<PickedFile> file = co_await picker(ctx, extensions, false);
        if (!stillCurrent() || !file)
            co_return;
        ZorvLineRichTextPickedVideoFile picked{file->path, file->name, file->bytes};
        const ZorvLineRichTextVideoAssetResult prepared = co_await store->preparePlatformFile(picked);
        if (!stillCurrent())
            co_return;
        // Cancelling is the user's choice and not an error, so it ends without a message.
        if (prepared.failure && prepared.failure->reason == ZorvLineRichTextVideoAssetFailureReason::canceled)
            co_return;
        if (!prepared.description) {
            const QString text = videoInsertFailureText(prepared.failure);
            if (!text.isEmpty())
                smallNoteShowToast(ctx, text);
            co_return;
        }
        richtext::InsertVideoBlockCommand::Fields fields;
        fields.assetId = prepared.description->assetId;
        fields.playbackUrl = prepared.description->playbackUrl;
        fields.file = prepared.description->file;
        fields.title = prepared.description->title;
        fields.aspectRatio = 16.0 / 9.0;
        const richtext::ChangeSet change = editor->insertVideo(newRichTextBlockId(), fields);
        // An insert can also fail without an exception: a change set without changes means that no
        // block was added.
        if (!change.summary.hasChanges) {
            smallNoteShowToast(ctx, QStringLiteral("视频插入失败"));
            co_return;
        }
        editor->requestFocus();
        self->updateView();
    } catch (...) {
        LogUtil::log(QStringLiteral("快速创建插入视频失败: ") + describeException(std::current_exception()).text, LogUtil::Debug);
        if (ctx)
            smallNoteShowToast(ctx, QStringLiteral("视频插入失败"));
    }
}

} // namespace zorv
