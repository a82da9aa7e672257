#pragma once
// The right pane of the version history: the version's title and time, the facts
// and tags of the version, how the current note differs from it, and a read-only
// preview of its content in the form of its note kind (rich text, mind map, drawboard)
// or as text when it cannot be shown so. One pane per version: it writes nothing.
#include "features/note/desktop/history/desktop_note_history_texts.h"
#include "zorvline_client/records/note_records.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv {

namespace mindmap {
class DMindMapController;
class MindMap;
}
class ZorvRichTextDocumentPreviewController;

// Previews built elsewhere. A drawboard preview answers null when the content cannot
// be shown; a block-editor preview shows a version stored as a block-editor list.
// Until a slot is filled such versions show as text (one log line).
struct DesktopNoteHistorySlots {
    std::function<QWidget *(const QString &content, const QString &spaceId, QWidget *parent)> drawboardPreview;
    std::function<QWidget *(const QString &content, const QString &spaceId, QWidget *parent)> blockEditorPreview;
    static DesktopNoteHistorySlots &instance();
};

class DesktopNoteHistoryRecordPreview : public QWidget {
    Q_OBJECT
public:
    enum class Mode { richText, mindMap, drawboard, text };
    static constexpr int kContentMinHeight = 180;
    // Rich-text content at least this long (UTF-16 code units) is read on a worker.
    static constexpr qsizetype kBackgroundDecodeLength = 256 * 1024;

    DesktopNoteHistoryRecordPreview(ZorvNoteRecord record, std::optional<ZorvNote> note, QString spaceId,
                                    QWidget *parent = nullptr);
    ~DesktopNoteHistoryRecordPreview() override;

    const ZorvNoteRecord &record() const { return _record; }
    const std::optional<ZorvNote> &note() const { return _note; }
    Mode mode() const { return _mode; }
    const std::optional<QString> &fallbackNotice() const { return _fallbackNotice; }
    bool isMindMapLoading() const { return _isMindMapLoading; }
    bool isRichTextLoading() const { return _isRichTextLoading; }
    // A mind map being prepared or a large document being read: the pane says so meanwhile.
    bool isContentLoading() const {
        return (_mode == Mode::mindMap && _isMindMapLoading) || (_mode == Mode::richText && _isRichTextLoading);
    }
    int setupGeneration() const { return _setupGeneration; }
    const DesktopNoteHistoryDiffSummary &diffSummary() const { return _diff; }
    mindmap::DMindMapController *mindMapController() const { return _mindMapController; }
    ZorvRichTextDocumentPreviewController *richTextController() const { return _richTextController.get(); }
    // The text the text mode shows ("" when there is none).
    QString previewText() const;
    // The widget of the content now shown.
    QWidget *contentView() const { return _contentView; }

    // The summary of a version against a note, kept per version, note and note update time.
    static DesktopNoteHistoryDiffSummary cachedDiffSummary(const std::optional<ZorvNote> &note,
                                                           const ZorvNoteRecord &record);

private:
    void buildLayout();
    void setupPreview();
    void setupRichText();
    void setupDrawboard();
    static QCoro::Task<> initMindMapPreview(QPointer<DesktopNoteHistoryRecordPreview> self, int generation);
    static QCoro::Task<> initRichTextPreview(QPointer<DesktopNoteHistoryRecordPreview> self, int generation,
                                             QString content);
    void disposePreviewControllers();
    void rebuildContent();

    ZorvNoteRecord _record;
    std::optional<ZorvNote> _note;
    QString _spaceId;
    Mode _mode = Mode::text;
    std::optional<QString> _fallbackNotice;
    std::unique_ptr<ZorvRichTextDocumentPreviewController> _richTextController;
    mindmap::DMindMapController *_mindMapController = nullptr;
    QObject *_mindMapFocusNode = nullptr;
    QPointer<QWidget> _drawboardView; // made by the drawboard slot
    QPointer<QWidget> _blockEditorView;
    bool _isMindMapLoading = false;
    bool _isRichTextLoading = false;
    int _setupGeneration = 0;
    DesktopNoteHistoryDiffSummary _diff;

    QWidget *_contentHost = nullptr;
    QPointer<QWidget> _contentView;
};

} // namespace zorv
