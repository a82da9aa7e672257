#pragma once
// The read-only preview of the note a card on a board stands for: it shows what the card knows
// at once, then loads the note's latest version from the space and shows it by type (rich text,
// mind map, board, else text), with the missing, deleted and failed states and a retry. A dialog
// in a window at least 640 wide, a bottom sheet with a handle in a narrower one. It writes nothing.
#include "zorvline_client/records/note_records.h"
#include "zorvline_shared/moment.h"

#include <QCoro/QCoroTask>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace zorv {

namespace mindmap {
class DMindMapController;
}
class ZorvLineDrawboardPreviewController;
class ZorvRichTextDocumentPreviewController;

// What a card knows of its note.
struct DrawboardNotePreviewSeed {
    QString noteUuid;
    QString title;
    QString previewContent;
    QString noteType;
    std::optional<Moment> updateTime;

    QString displayTitle() const;
    QString displayPreview() const { return previewContent.trimmed(); }
};

enum class DrawboardPreviewLoadState { loading, loaded, missing, deleted, error };
enum class DrawboardPreviewContentMode { richText, mindMap, drawboard, text };

// What the header and the text preview show.
struct DrawboardPreviewSnapshot {
    QString title;
    QString noteType;
    std::optional<Moment> updatedAt;
    QString content;
    QString preview;
    QString plainText;

    static DrawboardPreviewSnapshot fromNote(const ZorvNote &note, const DrawboardNotePreviewSeed &seed);
    static DrawboardPreviewSnapshot fromSeed(const DrawboardNotePreviewSeed &seed);
    // The first of the plain text, the excerpt and the content that is not blank.
    QString fallbackText() const;
};

struct DrawboardNotePreviewTexts {
    static QString noteTypeLabel(const QString &type);
    static QString noteTypeIcon(const QString &type);
    static QColor noteTypeColor(const QString &type);
    static QString updatedAtLabel(const std::optional<Moment> &time);
    // A failure's text: trimmed, "请稍后重试。" when blank, cut to 260 + "..." when longer.
    static QString errorMessage(const std::optional<QString> &failure);
    static QString stateChipText(DrawboardPreviewLoadState state);
};

// The rich-text body's padding at an available width: the text column is at most 960 wide.
QMarginsF drawboardPreviewRichTextPadding(double availableWidth);
// The dialog's box in a window: min(window − 64, 720) by min(window − 96, 720), each in 360..720.
QSizeF drawboardNotePreviewDialogSize(QSizeF window);
inline constexpr double kDrawboardNotePreviewDialogWidth = 640;

class DrawboardNotePreviewPanel : public QWidget {
    Q_OBJECT
public:
    // Answers the note of a uuid, none when there is none (the space's note service by default).
    using Query = std::function<QCoro::Task<std::optional<ZorvNote>>(QString uuid)>;

    DrawboardNotePreviewPanel(DrawboardNotePreviewSeed seed, QString spaceId, Query query = {}, QWidget *parent = nullptr);
    ~DrawboardNotePreviewPanel() override;

    // New inputs: a new load only when the uuid or the space changed.
    void setInputs(DrawboardNotePreviewSeed seed, QString spaceId, Query query = {});
    // Loads the latest version again (the retry button).
    void reload();

    DrawboardPreviewLoadState loadState() const { return _loadState; }
    DrawboardPreviewContentMode contentMode() const { return _contentMode; }
    bool isMindMapLoading() const { return _mindMapLoading; }
    const std::optional<DrawboardPreviewSnapshot> &snapshot() const { return _snapshot; }
    const std::optional<QString> &fallbackMessage() const { return _fallbackMessage; }
    int loadGeneration() const { return _loadGeneration; }
    // Whether any content preview (rich text, mind map, board) is held now.
    bool holdsContentPreview() const;
    ZorvRichTextDocumentPreviewController *richTextController() const { return _richText.get(); }
    mindmap::DMindMapController *mindMapController() const { return _mindMap; }
    ZorvLineDrawboardPreviewController *drawboardController() const { return _drawboard.get(); }
    // The texts shown now: header title, the three chips, body title and detail.
    QString headerTitle() const;
    QStringList chipTexts() const;
    QString bodyTitle() const { return _bodyTitle; }
    QString bodyDetail() const { return _bodyDetail; }
    QWidget *bodyView() const { return _body; }

Q_SIGNALS:
    void closeRequested();

private:
    void loadLatestNote();
    static QCoro::Task<> runLoad(QPointer<DrawboardNotePreviewPanel> self, int generation, Query query, QString uuid);
    void setupContentPreview(const DrawboardPreviewSnapshot &snapshot);
    void setupDrawboardPreview(const DrawboardPreviewSnapshot &snapshot);
    void setupMindMapPreview(const DrawboardPreviewSnapshot &snapshot);
    void setupRichTextPreview(const DrawboardPreviewSnapshot &snapshot);
    static QCoro::Task<> initMindMapPreview(QPointer<DrawboardNotePreviewPanel> self, int generation, QString content,
                                            QString spaceId);
    void disposeContentPreview();
    void rebuild();
    QWidget *buildHeader(const DrawboardPreviewSnapshot &snapshot);
    QWidget *buildBody(const DrawboardPreviewSnapshot &snapshot);
    QWidget *buildLoadedBody(const DrawboardPreviewSnapshot &snapshot);
    QWidget *stateView(const QString &icon, const QString &title, const QString &detail, QWidget *action, bool busy);
    QWidget *textBody(const DrawboardPreviewSnapshot &snapshot);

    DrawboardNotePreviewSeed _seed;
    QString _spaceId;
    Query _query;
    int _loadGeneration = 0;
    int _contentGeneration = 0;
    DrawboardPreviewLoadState _loadState = DrawboardPreviewLoadState::loading;
    DrawboardPreviewContentMode _contentMode = DrawboardPreviewContentMode::text;
    bool _mindMapLoading = false;
    std::optional<DrawboardPreviewSnapshot> _snapshot;
    std::optional<QString> _error;
    std::optional<QString> _fallbackMessage;
    std::unique_ptr<ZorvRichTextDocumentPreviewController> _richText;
    mindmap::DMindMapController *_mindMap = nullptr;
    QObject *_mindMapFocus = nullptr;
    std::shared_ptr<ZorvLineDrawboardPreviewController> _drawboard;

    QVBoxLayout *_column = nullptr;
    QTimer *_themeRebuild = nullptr;
    QWidget *_header = nullptr;
    QWidget *_body = nullptr;
    QString _headerTitle;
    QStringList _chips;
    QString _bodyTitle, _bodyDetail;
};

// The panel's frame: the handle above it in sheet form.
class DrawboardNotePreviewFrame : public QWidget {
    Q_OBJECT
public:
    DrawboardNotePreviewFrame(DrawboardNotePreviewSeed seed, QString spaceId, bool sheet,
                              DrawboardNotePreviewPanel::Query query = {}, QWidget *parent = nullptr);
    DrawboardNotePreviewPanel *panel() const { return _panel; }
    bool isSheet() const { return _sheet; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DrawboardNotePreviewPanel *_panel;
    bool _sheet;
};

// Opens the preview over the context's window for the current space; completes when it closes.
QCoro::Task<> showDrawboardNotePreviewDialog(QWidget *context, DrawboardNotePreviewSeed seed,
                                             DrawboardNotePreviewPanel::Query query = {});

} // namespace zorv
