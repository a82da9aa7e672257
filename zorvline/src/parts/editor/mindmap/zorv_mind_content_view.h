#pragma once
// The views of a mind-map note. ZorvMindContentView is the full editor: the map with a
// linked-collection side pane, and a floating strip on top with the note's dates and
// tags, the editor's buttons and the "更多" menu. ZorvMobileMindContentView is the bare
// map of the phone layout.
#include "parts/editor/widget/note_more_menu.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace zorv::mindmap {
class MindMap;
struct MindCanvasTheme;
class MindMapController;
} // namespace zorv::mindmap

namespace zorv::ui {
class SplitLayout;
}

namespace zorv {

class NoteProgressIndicator;
class ZorvMindContentController;

// Where the floating strip puts its parts for an available width W.
struct MindFloatingStripLayout {
    static constexpr double height = 40;
    static constexpr double toolbarWidth = 220;
    static constexpr double rowBreak = 520;
    bool oneRow = false;
    double available = 0; // A: W − 24, at least 0
    double infoWidth = 0; // P in one row: A − 228 within 0 … 520; A in the column
    static MindFloatingStripLayout forWidth(double width);
};

// The info panel: one row from this width on, a column below it.
inline constexpr double kMindInfoPanelRowWidth = 300;

// What "插入链接" adds for the dialog's two texts: the link text (the URL when it is
// empty) and the URL; none for an empty URL.
std::optional<std::pair<QString, QString>> mindLinkToAdd(const QString &text, const QString &url);

// A mind-map canvas's look: the palette's tones with the surface and primary of the theme around `context`.
mindmap::MindCanvasTheme mindViewCanvasTheme(const QWidget *context);
// Gives a canvas the level style and the theme around it, as every host of a mind map does.
void styleMindCanvas(mindmap::MindMap *canvas, const QWidget *context);

class ZorvMindContentView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvMindContentView(ZorvMindContentController *controller, QWidget *parent = nullptr);
    ~ZorvMindContentView() override;
    ZorvMindContentController *mindController() const;

    // The rows of the "更多" menu as they are now.
    QList<NoteMenuEntry> menuEntries();
    bool canOpenHistory() const;

    void showNoteInfo(QWidget *context);
    void showShareDialog(QWidget *context);
    void showSendToEmployeeDialog(QWidget *context);
    void showHistoryDialog(QWidget *context);
    QCoro::Task<> showAddFormulaDialog(QWidget *context);
    QCoro::Task<> showAddImageDialog(QWidget *context);
    void showZorvLinkDialog(QWidget *context);
    QCoro::Task<> showAddLinkDialog(QWidget *context);

    // Parts, for hosts and tests.
    mindmap::MindMap *canvas() const { return _canvas; }
    QWidget *floatingStrip() const { return _strip; }
    QWidget *infoPanel() const { return _infoPanel; }
    QWidget *toolbarBox() const { return _toolbar; }
    ui::SplitLayout *splitLayout() const { return _split; }
    QWidget *sidePane() const { return _sidePane; }
    bool isShowingProgress() const;
    // The texts the tag area shows: the chips, or "添加标签".
    QStringList tagAreaTexts() const;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    // The strip follows the map's width as the collection pane opens and closes beside it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The width the map takes: all of it, or what the collection pane leaves.
    int mapWidth() const;
    void buildStrip();
    void buildInfoPanel();
    void buildToolbar();
    void layoutStrip();
    void syncSidePane();
    QWidget *buildToolbarButton(const QString &icon, const QString &tooltip, std::function<void()> action,
                                bool enabled = true);

    NoteProgressIndicator *_progress = nullptr;
    QWidget *_progressBox = nullptr;
    ui::SplitLayout *_split = nullptr;
    QWidget *_sidePane = nullptr;
    QWidget *_sideContent = nullptr;
    std::optional<QString> _sideCollection;
    mindmap::MindMap *_canvas = nullptr;
    QWidget *_strip = nullptr;
    QWidget *_infoPanel = nullptr;
    QWidget *_toolbar = nullptr;
    NoteMoreMenu *_menu = nullptr;
};

class ZorvMobileMindContentView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvMobileMindContentView(ZorvMindContentController *controller, QWidget *parent = nullptr);
    mindmap::MindMap *canvas() const { return _canvas; }
    bool isShowingProgress() const;

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_progressBox = nullptr;
    mindmap::MindMap *_canvas = nullptr;
};

} // namespace zorv
