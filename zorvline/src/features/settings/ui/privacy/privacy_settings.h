#pragma once
// The privacy page ("隐私"): "清除缓存" removes the program's own temporary
// folders (downloaded installers, pictures saved from the clipboard) and nothing
// else: no space, upload cache, sync queue, search index, setting or secret.
#include "zorv_ui/mvc_controller.h"
#include "zorv_ui/mvc_view.h"

#include <QCoro/QCoroTask>
#include <QStringList>

namespace zorv {

class DesktopButton;

class PrivacySettingsController : public ui::MvcContextController, public ui::MvcMixin {
    Q_OBJECT
public:
    using ui::MvcContextController::MvcContextController;

    // The temporary folders the program made, in the system's temporary folder: only those
    // owned by this user and not links.
    static QStringList cacheFolders();
    // Removes them on a worker, then refreshes the page; shows no message. How many went.
    QCoro::Task<int> clearCache();
    bool isClearing() const { return _clearing; }

    void onReplace(QWidget *context, ui::MvcController *previous) override {}

private:
    bool _clearing = false;
};

class PrivacySettingsView : public ui::MvcView {
    Q_OBJECT
public:
    explicit PrivacySettingsView(PrivacySettingsController *controller, QWidget *parent = nullptr);
    DesktopButton *clearButton() const { return _clear; }

protected:
    void build() override;

private:
    DesktopButton *_clear = nullptr;
};

} // namespace zorv
