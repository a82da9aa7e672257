#pragma once
// Tells the user that a newer release exists: version and notes, the release's
// installers for this platform (Debian packages), a download with progress and
// cancel, and a button that shows the downloaded package in its folder. The
// downloaded file is never run or opened by the program.
#include "core/version/app_version.h"
#include "core/version/apk_download_service.h"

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

    // Parts, for tests: each is made once and only shown or hidden with the state; null while hidden.
    QList<QWidget *> attachmentItems() const;
    QList<QWidget *> selectors() const; // the shown selector icons
    DesktopButton *primaryButton() const;
    DesktopButton *secondaryButton() const;
    DesktopButton *laterButton() const;
    DesktopButton *cancelButton() const;
    QProgressBar *progressBar() const;
    DesktopText *errorText() const;
    DesktopText *progressText() const;

    // The header and the whole scrolling content, at most 600 high.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildActions();
    // Brings every part to the download's state; a progress report only changes texts and the bar.
    void sync();

    AppVersion _version;
    std::unique_ptr<ApkDownloadService> _download;
    std::optional<VersionAttachment> _selected;
    std::uint64_t _listener = 0;
    QWidget *_header = nullptr;
    QWidget *_inner = nullptr;
    QWidget *_attachments = nullptr;
    QWidget *_actions = nullptr;
    QWidget *_downloading = nullptr;
    QWidget *_choices = nullptr;
    QList<QWidget *> _rows; // one per installer of this platform
    QPointer<DesktopButton> _primary, _secondary, _later, _cancel;
    QPointer<QProgressBar> _progress;
    QPointer<DesktopText> _error, _progressText, _sizes;
    std::optional<ApkDownloadStatus> _shownStatus;
    bool _shownSelection = false;
};

} // namespace zorv
