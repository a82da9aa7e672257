#pragma once
// The phone screen of one rich-text note or document node, over its
// ZorvRichContentController: one scrolling editor whose top element is the header (title
// field and info panel), a find panel that can lie over it, the mobile toolbar below it
// while the note is editable, and a load-error view.
// Hosts delete the view to close it: its destructor lets the editor go before the
// controller disposes the editor instance the editor draws from.
#include "zorv_ui/mvc_view.h"

#include <QColor>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;

namespace zorv::richtext {
class ZorvEditorBootstrap;
class ZorvRichTextEditor;
struct EditorTheme;
} // namespace zorv::richtext

namespace zorv {

class ZorvRichContentController;

struct ZorvMobileRichContentViewOptions {
    // Replaces the default handling of a title change.
    std::function<void(const QString &title)> onTitleChanged;
    // Replaces the default tag popup.
    std::function<void(QWidget *tagButton)> onTagButtonPressed;
    // Vertical offsets of user scrolls: drags, and the ends of user scrolls.
    std::function<void(double offset)> onScrollOffsetChanged;
};

// Tells user scrolls of the editor from the rest: offsets are reported while a finger or
// the pointer drags the content and when a user scroll ends; programmatic jumps and the
// editor's own animations report nothing.
class MobileScrollReporter : public QObject {
    Q_OBJECT
public:
    MobileScrollReporter(richtext::ZorvRichTextEditor *editor, std::function<void(double)> report);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onValueChanged();
    QPointer<richtext::ZorvRichTextEditor> _editor;
    std::function<void(double)> _report;
    bool _dragging = false;
    bool _moved = false;
    bool _wheel = false;
};

class ZorvMobileRichContentView : public ui::MvcView {
    Q_OBJECT
public:
    using Options = ZorvMobileRichContentViewOptions;
    explicit ZorvMobileRichContentView(ZorvRichContentController *controller, Options options = {},
                                       QWidget *parent = nullptr);
    ~ZorvMobileRichContentView() override;
    ZorvRichContentController *richController() const;

    // Twice the body size (14 when the theme sets none).
    static double titleFontSize(std::optional<double> bodySize);
    // White in a light theme; the surface container (else the surface) in a dark one.
    static QColor editorBackgroundColor(const richtext::EditorTheme &theme);

    // Parts, for hosts and tests (each none while not shown).
    QLineEdit *titleField() const { return _titleField; }
    QWidget *infoPanel() const { return _infoPanel; }
    QWidget *tagButton() const { return _tagButton; }
    richtext::ZorvRichTextEditor *editor() const { return _editor; }
    QWidget *toolbar() const { return _toolbar; }
    QWidget *findPanel() const { return _findPanel; }
    QWidget *emptyHint() const { return _emptyHint; }
    QWidget *loadErrorView() const { return _loadError; }
    bool isShowingProgress() const;
    bool isEditable() const;
    // The chips' tags (as stored), or "选择标签".
    QStringList tagTexts() const;

protected:
    void build() override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Key {
        const richtext::ZorvEditorBootstrap *bootstrap = nullptr;
        bool failed = false;
        bool editable = false;
        bool operator==(const Key &) const = default;
    };
    void buildScreen();
    void syncParts();
    QWidget *buildHeader(bool readOnly);
    QWidget *buildInfoPanel(bool failed);
    QWidget *buildLoadError();
    void pushSearch(const QVariantMap &extra);
    void rebuildTags();
    // The editor goes before its editor instance is disposed.
    void dropEditorInstance();

    Options _options;
    QPointer<ZorvRichContentController> _connected;
    std::optional<Key> _key;
    QWidget *_progress = nullptr;
    QWidget *_screen = nullptr;
    QLineEdit *_titleField = nullptr;
    QWidget *_infoPanel = nullptr;
    QWidget *_tagButton = nullptr;
    QWidget *_tagsBox = nullptr;
    std::optional<QStringList> _shownTags;
    richtext::ZorvRichTextEditor *_editor = nullptr;
    QWidget *_editorStack = nullptr;
    QWidget *_toolbar = nullptr;
    QWidget *_findPanel = nullptr;
    const void *_findController = nullptr;
    QWidget *_emptyHint = nullptr;
    QWidget *_loadError = nullptr;
    MobileScrollReporter *_scrollReporter = nullptr;
};

} // namespace zorv
