#include "shell/app/damaged_space_notice.h"

#include "core/space/space_util.h"
#include "features/settings/desktop/settings_view.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_local/local_database.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace zorv {
namespace {

// The files a dialog was shown for in this run: one dialog per file, however often it is asked for.
QSet<QString> &damagedSpaceNoticeShown() {
    static QSet<QString> shown;
    return shown;
}

QCoro::Task<> showDamagedSpaceNotice(QPointer<QWidget> context, QString path, QString message) {
    QString current;
    try {
        current = co_await SpaceUtil::getDatabasePath(SpaceUtil::getCurrentSpaceId());
    } catch (...) {
        co_return;
    }
    // Another space's file (the list of spaces, an import) is named where it is used.
    if (current != path || damagedSpaceNoticeShown().contains(path) || !context)
        co_return;
    damagedSpaceNoticeShown().insert(path);
    DesktopConfirmOptions options;
    options.cancelText = QStringLiteral("知道了");
    options.icon = QStringLiteral("triangle-alert");
    const std::optional<bool> choice =
        co_await DesktopConfirmDialog::show(context, QStringLiteral("空间数据库已损坏"), message, QStringLiteral("打开其他空间"), options);
    if (choice == true && context)
        co_await SettingsView::show(context, QStringLiteral("空间"));
}

} // namespace

void DamagedSpaceNotice::install(QWidget *rootView) {
    static QPointer<QWidget> context;
    context = rootView;
    static const bool listening = [] {
        LocalDatabase::addDamageListener([](const QString &path, const QString &message) {
            fireAndForget(showDamagedSpaceNotice(context, path, message));
        });
        return true;
    }();
    Q_UNUSED(listening);
}

void DamagedSpaceNotice::resetForTests() { damagedSpaceNoticeShown().clear(); }

} // namespace zorv
