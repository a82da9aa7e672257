#pragma once
// The content of a text message's card: the text to show (the final text, the text
// streamed so far, or the summary of the turn's tool calls), cut at a sentence after
// 300 characters with a "阅读全文" strip, rendered as Markdown, with the turn's tool
// calls and errors under it, or a placeholder while nothing has arrived.
//
// The plain style (assistant chat) shows the block-editor viewer over a controller
// cached by the chat controller; the employee style shows the chat Markdown view,
// fitted to short texts, with a sweeping highlight while the turn is busy.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/tool_call_entry.h"
#include "features/ai/ui/shared/chat_markdown_view.h"
#include "features/ai/ui/shared/markdown_content_viewer.h"
#include "features/ai/ui/tool_calls_panel/tool_calls_panel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <optional>

class QTimer;
class QVBoxLayout;

namespace zorv {

class ChatBubbleController;
class MarkdownViewerController;

struct BubbleTextInputs {
    ChatMessage message;
    ChatBubbleController *controller = nullptr;
    bool isStreamingMessage = false;
    QList<ToolCallEntry> toolCalls;
    QList<ChatMessage> errors;
    bool employeeStyle = false;
    bool isBusy = false;
};

class BubbleTextContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTruncateLength = 300;
    static constexpr int kStreamingRenderMs = 100;

    explicit BubbleTextContent(BubbleTextInputs inputs, double maxWidth, QWidget *parent = nullptr);
    ~BubbleTextContent() override;
    // New inputs from the host; a streamed text updates the shown view in place.
    void setInputs(BubbleTextInputs inputs, double maxWidth);
    // Only the width the text may take changed: what is shown stays, fitted to it.
    void setMaxWidth(double maxWidth);
    const BubbleTextInputs &inputs() const { return _inputs; }
    // The theme shown changed: the colours taken from it are taken again.
    void followTheme();

    bool streaming() const { return _inputs.message.isStreaming || _inputs.isStreamingMessage; }
    QString _getDisplayContent() const;
    static QString _truncateText(const QString &text);
    QString _resolveDisplayContent(const QString &text) const;
    // None: no fixed width.
    static std::optional<double> _preferredMobileTextWidth(const QString &text, double maxWidth, bool employeeStyle,
                                                           bool hasToolCallsOrErrors);
    static QString _plainTextForWidth(const QString &text);
    static bool _hasBlockMarkdown(const QString &text);
    QColor _getSweepHighlightColor(bool isUser) const;
    QColor textColor() const;
    double fontSize() const;

    // What is shown now (tests): the expandable strip, the views, the placeholder text.
    QWidget *readAllStrip() const { return _strip; }
    ChatMarkdownView *markdownView() const { return _markdown; }
    MarkdownContentViewerView *viewerView() const { return _viewer; }
    ToolCallsPanel *toolCallsPanel() const { return _panel; }
    QString placeholderText() const;
    QString shownText() const { return _shownText; }

private:
    void rebuild();
    // The theme colours the content is made with.
    QString themeKey() const;
    bool updateInPlace();
    QWidget *_buildTextContentWithText(const QString &raw, const QString &key);
    QWidget *_buildMarkdownViewer(const QString &text, const QString &key);
    QWidget *_buildMobileMarkdownViewer(const QString &text);
    QWidget *_buildEmptyContentPlaceholder();
    QWidget *_buildExpandableContent(const QString &cut);
    void renderEmployeeText();
    void applyFittedWidth();
    void settleGrowth();

    BubbleTextInputs _inputs;
    double _maxWidth;
    QVBoxLayout *_column;
    QWidget *_content = nullptr;
    QPointer<QWidget> _strip;
    QPointer<ChatMarkdownView> _markdown;
    QPointer<MarkdownContentViewerView> _viewer;
    QPointer<ToolCallsPanel> _panel;
    QPointer<QWidget> _placeholder;
    QString _shownText;
    QString _layoutKind;
    QString _themeKey;
    QTimer *_render = nullptr;
    QString _pendingText;
    std::shared_ptr<MarkdownViewerController> _viewerController;
};

// The whole text of one message in a dialog with copy and close; completes when it closes.
QCoro::Task<> showFullContentDialog(QWidget *context, ChatMessage message, QColor textColor);

// The dialog's body: the viewer over its own controller.
class FullContentDialogView : public QWidget {
    Q_OBJECT
public:
    FullContentDialogView(std::shared_ptr<MarkdownViewerController> controller, QWidget *parent = nullptr);
    MarkdownViewerController *controller() const { return _controller.get(); }

private:
    std::shared_ptr<MarkdownViewerController> _controller;
};

} // namespace zorv
