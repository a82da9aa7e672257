#pragma once
// The phone export of a rich-text note as a picture ("/mobile/note/export/:noteId"): the note's
// content on a chosen background, optionally over a drawn pattern, with padding and a watermark
// line, captured to PNG and saved where the user picks. The note is read, never changed.
#include "features/note/mobile/mobile_note_page_shown.h"
#include "kit/container/pattern_container.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"
#include "zorvline_client/records/note_records.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QSlider;
class QVBoxLayout;

namespace zorv {

class DesktopTextField;
class MobileKitText;
class NoteServiceImpl;
class TaskAppBar;
class TaskPageButton;
class ZorvRichTextDocumentPreviewController;

// Paints one of the five export patterns over a canvas; others paint nothing.
struct PatternPainter {
    PatternType patternType = PatternType::grid;
    double cellSize = 20;
    QColor gridColor;
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const PatternPainter &old) const {
        return old.patternType != patternType || old.cellSize != cellSize || old.gridColor != gridColor;
    }
};

class MobileNoteExportController : public ui::MvcContextController {
    Q_OBJECT
public:
    explicit MobileNoteExportController(QString noteId, QObject *parent = nullptr);
    ~MobileNoteExportController() override;

    QString noteId;
    NoteServiceImpl &noteService();
    std::optional<ZorvNote> note;
    // Set when the page could not close over a missing note or a failed load: what it says instead.
    std::optional<MobileNotePageUnavailable> unavailable;
    std::unique_ptr<ZorvRichTextDocumentPreviewController> previewController;
    bool isInitializing = false;
    std::optional<QColor> backgroundColor;
    double padding = 16;
    std::optional<QString> watermarkText;
    std::optional<PatternType> patternType;
    double gridCellSize = 20;
    std::optional<QColor> gridColor;
    bool isDarkMode = false;
    // The region the picture is taken of (set by the view).
    QPointer<QWidget> exportRegion;

    bool hasLoadError() const;
    bool canExport() const;

    static const QList<QColor> &palette(bool dark);
    static QColor defaultGridColor(bool dark);
    // "网格", "格子", "点状", "横纹", "竖纹".
    static QString patternName(PatternType type);
    static const QList<PatternType> &patterns();
    // The swatches of the grid colour row after the default one (the theme's primary last).
    static QList<QColor> gridSwatches(const QColor &primary);

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDispose() override;
    QCoro::Task<> loadNote();
    QCoro::Task<> initializeEditor();
    void updateBackgroundColor(const QColor &color);
    void updatePadding(double value);
    void updatePatternType(std::optional<PatternType> type);
    void updateGridCellSize(double value);
    void updateGridColor(std::optional<QColor> color);
    void updateWatermark(const QString &text);
    void toggleDarkMode();
    QCoro::Task<> exportImage();

    // The region drawn to PNG bytes at `ratio`, lowered so that the picture keeps within
    // 16,384 px a side and 2^28 pixels; throws when even 0.25 does not fit.
    static QByteArray captureRegionPng(QWidget *region, double ratio);
    // The screen's pixel ratio (tests give their own).
    static std::function<double(QWidget *)> &devicePixelRatio();

private:
    bool mounted() const;
    // Closes the page after the toast; a page that cannot close says `stay` instead.
    void toastAndPop(const QString &text, MobileNotePageUnavailable stay);
    // Replaced previews, kept until the views built over them are gone.
    std::vector<std::unique_ptr<ZorvRichTextDocumentPreviewController>> _retired;
    NoteServiceImpl *_noteService = nullptr;
};

class MobileNoteExportView : public ui::MvcView {
    Q_OBJECT
public:
    explicit MobileNoteExportView(MobileNoteExportController *controller, QWidget *parent = nullptr);
    ~MobileNoteExportView() override;
    MobileNoteExportController *exportController() const;

    // "loading", "error", "options" or "empty".
    QString shownState() const { return _state; }
    TaskPageButton *exportAction() const { return _action; }
    // What the page says in place of the options when it could not close over a missing note.
    QWidget *unavailableState() const { return _unavailable; }
    TaskPageButton *exportButton() const { return _exportButton; }
    QWidget *region() const { return _region; }
    QWidget *watermarkLine() const;
    DesktopTextField *watermarkField() const { return _watermark; }
    QWidget *gridRows() const { return _gridRows; }
    QSlider *paddingSlider() const { return _padding; }

protected:
    void build() override;

private:
    void makeFrame();
    void syncOptions();
    void rebuildSwatches();

    TaskAppBar *_appBar = nullptr;
    TaskPageButton *_action = nullptr;
    QWidget *_spinner = nullptr;
    MobileKitText *_message = nullptr;
    QWidget *_options = nullptr;
    QWidget *_unavailable = nullptr;
    QWidget *_region = nullptr;
    QWidget *_preview = nullptr;
    QVBoxLayout *_regionColumn = nullptr;
    MobileKitText *_watermarkLine = nullptr;
    QWidget *_darkSwitch = nullptr;
    MobileKitText *_darkStatus = nullptr;
    QWidget *_backgroundRow = nullptr;
    QWidget *_patternRow = nullptr;
    QWidget *_gridRows = nullptr;
    QWidget *_gridColorRow = nullptr;
    QSlider *_padding = nullptr;
    MobileKitText *_paddingValue = nullptr;
    QSlider *_cellSize = nullptr;
    MobileKitText *_cellValue = nullptr;
    DesktopTextField *_watermark = nullptr;
    TaskPageButton *_exportButton = nullptr;
    ZorvRichTextDocumentPreviewController *_previewFor = nullptr;
    bool _previewDark = false;
    QString _state;
    bool _made = false;
    bool _syncing = false;
};

// Registers "/mobile/note/export/:noteId".
void installMobileNoteExportRoutes();

} // namespace zorv
