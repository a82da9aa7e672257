#pragma once
// A turn's tool calls and errors under an AI-employee reply: a compact line that
// opens a bottom sheet "工具调用" with the timeline, or an expandable panel with a
// summary, count badges, a preview of the latest results and the timeline.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/service/entity/tool_call_entry.h"
#include "kit/theme/desktop_theme_context.h"

#include <QList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace zorv {

class ToolCallTimelineItem;

class ToolCallsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kExpandMs = 250;
    ToolCallsPanel(QList<ToolCallEntry> toolCalls, QList<ChatMessage> errors, bool compact, bool isBusy,
                   QWidget *parent = nullptr);
    ~ToolCallsPanel() override;
    // New inputs from the host; the expanded flag and its animation stay. When the panel keeps
    // its form (the compact entry, the errors box or the inline panel) its views are updated
    // in place: a status or a text changes only what shows it, and the timeline keeps its rows.
    void setInputs(QList<ToolCallEntry> toolCalls, QList<ChatMessage> errors, bool compact, bool isBusy);

    bool isExpanded() const { return _expanded; }
    void _toggleExpanded();
    QVariantAnimation *expandAnimation() const { return _animation; }

    static QString _getHeaderText(const QList<ToolCallEntry> &entries);
    static QString _getMobileEntryText(const QList<ToolCallEntry> &entries, const QList<ChatMessage> &errors);
    static bool _isDocumentSearchCall(const ToolCallEntry &entry);
    // The preview lines while collapsed: the last three finished results (document
    // searches left out), "...等 n 个结果", and the waiting line.
    struct Preview {
        QStringList results;
        std::optional<QString> more;
        std::optional<QString> waiting;
    };
    static Preview _previewOf(const QList<ToolCallEntry> &entries);

    // Opens the bottom sheet of the compact entry.
    void _showMobileBottomSheet();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Form { nothing, entry, errors, inlinePanel };
    Form formOf() const;
    void rebuild();
    // False when the views cannot show the inputs without being built again.
    bool updateInPlace();
    QWidget *_buildHeader();
    void _updateHeader();
    QWidget *_buildResultPreview();
    QWidget *_buildExpandedContent();
    void _updateTimeline();
    QWidget *_buildMobileEntry();
    QWidget *_buildMobileEntryText();
    QList<ToolCallEntry> _toolCalls;
    QList<ChatMessage> _errors;
    bool _compact;
    bool _isBusy;
    bool _expanded = false;
    QVariantAnimation *_animation;
    QWidget *_content = nullptr;
    QWidget *_body = nullptr;
    QWidget *_chevron = nullptr;
    // What the built views show and hold, for the updates in place.
    Form _form = Form::nothing;
    DesktopTheme _builtTheme;
    QList<std::pair<QString, QString>> _shownErrors; // id, text
    QHBoxLayout *_headerRow = nullptr;
    QLabel *_headerText = nullptr;
    QLabel *_successBadge = nullptr;
    QLabel *_failureBadge = nullptr;
    QWidget *_headerProgress = nullptr;
    QVBoxLayout *_frameColumn = nullptr;
    QWidget *_preview = nullptr;
    QStringList _shownPreview;
    QVBoxLayout *_bodyColumn = nullptr;
    QList<ToolCallTimelineItem *> _rows;
    QWidget *_errorsPanel = nullptr;
    QHBoxLayout *_entryRow = nullptr;
    QWidget *_entryText = nullptr;
    bool _entryAnimated = false;
};

// The errors of a turn: a tinted box titled "执行错误" with each error's text.
QWidget *buildToolCallErrorsPanel(const QList<ChatMessage> &errors, QWidget *parent = nullptr);

// The sheet's content: handle, title row, divider and the timeline list.
QWidget *buildToolCallsSheet(const QList<ToolCallEntry> &toolCalls, const QList<ChatMessage> &errors,
                             const QString &entryText);

} // namespace zorv
