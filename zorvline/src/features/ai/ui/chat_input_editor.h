#pragma once
// The chat composer: a small block editor over a document of its own, whose Markdown is what a
// send hands to the host, over a bottom bar with the project selector, the model selector and
// the send or stop button. The composer owns no conversation: the host gives it the callbacks,
// the busy and attachment flags, the selector controllers and the height limits, and new values
// never reset the text.
#include "zorv_editor/widgets/zorv_edit_widget.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace crdt {
class YDoc;
}
namespace zorv::editor {
class YsEditController;
} // namespace zorv::editor

namespace zorv {

class DesktopButton;
class ModelSelectorController;
class ProjectSelectorController;
class ZorvWebAssetsFileManager;

struct ChatInputEditorSettings {
    // Given the Markdown of the message, untrimmed; the composer waits for it.
    std::function<QCoro::Task<>(QString)> onSend;
    bool isSending = false;
    // None: the stop button is shown disabled.
    std::function<void()> onStop;
    ModelSelectorController *modelSelectorController = nullptr;
    ProjectSelectorController *projectSelectorController = nullptr;
    bool hasAttachment = false;
    std::optional<double> minHeight; // 52 when absent
    std::optional<double> maxHeight; // 118 when absent
    std::optional<double> editorHeight;
};

class ChatInputEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultMinHeight = 52;
    static constexpr double defaultMaxHeight = 118;

    explicit ChatInputEditor(ChatInputEditorSettings settings, QWidget *parent = nullptr);
    ~ChatInputEditor() override;

    // New inputs; the text stays.
    void setSettings(ChatInputEditorSettings settings);
    const ChatInputEditorSettings &settings() const { return _settings; }

    // The editor is empty: no block, or one empty text block.
    bool isEditorEmpty() const;
    // (Not empty, or files wait), the conversation is not busy and no send of this composer runs.
    bool canSend() const;
    // The send operation of the send button and of Enter. While a send runs, another is ignored.
    QCoro::Task<> handleSend();
    // The height the editor area takes now.
    double editorAreaHeight() const;

    editor::YsEditController *controller() const { return _controller.get(); }
    editor::ZorvEditWidget *editView() const { return _view; }
    DesktopButton *sendButton() const { return _send; }
    DesktopButton *stopButton() const { return _stop; }
    QWidget *projectSelectorView() const { return _projectView; }
    QWidget *modelSelectorView() const { return _modelView; }
    // A send is waiting for the host's onSend.
    bool isSendRunning() const { return _sendRunning; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initEditor();
    void buildBottomBar();
    void syncBottomBar();
    void syncHeight();
    void onContentChanged();
    // The bottom bar's controls that Tab reaches, left to right.
    QList<QWidget *> barStops() const;

    ChatInputEditorSettings _settings;
    std::shared_ptr<crdt::YDoc> _doc;
    std::shared_ptr<ZorvWebAssetsFileManager> _assets;
    std::shared_ptr<editor::YsEditController> _controller;
    QPointer<editor::ZorvEditWidget> _view;
    QWidget *_editorBox = nullptr;
    QWidget *_bar = nullptr;
    QPointer<QWidget> _projectView;
    QPointer<QWidget> _modelView;
    ModelSelectorController *_shownModelController = nullptr;
    ProjectSelectorController *_shownProjectController = nullptr;
    DesktopButton *_send = nullptr;
    DesktopButton *_stop = nullptr;
    double _naturalHeight = 0;
    bool _sendRunning = false;
};

} // namespace zorv
