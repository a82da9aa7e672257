#pragma once
// The open conversation's pane on the AI team page: the conversation view filling
// it and, over its lower edge, the floating input section (the tool row with the
// tray chips and the send-file chip over the composer) whose top edge drags the
// editor taller or lower. The view keeps its last messages clear of the section,
// measured at most once per frame.
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QTimer;

namespace zorv {

class ChatInputEditor;
class ComposerActionChip;
class EmployeeChatView;
class FileOperationsTriggerButton;
class SpecTriggerButton;
class TodoTriggerButton;
class MessageTabController;

namespace desktop {
class ChatViewController;
}

struct DesktopEmployeeChatSlots {
    // The file picker (several files of any type); an empty list when cancelled.
    std::function<QCoro::Task<QStringList>(QWidget *context)> pickFiles;
    static DesktopEmployeeChatSlots &instance();
};

// The input section: the tool row and the composer in a raised card at most 720 wide,
// and the resize strip across its top edge.
class ChatInputSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 720;
    static constexpr int kSideMargin = 14;
    static constexpr int kTopMargin = 8;
    static constexpr int kHotspotHeight = 14;
    static constexpr int kCardPadding = 10;
    // The least height the pane gives the section (the editor's least height in the card).
    static constexpr int kLeastHeight = kTopMargin + 2 * kCardPadding + 48 + kSideMargin;

    struct Settings {
        desktop::ChatViewController *chat = nullptr;
        MessageTabController *tab = nullptr;
        double editorHeight = 52;
        std::function<void(double)> onEditorHeightDragDelta;
    };
    explicit ChatInputSection(Settings settings, QWidget *parent = nullptr);
    ~ChatInputSection() override;
    void setSettings(Settings settings);

    ChatInputEditor *composer() const;
    ComposerActionChip *sendFileChip() const { return _sendFile; }
    SpecTriggerButton *specButton() const { return _spec; }
    TodoTriggerButton *todoButton() const { return _todo; }
    FileOperationsTriggerButton *fileOperationsButton() const { return _files; }
    QWidget *toolbar() const { return _toolbar; }
    QWidget *card() const { return _card; }
    // The card's content (the tool row and the composer), scrolled when the section is low.
    QScrollArea *scrollArea() const { return _scroll; }
    QWidget *hotspot() const { return _hotspot; }
    // The whole section's height for a width, margins included.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

    // The send-file chip's action: the file pick, or the pending-files popup.
    void onSendFileTapped();
    QCoro::Task<> pickFiles();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncComposer();
    void syncTrays();
    void syncSendFile();
    void place();
    Settings _settings;
    QString _composerEmployee;
    QWidget *_card = nullptr;
    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QWidget *_toolbar = nullptr;
    QPointer<ChatInputEditor> _composer;
    ComposerActionChip *_sendFile = nullptr;
    QWidget *_hotspot = nullptr;
    SpecTriggerButton *_spec = nullptr;
    TodoTriggerButton *_todo = nullptr;
    FileOperationsTriggerButton *_files = nullptr;
};

class DesktopEmployeeChatStack : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInitialEditorHeight = 52;
    static constexpr double kInitialReservedHeight = 188;
    static constexpr double kMinEditorHeight = 48;
    static constexpr double kMaxEditorHeight = 220;

    explicit DesktopEmployeeChatStack(MessageTabController *tab, QWidget *parent = nullptr);
    ~DesktopEmployeeChatStack() override;

    // The tab's conversation now: a new chat controller gets a new view; the composer is
    // kept while the employee stays. Also brings the section up to date.
    void sync();
    // The same, at once while the conversation stays; another conversation is shown on a
    // timer's turn of its own, so that the turn that chose it paints the sidebar first (the
    // view shown until then keeps its chat controller).
    void requestSync();
    bool isSyncWaiting() const;

    double editorHeight() const { return _editorHeight; }
    double reservedInputHeight() const { return _reservedInputHeight; }
    bool isMeasureScheduled() const { return _isMeasureScheduled; }
    int measureCount() const { return _measureCount; }
    EmployeeChatView *chatView() const;
    ChatInputSection *inputSection() const { return _input; }

    void onEditorHeightDragDelta(double delta);
    void scheduleMeasure();
    // Runs a scheduled measurement now.
    void flushMeasure();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void measure();
    void place();
    void syncView();
    // The section's height: its natural height, at most the room under the header.
    int inputHeight() const;

    QPointer<MessageTabController> _tab;
    QPointer<EmployeeChatView> _view;
    QPointer<QObject> _viewChat;
    // Chat controllers the tab replaced, freed once the view that may show one goes.
    QList<QPointer<QObject>> _retired;
    QTimer *_syncTimer = nullptr;
    ChatInputSection *_input = nullptr;
    double _editorHeight = kInitialEditorHeight;
    double _reservedInputHeight = kInitialReservedHeight;
    bool _isMeasureScheduled = false;
    int _measureCount = 0;
};

} // namespace zorv
