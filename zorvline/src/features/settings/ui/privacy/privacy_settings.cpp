/*
 * Clears the program's leftover temporary folders from a single settings button. A click starts
 * clearCache, which sets a busy flag, lists and deletes the folders on a worker and then refreshes
 * the view, where build turns the flag into the button's enabled state. The page may be closed
 * during the wait, so both the coroutine and the click handler hold the controller through a
 * QPointer.
 */
#include "features/settings/ui/privacy/privacy_settings.h"
#include "moc_privacy_settings.cpp"

#include "kit/settings/settings_controls.h"
#include "kit/settings/settings_item.h"
#include "kit/settings/settings_panel.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/on_worker.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QVBoxLayout>

#include <unistd.h>

namespace zorv {

namespace {

// Installer downloads of the update dialog, and pictures pasted from the clipboard.
const QStringList kPrivacyCachePatterns{QStringLiteral("zorvline-update-*"), QStringLiteral("zorv_richtext_external_images")};

} // namespace

QStringList PrivacySettingsController::cacheFolders() {
    QStringList out;
    const QDir temp(QDir::tempPath());
    const QFileInfoList entries = temp.entryInfoList(kPrivacyCachePatterns, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &e : entries) {
        // The link test is needed because isDir and ownerId describe a link's target: a link named
        // zorvline-update-1 to a folder of this user would pass both. The owner test matters where
        // several users share one temporary folder.
        if (e.isSymLink() || !e.isDir() || e.ownerId() != ::getuid())
            continue;
        out << e.absoluteFilePath();
    }
    return out;
}

QCoro::Task<int> PrivacySettingsController::clearCache() {
    QPointer<PrivacySettingsController> self(this);
    _clearing = true;
    updateView();
    // Captures nothing and calls only static code, so the worker does not depend on the controller
    // staying alive.
    std::function<int()> work = [] {
        int removed = 0;
        // removeRecursively deletes what it can and returns false if anything stays, so three
        // folders, one of them holding an undeletable file, count as 2.
        for (const QString &folder : cacheFolders())
            removed += QDir(folder).removeRecursively() ? 1 : 0;
        return removed;
    };
    int removed = 0;
    try {
        removed = co_await onWorker(std::move(work));
    } catch (...) {
        removed = 0;
    }
    if (!self)
        co_return removed;
    _clearing = false;
    updateView();
    co_return removed;
}

PrivacySettingsView::PrivacySettingsView(PrivacySettingsController *controller, QWidget *parent)
    : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("PrivacySettingsView"));
}

void PrivacySettingsView::build() {
    auto *c = static_cast<PrivacySettingsController *>(controller());
    if (!c)
        return;
    // Later calls only refresh the button, since a widget takes a single layout.
    if (_clear) {
        _clear->setEnabled(!c->isClearing());
        return;
    }
    QPointer<PrivacySettingsController> guard(c);
    // The handler tests isClearing because clearCache itself starts without looking at the flag.
    _clear = settingsButton({.kind = SettingsButtonKind::dangerOutlined, .label = QStringLiteral("清除缓存")}, [guard] {
        if (guard && !guard->isClearing())
            fireAndForget(guard->clearCache());
    });
    auto *item = new SettingsItem({
        .icon = QStringLiteral("unlink"),
        .title = QStringLiteral("清除缓存"),
        .description = QStringLiteral("清除本地临时缓存数据，不会删除你的空间、文档和账号配置。"),
        .trailing = _clear,
        .accentColor = [](const DesktopTheme &t) { return DesktopLayoutTokens::roseColor(t); },
        .trailingMaxWidth = 140,
    });
    auto *section = new SettingsSection(
        new SettingsSectionTitle(QStringLiteral("本地数据"), QStringLiteral("管理缓存和临时文件，不影响账号与空间配置。"),
                                 QStringLiteral("shield-check")),
        {item});
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(section);
    box->addStretch(1);
}

} // namespace zorv
