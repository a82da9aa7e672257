/*
 * Keeps the state of the import wizard: fills three source lists, moves through the steps, records
 * the chosen keys and hands the chosen sources to the batch import. Initialisation and the
 * replacement of an earlier controller both start loadData(), and changes to the lists, step or
 * selections are followed by updateView() so that the view is rebuilt from the fields. Selections
 * hold keys, not sources, and are matched to the lists in selectedSources(). Coroutines can resume
 * after the controller has been destroyed, so they check a QPointer to it before using it again.
 */
#include "features/import_export/desktop/import/desktop_import_controller.h"
#include "moc_desktop_import_controller.cpp"

#include "core/route/routes.h"
#include "features/import_export/service/import/data_import_coordinator.h"
#include "features/import_export/service/import/local_data_service.h"
#include "features/import_export/service/import/space_data_source_service.h"
#include "features/import_export/desktop/import/account/desktop_import_account_page.h"
#include "parts/import/widgets/import_kit.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

namespace zorv {

namespace {

// Builds the set that shows real dialogs; it serves both the first use of instance() and each
// reset().
DesktopImportController::Dialogs desktopImportPlatformDialogs() {
    DesktopImportController::Dialogs d;
    d.editAccount = [](QWidget *context, std::optional<ImportAccount> account) -> QCoro::Task<bool> {
        // An absent account makes the page add a new one. A dialog closed without saving yields no
        // value, which becomes false here.
        const std::optional<bool> saved = co_await DesktopImportAccountPage::show(context, account);
        co_return saved.value_or(false);
    };
    d.confirmDelete = [](QWidget *context) -> QCoro::Task<bool> {
        // The texts are locals of the coroutine, so they stay alive while the question is open.
        const QString title = QStringLiteral("确认删除");
        const QString message = QStringLiteral("确定要删除该账户吗？");
        const QString confirm = QStringLiteral("确定");
        const std::optional<bool> answer = co_await DesktopConfirmDialog::show(context, title, message, confirm);
        co_return answer.value_or(false);
    };
    return d;
}

} // namespace

QString importSourceStepText(ImportSourceStep step) {
    // Indexed by the enum's value, so the order must follow ImportSourceStep: server is 3 and
    // gives "ImportSourceStep.server".
    static const char *names[] = {"intro", "local", "space", "server", "confirm"};
    return QStringLiteral("ImportSourceStep.") + QString::fromLatin1(names[int(step)]);
}

DesktopImportController::Dialogs &DesktopImportController::Dialogs::instance() {
    static Dialogs dialogs = desktopImportPlatformDialogs();
    return dialogs;
}

// Assigns into the one static object, so a reference obtained earlier from instance() stays valid
// and sees the restored dialogs.
void DesktopImportController::Dialogs::reset() { instance() = desktopImportPlatformDialogs(); }

void DesktopImportController::onInit(QWidget *, ui::MvcView *) { fireAndForget(loadData()); }

void DesktopImportController::onReplace(QWidget *, ui::MvcController *previous) {
    // Loads still running in the old controller write to its own lists, so this one loads again;
    // the copied lists hold until the new results arrive.
    if (takeOver(previous))
        fireAndForget(loadData());
}

// Returns false, copying nothing, when the previous controller is absent, of another type or this
// same object. The loading flag is not copied, since the loadData() that follows sets it.
bool DesktopImportController::takeOver(ui::MvcController *previous) {
    auto *old = qobject_cast<DesktopImportController *>(previous);
    if (!old || old == this)
        return false;
    currentStep = old->currentStep;
    localSources = old->localSources;
    selectedLocalSources = old->selectedLocalSources;
    spaceSources = old->spaceSources;
    selectedSpaceSources = old->selectedSpaceSources;
    accounts = old->accounts;
    selectedAccounts = old->selectedAccounts;
    return true;
}

QCoro::Task<> DesktopImportController::loadData() {
    QPointer<DesktopImportController> self(this);
    setIsLoading(true);
    updateView();
    // A QCoro task starts running when it is called, so all three loads are under way before the
    // first await. The awaits below only gather them, and the total wait is about that of the
    // slowest load.
    QCoro::Task<> local = loadLocalSources();
    QCoro::Task<> spaces = loadSpaceSources();
    QCoro::Task<> accountsLoad = loadAccounts();
    co_await local;
    co_await spaces;
    co_await accountsLoad;
    // The controller may have been destroyed during the awaits; its members must not be touched
    // before this check.
    if (!self)
        co_return;
    setIsLoading(false);
    updateView();
}

// Replaces the list only on success; after a failure the toast is shown and the earlier list
// stays. The error is caught here, so a failed fetch does not stop loadData() from gathering the
// other loads.
QCoro::Task<> DesktopImportController::loadLocalSources() {
    QPointer<DesktopImportController> self(this);
    std::optional<QString> failure;
    QList<LocalImportSource> loaded;
    try {
        loaded = co_await LocalDataService::instance().getLocalUsers();
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    // Checked before the failure is reported, because the toast needs the controller's context.
    if (!self)
        co_return;
    if (failure) {
        importToast(context, QStringLiteral("加载本地数据失败: ") + *failure);
        co_return;
    }
    localSources = loaded;
    updateView();
}

QCoro::Task<> DesktopImportController::loadSpaceSources() {
    QPointer<DesktopImportController> self(this);
    std::optional<QString> failure;
    QList<SpaceImportSource> loaded;
    try {
        loaded = co_await SpaceDataSourceService::instance().getOtherSpaces();
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        importToast(context, QStringLiteral("加载空间数据失败: ") + *failure);
        co_return;
    }
    spaceSources = loaded;
    updateView();
}

// Also run on its own after an account is added, edited or deleted, so it updates the view itself
// instead of relying on loadData().
QCoro::Task<> DesktopImportController::loadAccounts() {
    QPointer<DesktopImportController> self(this);
    std::optional<QString> failure;
    QList<ImportAccount> loaded;
    try {
        loaded = co_await ImportAccountService::instance().getAllAccounts();
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        importToast(context, QStringLiteral("加载账户失败: ") + *failure);
        co_return;
    }
    accounts = loaded;
    updateView();
}

void DesktopImportController::nextStep() {
    switch (currentStep) {
    case ImportSourceStep::intro:
        currentStep = ImportSourceStep::local;
        break;
    case ImportSourceStep::local:
        currentStep = ImportSourceStep::space;
        break;
    case ImportSourceStep::space:
        currentStep = ImportSourceStep::server;
        break;
    case ImportSourceStep::server:
        currentStep = ImportSourceStep::confirm;
        break;
    case ImportSourceStep::confirm:
        // The last step has no successor: the import starts and the step stays, so the wizard
        // remains on the confirm page if the start fails or nothing is selected.
        fireAndForget(startImport());
        return;
    }
    updateView();
}

void DesktopImportController::previousStep() {
    if (currentStep == ImportSourceStep::intro)
        return;
    // Relies on the enum's values being consecutive: confirm, 4, goes back to server, 3. The check
    // above keeps intro, 0, from becoming -1.
    currentStep = ImportSourceStep(int(currentStep) - 1);
    updateView();
}

void DesktopImportController::skipStep() {
    // Intro has nothing to skip, and on confirm nextStep() would start the import.
    if (currentStep == ImportSourceStep::intro || currentStep == ImportSourceStep::confirm)
        return;
    nextStep();
}

void DesktopImportController::toggleKey(QStringList &set, const QString &key) {
    // Removes the key if present, otherwise appends it, which keeps keys unique and in the order
    // chosen. With [a, b], toggling a gives [b]; toggling it again gives [b, a].
    if (!set.removeOne(key))
        set.append(key);
}

void DesktopImportController::toggleLocalSource(const LocalImportSource &source) {
    toggleKey(selectedLocalSources, source.sourceId());
    updateView();
}

void DesktopImportController::toggleSpaceSource(const SpaceImportSource &source) {
    toggleKey(selectedSpaceSources, source.sourceId());
    updateView();
}

void DesktopImportController::toggleAccount(const ImportAccount &account) {
    // A missing uuid becomes an empty key; selectedSources() and the view apply the same
    // conversion, and the three must agree for a selection to be found.
    toggleKey(selectedAccounts, account.uuid.value_or(QString()));
    updateView();
}

int DesktopImportController::totalSelectedCount() const {
    return int(selectedLocalSources.size() + selectedSpaceSources.size() + selectedAccounts.size());
}

ImportSourceList DesktopImportController::selectedSources() const {
    // The outer loops walk the keys, so the result follows the order of choice, not that of the
    // lists. Each key takes its first match, and sources are copied, so a later reload does not
    // alter a batch already handed over.
    ImportSourceList out;
    // A key whose source went away on a reload is passed over.
    for (const QString &key : selectedLocalSources)
        for (const LocalImportSource &s : localSources)
            if (s.sourceId() == key) {
                out.append(std::make_shared<LocalImportSource>(s));
                break;
            }
    for (const QString &key : selectedSpaceSources)
        for (const SpaceImportSource &s : spaceSources)
            if (s.sourceId() == key) {
                out.append(std::make_shared<SpaceImportSource>(s));
                break;
            }
    for (const QString &key : selectedAccounts)
        for (const ImportAccount &a : accounts)
            if (a.uuid.value_or(QString()) == key) {
                auto source = std::make_shared<ServerImportSource>();
                source->account = a;
                // Accounts carry no figures in this wizard, so their stats start empty.
                source->stats = DataStats::empty();
                out.append(source);
                break;
            }
    return out;
}

QCoro::Task<> DesktopImportController::startImport() {
    const ImportSourceList sources = selectedSources();
    if (sources.isEmpty()) {
        importToast(context, QStringLiteral("请选择要导入的数据源"));
        co_return;
    }
    QPointer<DesktopImportController> self(this);
    // Held apart from the controller so that a failure can still be shown when the controller is
    // gone but its widget is not.
    QPointer<QWidget> at = context;
    std::optional<QString> failure;
    try {
        const QString taskId = co_await DataImportCoordinator::instance().startBatchImport(sources);
        // If the wizard was closed meanwhile, the batch has still been started, but there is no
        // navigation.
        if (self && isActive && at) {
            // The path and the router are fetched before pop(), which may destroy the controller;
            // after it only locals are used.
            const QString path = progressPath(taskId);
            Router &router = Routes::of(at);
            router.pop();
            fireAndForget(router.push(path));
        }
    } catch (...) {
        failure = importScreenErrorText(std::current_exception());
    }
    if (failure && at)
        importToast(at, QStringLiteral("启动导入失败: ") + *failure);
}

QCoro::Task<> DesktopImportController::addAccount() {
    QPointer<DesktopImportController> self(this);
    const std::optional<ImportAccount> none;
    const bool saved = co_await Dialogs::instance().editAccount(context, none);
    // A cancelled dialog changed nothing, so the list is not loaded again.
    if (self && saved)
        co_await loadAccounts();
}

// The account is taken by value, so the coroutine keeps its own copy while the dialog is open and
// the list may be replaced.
QCoro::Task<> DesktopImportController::editAccount(ImportAccount account) {
    QPointer<DesktopImportController> self(this);
    co_await Dialogs::instance().editAccount(context, account);
    if (!self)
        co_return;
    co_await loadAccounts();
    if (self)
        updateView();
}

QCoro::Task<> DesktopImportController::deleteAccount(ImportAccount account) {
    QPointer<DesktopImportController> self(this);
    const bool confirmed = co_await confirmAccountDeletion();
    if (!self || !confirmed)
        co_return;
    const QString uuid = account.uuid.value_or(QString());
    // Deletion comes first and the reload after it, so the list shown is the stored one and not a
    // local edit.
    co_await ImportAccountService::instance().deleteAccount(uuid);
    if (!self)
        co_return;
    co_await loadAccounts();
    if (self)
        updateView();
}

QString DesktopImportController::progressPath(const QString &taskId) const {
    return QStringLiteral("/desktop/import/progress/") + taskId;
}

QCoro::Task<bool> DesktopImportController::confirmAccountDeletion() { return Dialogs::instance().confirmDelete(context); }

void DesktopImportController::close() {
    if (isActive && context)
        Routes::of(context).pop();
}

} // namespace zorv
