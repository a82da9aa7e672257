#pragma once
// The card of one file sent in a conversation with an AI employee. The file stays on the
// device that sent it until the card fetches it into this device's cache folder; the state
// of that download is shared by every card of the file (the registry's snapshot), so a card
// built again shows it at once. Pictures preview in the card, audio and video play in their
// own cards once downloaded, documents offer the action menu.
#include "features/ai/service/entity/chat_message.h"
#include "features/ai/ui/chat_message_bubble/file_action_menu.h"
#include "features/ai/ui/chat_message_bubble/file_download_registry.h"
#include "features/ai/ui/chat_message_bubble/file_message_format.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QPointer>

#include <cstdint>
#include <optional>

class QLabel;

namespace zorv {

class FileProgressBar;

class FileMessageCard : public QFrame {
    Q_OBJECT
public:
    FileMessageCard(ChatMessage message, bool isLocalFile, QWidget *parent = nullptr);
    ~FileMessageCard() override;

    const ChatMessage &message() const { return _message; }
    bool isLocalFile() const { return _isLocalFile; }
    FileMessageFacts facts() const { return FileMessageFacts::of(_message); }
    FileMessageType fileType() const;

    FileDownloadState state() const { return _state; }
    double progress() const { return _progress; }
    const std::optional<QString> &errorMessage() const { return _errorMessage; }
    const std::optional<QString> &localPath() const { return _localPath; }
    // How often the progress was repainted since the card was made.
    int progressRepaints() const { return _progressRepaints; }
    // The line under the name of a document card, as shown.
    QString statusText() const;

    // The download, retry and download-again controls; returns when the download has ended.
    QCoro::Task<> _startDownload();
    // The repaint throttle of download progress.
    bool _shouldUpdateProgress(double progress);
    QCoro::Task<> _showFileActionMenu();
    QCoro::Task<> carryOut(FileAction action);
    void _showImagePreview(const QString &path);

Q_SIGNALS:
    // The card was laid out again (a new state) or its progress repainted.
    void changed();

private:
    QCoro::Task<> _initFileState();
    void _setFileState(FileDownloadState state, std::optional<double> progress = std::nullopt,
                       std::optional<QString> errorMessage = std::nullopt, std::optional<QString> localPath = std::nullopt);
    void applySnapshot(const QString &fileId);
    void takeProgress(const QString &fileId, double progress);
    void rebuild();
    void refreshProgress();
    QWidget *buildDocumentCard();
    QWidget *buildImageCard();
    QWidget *buildMediaPlaceholder(const QString &icon, const QString &statusPrefix);
    QWidget *buildImagePreviewArea();
    QCoro::Task<> _saveToNote();
    QCoro::Task<> _saveToLocalDesktop();
    void _openFile();
    void _openDirectory();
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void fitImageCard();

    ChatMessage _message;
    bool _isLocalFile = false;
    FileDownloadState _state = FileDownloadState::idle;
    double _progress = 0;
    std::optional<QString> _errorMessage;
    std::optional<std::int64_t> _lastProgressRepaint; // microseconds of the registry's clock
    std::optional<QString> _localPath;
    int _progressRepaints = 0;
    bool _tapDownloads = false;
    bool _tapOpensMenu = false;
    QWidget *_content = nullptr;
    QPointer<FileProgressBar> _bar;
    QPointer<QLabel> _percent;
    QPointer<QLabel> _status;
    QPointer<QWidget> _imageArea;
    QPointer<QWidget> _imageBar;
};

} // namespace zorv
