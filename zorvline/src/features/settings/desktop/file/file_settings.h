#pragma once
// The file page ("文件"): how much the space's files take and how many of them the
// space's data refers to (from the last reference scan, or a direct count when none has
// run), and the way into the file manager.
#include "features/files/service/space_usage_info.h"
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QColor>

#include <optional>

namespace zorv {

class DesktopButton;
class DesktopText;
class FileManagerScanNotifier;

// "0 B", else B (no decimals), KB, MB, GB or TB (two decimals).
QString settingsFileSizeText(std::int64_t bytes);

class FileSettingsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;

    std::optional<SpaceUsageInfo> spaceUsage;
    bool isLoadingUsage = false;
    FileManagerScanNotifier *scanNotifier();

    void onInit(QWidget *context, ui::MvcView *view) override;
    void onReplace(QWidget *context, ui::MvcController *previous) override;

    QCoro::Task<> refresh();
    QCoro::Task<> openFileManager(QWidget *context);
    double usagePercentage() const;
    QColor getUsageColor() const;
    static QString formatFileSize(std::int64_t bytes) { return settingsFileSizeText(bytes); }
    QCoro::Task<> _loadSpaceUsage(bool silent = false);
    void _onScanStatusChanged();

private:
    FileManagerScanNotifier *_notifier = nullptr;
    QString _spaceId;
};

class FileSettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit FileSettingsView(FileSettingsController *controller, QWidget *parent = nullptr);
    DesktopButton *refreshButton() const { return _refresh; }
    DesktopButton *openButton() const { return _open; }
    // The used line, the percentage and the three counts as shown; empty while there is no usage.
    QString usedText() const;
    QString percentText() const;
    QStringList countTexts() const;
    QString placeholderText() const;
    double barValue() const { return _bar; }

protected:
    void build() override;

private:
    DesktopButton *_refresh = nullptr;
    DesktopButton *_open = nullptr;
    QWidget *_usage = nullptr;
    QList<DesktopText *> _texts; // used, percent, total, referenced, unreferenced
    DesktopText *_placeholder = nullptr;
    double _bar = 0;
};

} // namespace zorv
