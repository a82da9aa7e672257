#pragma once
// A Markdown text shown read-only through the block editor, as high as its laid-out
// document, so that it stands in a chat card, a list row or a dialog like text.
//
// The controller converts the text (pictures only from the space's assets: nothing is
// fetched or stored), builds the editor and measures the document; the view shows a
// 40-pixel progress box until the editor is ready. Hosts may call updateContent on
// every build: the document is built again only when one of its four inputs changed,
// while streaming at most every 100 ms, and the last stored content always wins.
#include "features/ai/ui/chat/chat_view_slots.h"
#include "zorv_editor/entity/zov_element.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zorv {

namespace editor {
class YsEditController;
struct EditTheme;
} // namespace editor

// The document, its asset manager and the editor over it; shared by a controller and
// the view that shows it, so a replaced controller's editor stays alive while shown.
struct MarkdownViewerEditor;

class MarkdownViewerController : public ui::MvcContextController, public ChatMarkdownState {
    Q_OBJECT
public:
    static constexpr double kMeasureLimit = 1024000000;
    static constexpr int kStreamingRebuildMs = 100;
    // Texts up to this many characters (a line or two: a streamed piece, a short message) are
    // converted on the UI thread at once, longer ones on a worker.
    static constexpr qsizetype kInlineConversionLength = 160;

    MarkdownViewerController(QString content, std::optional<QColor> textColor = std::nullopt,
                             std::optional<double> fontSize = std::nullopt, bool enableStreaming = false,
                             QObject *parent = nullptr);
    ~MarkdownViewerController() override;

    const QString &content() const { return _content; }
    const std::optional<QColor> &textColor() const { return _textColor; }
    const std::optional<double> &fontSize() const { return _fontSize; }
    bool enableStreaming() const { return _enableStreaming; }
    const std::optional<double> &lastWidth() const { return _lastWidth; }
    const std::optional<double> &contentHeight() const { return _contentHeight; }
    bool ready() const { return _ready; }
    editor::YsEditController *editor() const;
    const std::shared_ptr<MarkdownViewerEditor> &editorHolder() const { return _editor; }
    // Documents built so far: each change of the inputs that was shown.
    int documentBuilds() const { return _documentBuilds; }
    // Markdown conversions started so far.
    int conversions() const { return _conversions; }

    void onInitState(QWidget *context, ui::MvcView *view) override;
    void onDidUpdateWidget(QWidget *context, ui::MvcController *oldController) override;

    // Builds a new editor for the current content.
    QCoro::Task<> _initEditor();
    // Stores the inputs at once; rebuilds when any of them changed.
    QCoro::Task<> updateContent(std::optional<double> fontSize, QString content, std::optional<QColor> textColor,
                                bool enableStreaming = false);
    // Measures the whole document after the current frame.
    void layoutContentSize();
    // Measures the document at the new width at once when the editor has its blocks, else after
    // the frame.
    void onSizeChanged(double maxWidth);
    editor::EditTheme getEditTheme(const QWidget *context) const;
    // Copies the whole document as rich text (HTML with a copy id, and plain text).
    QCoro::Task<> copyAsRichText(QWidget *context);

    void dispose() override;

    // The conversion of Markdown into block elements; tests replace it.
    using Converter = std::function<QCoro::Task<editor::ElementList>(QString markdown, QString spaceId)>;
    static Converter &converter();
    static QCoro::Task<editor::ElementList> convertChatMarkdown(QString markdown, QString spaceId);
    // Milliseconds for the streaming throttle; tests replace it.
    static std::function<std::int64_t()> &clock();

Q_SIGNALS:
    // A new content height, told at once (the view's rebuild comes a turn later): a view that
    // shows this editor takes it before anything lays it out or paints it.
    void contentHeightMeasured();
    // A new reading went into the shown editor in place (its changed blocks replaced) and was
    // measured, outside any layout or paint.
    void readingPut();

private:
    // Lays out every block at the view's width and takes the height; false when it cannot yet.
    bool measure();
    void measureQueued();
    QString _content;
    std::optional<QColor> _textColor;
    std::optional<double> _fontSize;
    bool _enableStreaming = false;
    std::optional<double> _lastWidth;
    std::optional<double> _contentHeight;
    bool _ready = false;
    std::shared_ptr<MarkdownViewerEditor> _editor;
    std::uint64_t _generation = 0;
    std::int64_t _lastBuildMs = -1;
    QTimer *_throttle = nullptr;
    QTimer *_measureSoon = nullptr;
    std::weak_ptr<MarkdownViewerEditor> _measureQueued; // the editor a measurement waits for
    bool _disposed = false;
    // The last build laid the document out and took its height at once.
    bool _measuredAtBuild = false;
    int _documentBuilds = 0;
    int _conversions = 0;
    // The text and space the running conversion and the shown document were made of.
    struct Converted {
        QString content;
        QString spaceId;
        bool operator==(const Converted &) const = default;
    };
    std::optional<Converted> _converting;
    std::uint64_t _convertingGeneration = 0;
    std::optional<Converted> _shownDocument;
};

class MarkdownContentViewerView : public ui::MvcView {
    Q_OBJECT
public:
    static constexpr int kPlaceholderHeight = 40;
    explicit MarkdownContentViewerView(MarkdownViewerController *controller, QString key = QString(),
                                       QWidget *parent = nullptr);
    // A view that shares the controller's ownership: it lives at least as long as the view.
    explicit MarkdownContentViewerView(std::shared_ptr<MarkdownViewerController> controller, QString key = QString(),
                                       QWidget *parent = nullptr);
    void setSharedController(std::shared_ptr<MarkdownViewerController> controller);
    ~MarkdownContentViewerView() override;
    MarkdownViewerController *viewerController() const;
    const QString &key() const { return _key; }
    // The editor view while ready, else null; the progress box while not.
    editor::ZorvEditWidget *editWidget() const { return _edit; }
    QWidget *progressBox() const { return _progress; }

    QSize sizeHint() const override;

protected:
    void build() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followHeightOf(MarkdownViewerController *controller);
    void takeMeasuredHeight();
    void settleReading();
    QString _key;
    QMetaObject::Connection _heightFollowed;
    QMetaObject::Connection _readingFollowed;
    QPointer<editor::ZorvEditWidget> _edit;
    std::shared_ptr<MarkdownViewerEditor> _shown;
    QPointer<QWidget> _progress;
    std::shared_ptr<MarkdownViewerController> _kept;
    int _height = kPlaceholderHeight;
};

} // namespace zorv
