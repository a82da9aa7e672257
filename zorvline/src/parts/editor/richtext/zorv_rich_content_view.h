#pragma once
// The desktop screen of one rich-text note or rich-text document node, over its
// ZorvRichContentController: the outline pane beside the note; a title row with the save
// button, the outline button and the "更多" menu; the metadata row with the update time
// and the tag chips; the toolbar strip; the editor; and the loading and load-failure
// states. The toolbar mode picks the layout: in "fixed" mode the title row and the
// toolbar stand above the text; in "selectionFloating" mode the title and metadata rows
// scroll with the text as the editor's top element.
#include "parts/editor/widget/note_more_menu.h"
// Hosts delete the view to close it: its destructor lets the editor go before the
// controller disposes the editor instance the editor draws from.
#include "zorv_ui/mvc_view.h"

#include <QMarginsF>
#include <QPointer>

#include <optional>

class QLineEdit;

namespace zorv::richtext {
class ZorvEditorBootstrap;
class ZorvRichTextEditor;
} // namespace zorv::richtext

namespace zorv::ui {
class SplitLayout;
}

namespace zorv {

class DesktopButton;
class ZorvRichContentController;

// Where the header, the toolbar and the text stand for the width W offered.
struct RichTextWidthRules {
    static constexpr double maxContentWidth = 1000;
    // W; 1000 when unbounded or not a number; 0 when negative.
    static double availableWidthFor(double maxWidth);
    static double contentWidthFor(double maxWidth);
    // Centred above 1000, else at the left edge (vertically centred in both cases).
    static Qt::Alignment contentAlignmentFor(double maxWidth);
    // Left E, top 18, right E + 24, bottom 36, with E = (A − 1000) / 2 above 1000, else 0.
    static QMarginsF editorPaddingFor(double maxWidth);
};

// The number of selected tags whose trimmed text is not empty.
int richTextTagCount(const QStringList &tags);
// The count on the toolbar's tag button: none for 0, the number below 100, "99+" from 100.
QString richTextTagCountText(int count);

class ZorvRichContentView : public ui::MvcView {
    Q_OBJECT
public:
    explicit ZorvRichContentView(ZorvRichContentController *controller, QWidget *parent = nullptr);
    ~ZorvRichContentView() override;
    ZorvRichContentController *richController() const;

    // The rows of the "更多" menu as they are now.
    QList<NoteMenuEntry> menuEntries();
    bool canOpenHistory() const;

    void showNoteInfo(QWidget *context);
    void showShareDialog(QWidget *context);
    void showHistoryDialog(QWidget *context);
    void showSendToEmployeeDialog(QWidget *context);
    void showTagPopup(QWidget *anchor, bool refreshHeader = false);

    // Parts, for hosts and tests (each none while not shown).
    ui::SplitLayout *splitLayout() const { return _split; }
    QWidget *outlinePane() const { return _outlinePane; }
    QWidget *noteColumn() const { return _column; }
    QWidget *titleRow() const { return _titleRow; }
    QLineEdit *titleField() const { return _titleField; }
    QWidget *metadataRow() const { return _metadataRow; }
    QWidget *toolbarStrip() const { return _toolbarStrip; }
    QWidget *toolbarContent() const { return _toolbarContent; }
    DesktopButton *toolbarTagButton() const { return _toolbarTagButton; }
    DesktopButton *saveButton() const { return _saveButton; }
    NoteMoreMenu *moreMenu() const { return _menu; }
    richtext::ZorvRichTextEditor *editor() const { return _editor; }
    QWidget *stateView() const { return _stateView; }
    QWidget *emptyHint() const { return _emptyHint; }
    // The texts of the metadata row's tag area: the chips, or "选择标签".
    QStringList metadataTagTexts() const;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct ColumnKey {
        const richtext::ZorvEditorBootstrap *bootstrap = nullptr;
        bool failed = false;
        bool fixed = true;
        bool operator==(const ColumnKey &) const = default;
    };
    void buildOutline();
    void buildColumn();
    void syncParts();
    void followTheme();
    void applyWidth();
    QWidget *buildTitleRow(bool withOutlineButton);
    QWidget *buildMetadataRow();
    QWidget *buildToolbarStrip();
    QWidget *buildHeaderFrame(QWidget *header);
    QWidget *buildEditorState(const QString &title, bool busy, const QString &icon = QStringLiteral("loader-circle"),
                              const std::optional<QString> &message = std::nullopt);
    void rebuildMetadataTags();
    void syncToolbarTagButton();
    // The editor and the rich outline go before their editor instance is disposed.
    void dropEditorInstance();
    void clearLayout(QLayout *layout);

    QPointer<ZorvRichContentController> _connected;
    ui::SplitLayout *_split = nullptr;
    QWidget *_outlinePane = nullptr;
    const richtext::ZorvEditorBootstrap *_outlineBootstrap = nullptr;
    bool _outlineForRichText = false;
    QWidget *_column = nullptr;
    std::optional<ColumnKey> _columnKey;
    QWidget *_titleRow = nullptr;
    QLineEdit *_titleField = nullptr;
    bool _titleAutofocused = false;
    DesktopButton *_saveButton = nullptr;
    NoteMoreMenu *_menu = nullptr;
    QWidget *_metadataRow = nullptr;
    QWidget *_metadataTags = nullptr;
    QWidget *_metadataTime = nullptr;
    QWidget *_toolbarStrip = nullptr;
    QWidget *_toolbarContent = nullptr;
    DesktopButton *_toolbarTagButton = nullptr;
    QList<QPointer<QWidget>> _headerFrames;
    richtext::ZorvRichTextEditor *_editor = nullptr;
    QWidget *_body = nullptr;
    QWidget *_stateView = nullptr;
    QWidget *_emptyHint = nullptr;
    std::optional<QMarginsF> _appliedPadding;
};

} // namespace zorv
