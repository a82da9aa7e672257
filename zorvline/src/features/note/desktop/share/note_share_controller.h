#pragma once
// The shared note page's state: the share id and password of the route, the server's
// answers (public, password right, the note), and the note's read-only view: a rich-text
// editor instance with its media adapter, or a mind-map controller. Copies and exports work
// on the installed editor's document.
#include "features/note/ui/detail/dialog/share/note_share_operations.h"
#include "zorv_ui/mvc_controller.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::richtext {
class ZorvEditorBootstrap;
class ZorvRichTextMediaResolver;
class RichTextDocument;
class ImageBlockNode;
} // namespace zorv::richtext
namespace zorv::mindmap {
class MindMapController;
}

namespace zorv {

class ZorvLineRichTextAssetAdapter;

// The rich-text exports of the note exports' screens, filled by them; an empty slot logs
// one line.
struct NoteShareExportSlots {
    using ImageResolver = std::function<QCoro::Task<std::optional<QString>>(const richtext::ImageBlockNode &block)>;
    using SavePng = std::function<QCoro::Task<>(QByteArray png)>;
    // The PDF export dialog over the blocks, with its file name, title and image resolver;
    // finishes when the dialog closed.
    std::function<QCoro::Task<>(QWidget *context, std::shared_ptr<const richtext::RichTextDocument> document,
                                QString fileName, QString title, ImageResolver images)>
        exportRichTextPdf;
    // The image export preview over the blocks, saving through the callback.
    std::function<QCoro::Task<>(QWidget *context, std::shared_ptr<const richtext::RichTextDocument> document,
                                QString title, std::shared_ptr<richtext::ZorvRichTextMediaResolver> media, SavePng save)>
        showRichTextImagePreview;
    static NoteShareExportSlots &instance();
};

// Fills the export slots with the note exports' PDF dialog and image preview.
void installNoteShareExports();

// Whether a media source of a shared note may be loaded: empty, an http(s) address, an
// image data URI (images only) or a bare asset id of this space. Local paths and file URIs
// of the sharer's device are not.
bool noteShareMediaSourceAllowed(const QString &text, bool image);

class NoteShareController : public ui::MvcContextController {
    Q_OBJECT
public:
    NoteShareController(QString shareId, std::optional<QString> passwordParameter,
                        NoteShareOperations operations = NoteShareOperations::ofCurrentSpace(), QObject *parent = nullptr);
    ~NoteShareController() override;

    const QString &shareId() const { return _shareId; }
    const std::optional<QString> &passwordParameter() const { return _passwordParameter; }
    bool publicFlag() const { return _publicFlag; }
    bool passwordFlag() const { return _passwordFlag; }
    const std::optional<ZorvNote> &note() const { return _note; }
    // The password field's text.
    const QString &passwordText() const { return _passwordText; }
    void setPasswordText(const QString &text) { _passwordText = text; }
    richtext::ZorvEditorBootstrap *editorInstance() const { return _editor.get(); }
    ZorvLineRichTextAssetAdapter *mediaAdapter() const { return _adapter.get(); }
    const std::optional<QString> &loadError() const { return _loadError; }
    mindmap::MindMapController *mindMapController() const { return _mindMap.get(); }

    // The password face shows while neither flag is set.
    bool showsPasswordFace() const { return !_publicFlag && !_passwordFlag; }
    bool isTextNote() const;
    bool isMindMapNote() const;
    // The note page has nothing to show and nothing more is coming: no note came back,
    // its kind has no view here, or its mind map cannot be read.
    bool cannotPreview() const;
    // Whether the loaded document has no blocks.
    bool documentIsEmpty() const;

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;

    // The public test and the password check with the field's text, then fetchNoteInfo.
    // A newer run makes an older one's answers count for nothing.
    QCoro::Task<> fetchShareInfo();
    QCoro::Task<> fetchNoteInfo();

    // Copies of a loaded text note; otherwise nothing happens.
    void copyAsText();
    void copyAsRichText();
    void copyAsMarkdown();
    QString richTextClipboardPayload() const;
    QCoro::Task<> exportAsMarkdown();
    QCoro::Task<> exportAsPdf();
    QCoro::Task<> exportAsPng();
    // An image block's source for the PDF export: an http(s) address or image data URI as
    // written, else the asset of this space named by its id; none otherwise.
    QCoro::Task<std::optional<QString>> resolveRichTextImageSource(const richtext::ImageBlockNode &block);

    QString getCreateTime() const;
    QString getUpdateTime() const;
    // "0.50" for 512 characters of content, "0.00" without content.
    QString noteSizeText() const;

    // Called just before an installed editor instance or mind-map controller goes: views
    // built over it drop them.
    std::function<void()> beforeEditorGoes;
    // Where toasts go; none: the shell's toast over the page.
    std::function<void(const QString &text)> toast;
    // Asks where to save (the file name and extension); none: the platform's save dialog.
    std::function<QCoro::Task<std::optional<QString>>(QString fileName, QStringList extensions)> fileSaver;

private:
    void initRichTextEditor();
    void replaceRichTextEditor(std::unique_ptr<richtext::ZorvEditorBootstrap> editor,
                               std::unique_ptr<ZorvLineRichTextAssetAdapter> adapter);
    std::optional<QString> textFallbackForMarkdown() const;
    QCoro::Task<> initMindMapEditor();
    void tell(const QString &text);
    QCoro::Task<std::optional<QString>> askSavePath(QString fileName, QString extension);
    QCoro::Task<> savePng(QByteArray png);
    bool canUseRichText() const;

    QString _shareId;
    std::optional<QString> _passwordParameter;
    NoteShareOperations _operations;
    bool _publicFlag = false;
    bool _passwordFlag = false;
    bool _noteFetched = false;
    bool _mindMapFailed = false;
    bool _disposed = false;
    quint64 _fetchRun = 0;
    std::optional<ZorvNote> _note;
    QString _passwordText;
    std::unique_ptr<richtext::ZorvEditorBootstrap> _editor;
    std::unique_ptr<ZorvLineRichTextAssetAdapter> _adapter;
    std::optional<QString> _loadError;
    std::unique_ptr<mindmap::MindMapController> _mindMap;
};

} // namespace zorv
