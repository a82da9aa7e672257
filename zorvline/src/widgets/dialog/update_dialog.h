#pragma once
// Tells the user that a newer release exists: version and notes, the release's
// installers for this platform (Debian packages), a download with progress and
// cancel, and a button that shows the downloaded package in its folder. The
// downloaded file is never run or opened by the program.
#include "service/version/app_version.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include <QProgressBar>

namespace zorv {

class ApkDownloadService;
class DesktopButton;
class DesktopText;

class UpdateDialog : public QWidget {
    Q_OBJECT
public:
    explicit UpdateDialog(AppVersion version, QWidget *parent = nullptr);
    ~UpdateDialog() override;

    // Modal; a tap outside does not close it. Completes when it closes.
    static QCoro::Task<> show(QWidget *context, AppVersion version);

    // An installer of this platform: the file name ends in ".deb", in any case.
    static bool isAttachmentForCurrentPlatform(const VersionAttachment &attachment);
    static QString attachmentIcon(const VersionAttachment &attachment);

    const std::optional<VersionAttachment> &selectedAttachment() const { return _selected; }
    void selectAttachment(const VersionAttachment &attachment);
    ApkDownloadService &downloadService() const { return *_download; }
    QCoro::Task<> startDownload();
    void cancelDownload();
    // Shows the downloaded package in its folder, then closes the dialog.
    QCoro::Task<> openPackage();

    // Parts, for tests.
    QList<QWidget *> attachmentItems() const;
    QList<QWidget *> selectors() const; // the shown selector icons
    DesktopButton *primaryButton() const { return _primary; }
    DesktopButton *secondaryButton() const { return _secondary; }
    DesktopButton *laterButton() const { return _later; }
    DesktopButton *cancelButton() const { return _cancel; }
    QProgressBar *progressBar() const { return _progress; }
    DesktopText *errorText() const { return _error; }
    DesktopText *progressText() const { return _progressText; }

    // The header and the whole scrolling content, at most 600 high.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void rebuildAttachments();
    void rebuildActions();

    AppVersion _version;
    std::unique_ptr<ApkDownloadService> _download;
    std::optional<VersionAttachment> _selected;
    std::uint64_t _listener = 0;
    QWidget *_header = nullptr;
    QWidget *_inner = nullptr;
    QWidget *_attachments = nullptr;
    QWidget *_actions = nullptr;
    QPointer<DesktopButton> _primary, _secondary, _later, _cancel;
    QPointer<QProgressBar> _progress;
    QPointer<DesktopText> _error, _progressText;
};

} // namespace zorv
