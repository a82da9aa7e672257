#pragma once
// A compact rich-text editor for writing a short note quickly, outside the
// note pages: one editor instance with the current space's media services and
// two commands that insert a picked image or video. It keeps what is written
// in memory only; its host reads the document and creates the note.
#include "zorv_ui/mvc_controller.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorv {

namespace richtext {
class BlockNode;
class ZorvEditorBootstrap;
class ZorvEditorFocusHandle;
class ZorvRichTextController;
} // namespace richtext
class NoteServiceImpl;
class TagPopupController;
class ZorvLineRichTextAssetAdapter;
struct ZorvLineRichTextVideoAssetFailure;

class SmallNoteEditController : public ui::MvcController, public ui::MvcMixin {
    Q_OBJECT
public:
    // A file the user picked.
    struct PickedFile {
        QString path;
        QString name;
        std::optional<qint64> size;
        std::optional<QByteArray> bytes; // when asked for and read
    };
    // Lets the user pick one file with one of the extensions; none when cancelled.
    using FilePicker =
        std::function<QCoro::Task<std::optional<PickedFile>>(QWidget *context, QStringList extensions, bool withBytes)>;
    // The platform's file dialog by default; tests put their own.
    static void setFilePicker(FilePicker picker);
    // Where the commands' messages go; the App's toasts by default.
    static void setToast(std::function<void(QWidget *context, const QString &text)> toast);

    explicit SmallNoteEditController(QObject *parent = nullptr);
    ~SmallNoteEditController() override;

    NoteServiceImpl &noteService();
    // The new note's tags; made at first use for notes, owned by this controller or its successor.
    TagPopupController *tagPopupController();
    const std::shared_ptr<richtext::ZorvEditorFocusHandle> &focusNode() const { return _focusNode; }
    richtext::ZorvEditorBootstrap *bootstrap() const { return _bootstrap.get(); }
    richtext::ZorvRichTextController *richTextController() const { return _richText; }
    ZorvLineRichTextAssetAdapter *assetAdapter() const { return _adapter.get(); }

    bool isEditorReady() const;
    bool isEditorEmpty() const;

    QCoro::Task<> insertImage(QWidget *context);
    QCoro::Task<> insertVideo(QWidget *context);

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;
    void onDispose() override;

    // True as soon as one block has text that is not blank, or is not a text, code or callout block.
    static bool hasSavableBlocks(const std::vector<std::shared_ptr<const richtext::BlockNode>> &blocks);
    // "video-" + microseconds since the epoch + "-" + 1 to 5 lower-case hexadecimal digits.
    static QString newRichTextBlockId();
    static QString videoInsertFailureText(const std::optional<ZorvLineRichTextVideoAssetFailure> &failure);

private:
    void initEditor();
    void disposeEditor();

    NoteServiceImpl *_noteService = nullptr;
    QPointer<TagPopupController> _tagPopupController;
    std::shared_ptr<richtext::ZorvEditorFocusHandle> _focusNode;
    std::unique_ptr<richtext::ZorvEditorBootstrap> _bootstrap;
    richtext::ZorvRichTextController *_richText = nullptr;
    std::unique_ptr<ZorvLineRichTextAssetAdapter> _adapter;
};

} // namespace zorv
