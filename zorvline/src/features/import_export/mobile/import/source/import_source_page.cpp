/*
 * Builds a five-step import wizard: an introduction, three lists to pick from, and a confirmation.
 * The controller holds the step, the sources and the picks; the page keeps little beyond its
 * widgets and a name for the state last drawn. build() empties the body and the bottom bar and
 * makes them again from the controller, so a click changes the controller and the next build()
 * shows the result. The controller functions here open the account form as a route and reload the
 * accounts once it closes. The step order is relied on in several places, as steps are cast to
 * int.
 */
#include "features/import_export/mobile/import/source/import_source_page.h"
#include "moc_import_source_page.cpp"
#include "kit/theme/text_scale.h"

#include "core/route/routes.h"
#include "parts/import/widgets/import_kit.h"
#include "parts/import/widgets/import_widgets.h"
#include "kit/settings/settings_controls.h"
#include "parts/space/mobile_space_common.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/dialog/mobile_dialog.h"
#include "zorvline_shared/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace zorv {

namespace {

const QColor kMobileImportBlue(0x21, 0x96, 0xF3);
const QColor kMobileImportOrange(0xFF, 0x98, 0x00);
const QColor kMobileImportGreen(0x4C, 0xAF, 0x50);

// Plain character pointers are enough, because the values are string literals and live as long as
// the program. The icon is read as Latin-1, the two texts as UTF-8.
struct MobileImportStepLook {
    const char *icon;
    const char *title;
    const char *description;
};

// The switch has no default, so a compiler that checks enum switches can point out a step added
// without a look.
MobileImportStepLook mobileImportStepLook(ImportSourceStep step) {
    switch (step) {
    case ImportSourceStep::intro:
        return {"cloud-download", "准备导入", "欢迎使用数据导入功能，请按照提示逐步选择要导入的数据源"};
    case ImportSourceStep::local:
        return {"smartphone", "本地数据", "选择要从旧版本导入的本地用户数据。如果没有旧数据，可以点击跳过。"};
    case ImportSourceStep::space:
        return {"folder", "其它空间", "选择要从其他空间导入的数据。可以从同一设备上的其他空间导入笔记。"};
    case ImportSourceStep::server:
        return {"cloud", "服务器账户", "选择要从云服务同步的数据。需要先添加服务器账户。"};
    case ImportSourceStep::confirm:
        return {"clipboard-list", "确认导入", "请确认已选择的数据源，确认无误后点击\"开始导入\"按钮。"};
    }
    // Reached only by a value outside the five steps: an info icon with empty texts instead of
    // undefined behaviour.
    return {"info", "", ""};
}

MobileKitText *mobileImportText(const QString &text, MobileTextStyle style, bool semiBold, MobileKitText::Role role, int lines = 0) {
    return new MobileKitText(text, style, semiBold, role, lines);
}

// An empty colour is passed on as it is, leaving the choice to the icon box. The default sizes
// suit list cards; the introduction asks for 52 and 30, the counters on the confirmation for 36
// and 20.
QWidget *mobileImportIconBox(const QString &icon, std::optional<QColor> color, double size = 40, double iconSize = 22) {
    MobileIconBox::Settings s;
    s.icon = icon;
    s.iconColor = color;
    s.size = size;
    s.iconSize = iconSize;
    return new MobileIconBox(s);
}

// A card of a tinted colour holding an icon box and texts.
QWidget *mobileImportTintedCard(QWidget *child, const QColor &tint, const QString &name) {
    MobileSurfaceCard::Settings s;
    s.child = child;
    s.padding = QMarginsF(14, 14, 14, 14);
    s.margin = QMarginsF(0, 0, 0, 8);
    // Fill and border are both derived from the one tint, so a caller picks a single colour and
    // the two stay matched.
    s.color = MobileKitColors::at(tint, 12);
    s.borderColor = MobileKitColors::at(tint, 20);
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(name);
    return card;
}

// Puts an icon to the left of one or two texts. The subtitle may be null, as in the introduction
// card, and is then left out without a gap.
QWidget *mobileImportIconAndTexts(QWidget *icon, QWidget *title, QWidget *subtitle) {
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Aligned to the top so that the icon stays beside the title when the texts wrap to several
    // lines; the texts take the remaining width.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(title);
    if (subtitle)
        texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    return inner;
}

} // namespace

// ---- controller

std::function<QCoro::Task<bool>(QWidget *)> &ImportSourceController::deleteConfirm() {
    // One function shared by all controllers and returned by reference, so a caller can put
    // another one in its place and answer without a dialog. The replacement stays in force until
    // it is set again.
    static std::function<QCoro::Task<bool>(QWidget *)> f = [](QWidget *context) -> QCoro::Task<bool> {
        const std::optional<bool> answer = co_await MobileDialog::showConfirm(
            context, QStringLiteral("确认删除"), QStringLiteral("确定要删除该账户吗？"), QStringLiteral("确定"));
        // A dialog that closes without an answer gives an empty optional, which counts as "no", so
        // deletion needs an explicit confirmation.
        co_return answer.value_or(false);
    };
    return f;
}

void ImportSourceController::onReplace(QWidget *, ui::MvcController *previous) {
    // The accounts are loaded only when takeOver() reports true. The load is started without
    // waiting, because this function returns void and cannot await it.
    if (takeOver(previous))
        fireAndForget(loadAccounts());
}

QString ImportSourceController::progressPath(const QString &taskId) const {
    // The id becomes one path segment, so characters with a meaning in a path are encoded: "a/b"
    // turns into "a%2Fb" and does not add a segment.
    return QStringLiteral("/mobile/import/progress/") + QString::fromUtf8(QUrl::toPercentEncoding(taskId));
}

// Not a coroutine itself: it looks up the function held at the moment of the call and hands its
// task straight to the caller.
QCoro::Task<bool> ImportSourceController::confirmAccountDeletion() { return deleteConfirm()(context); }

QCoro::Task<> ImportSourceController::addAccount() {
    // Without an active controller and a context there is no place to open the form from, so the
    // call ends quietly.
    if (!isActive || !context)
        co_return;
    // The controller can be destroyed while the form is open. This pointer lives in the
    // coroutine's frame, not in the controller, so it can still be read after the wait and tells
    // whether "this" may be used.
    QPointer<ImportSourceController> self(this);
    co_await Routes::of(context).push(QStringLiteral("/mobile/import/account/config"));
    if (!self)
        co_return;
    // Loading suspends again, so the pointer has to be checked a second time before updateView().
    // The earlier check says nothing about what happened during this wait.
    co_await loadAccounts();
    if (self)
        updateView();
}

// The account is taken by value: the coroutine's frame then owns a copy, which does not depend on
// the card or the list it came from. After the form closes it goes on as addAccount() does, with a
// check after both waits.
QCoro::Task<> ImportSourceController::editAccount(ImportAccount account) {
    if (!isActive || !context)
        co_return;
    // The page below is not rebuilt when the form closes: the list is reloaded here.
    QPointer<ImportSourceController> self(this);
    const QString uuid = account.uuid.value_or(QString());
    // The id is a query value here, so it is encoded: an "&" in it becomes "%26" and cannot begin
    // another parameter.
    co_await Routes::of(context).push(QStringLiteral("/mobile/import/account/config?account=") +
                                      QString::fromUtf8(QUrl::toPercentEncoding(uuid)));
    if (!self)
        co_return;
    co_await loadAccounts();
    if (self)
        updateView();
}

// ---- page

ImportSourcePage::ImportSourcePage(ImportSourceController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    setObjectName(QStringLiteral("ImportSourcePage"));
    QPointer<ImportSourceController> guard(controller);
    // The body and the bar are lasting hosts. build() empties and refills their layouts, while the
    // frame around them and the refresh button are made once.
    _body = new QWidget;
    _bodyColumn = new QVBoxLayout(_body);
    _bodyColumn->setContentsMargins(0, 0, 0, 0);
    _bodyColumn->setSpacing(0);
    _bar = new QWidget;
    _bar->setObjectName(QStringLiteral("ImportSourceBottomBar"));
    _barColumn = new QVBoxLayout(_bar);
    _barColumn->setContentsMargins(0, 0, 0, 0);
    _barColumn->setSpacing(0);
    DesktopButton *refresh = settingsIconButton(QStringLiteral("refresh-cw"), QStringLiteral("刷新"), [guard] {
        // A click handler cannot await, so the refresh is started and left to run. The guard
        // covers a click that comes after the controller is gone.
        if (guard)
            fireAndForget(guard->refresh());
    });
    refresh->setObjectName(QStringLiteral("ImportSourceRefresh"));
    refresh->setFixedSize(40, 40);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(mobileSpacePageFrame(this, QStringLiteral("导入数据"), _body, {refresh}, {}, _bar));
}

QWidget *ImportSourcePage::buildRoute(QWidget *, const RouteState &) {
    auto *controller = new ImportSourceController;
    auto *view = new ImportSourcePage(controller);
    // The page takes the controller in its constructor, so it becomes the owner only now, and
    // deletes the controller along with itself.
    controller->setParent(view);
    return view;
}

// Null for a missing controller or one of another type. build() tests this once; the step builders
// it calls use the result unchecked and should be called from there only.
ImportSourceController *ImportSourcePage::wizard() const { return qobject_cast<ImportSourceController *>(controller()); }

// Lists the labels of the marked buttons. The search goes through nested children too, and a
// button without the property that buildBottomBar() sets is passed over.
QStringList ImportSourcePage::bottomButtons() const {
    QStringList out;
    for (DesktopButton *b : _bar->findChildren<DesktopButton *>())
        if (!b->property("importBarLabel").isNull())
            out << b->property("importBarLabel").toString();
    return out;
}

// Finds a button by its exact label, and gives null when the current step has none by that name,
// such as "上一步" in the introduction or any label while loading.
QWidget *ImportSourcePage::bottomButton(const QString &label) const {
    for (DesktopButton *b : _bar->findChildren<DesktopButton *>())
        if (b->property("importBarLabel").toString() == label)
            return b;
    return nullptr;
}

QWidget *ImportSourcePage::stepHeader() {
    ImportSourceController *c = wizard();
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *band = new QWidget;
    band->setObjectName(QStringLiteral("ImportSourceStepHeader"));
    auto *column = new QVBoxLayout(band);
    column->setContentsMargins(16, 12, 16, 4);
    column->setSpacing(12);
    ImportStepIndicator::Settings s;
    // One circle for each of the five steps. The number has to match the step enum, because the
    // step's integer value is used as the position below.
    s.count = 5;
    s.circle = 30;
    s.stretchLines = true;
    s.accent = [](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); };
    s.doneAccent = [](const DesktopTheme &) { return kMobileImportGreen; };
    _indicator = new ImportStepIndicator(s);
    _indicator->setObjectName(QStringLiteral("ImportSourceIndicator"));
    // The introduction is position 0 and the confirmation position 4.
    _indicator->setCurrent(int(c->currentStep));
    column->addWidget(_indicator);
    const MobileImportStepLook look = mobileImportStepLook(c->currentStep);
    auto *title = mobileImportText(QString::fromUtf8(look.title), MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    title->setObjectName(QStringLiteral("ImportSourceStepTitle"));
    auto *description = mobileImportText(QString::fromUtf8(look.description), MobileTextStyle::bodySmall, false,
                                   MobileKitText::Role::onSurfaceVariant, 3);
    column->addWidget(mobileImportTintedCard(mobileImportIconAndTexts(mobileImportIconBox(QString::fromLatin1(look.icon), colors.primary), title, description),
                                       colors.primary, QStringLiteral("ImportSourceStepCard")));
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, colors.outlineVariant);
    line->setPalette(p);
    // The line is placed beside the padded band, not inside it, so it runs the full width while
    // the indicator and the card keep their 16 px side margins.
    auto *wrap = new QWidget;
    auto *wrapColumn = new QVBoxLayout(wrap);
    wrapColumn->setContentsMargins(0, 0, 0, 0);
    wrapColumn->setSpacing(0);
    wrapColumn->addWidget(band);
    wrapColumn->addWidget(line);
    return wrap;
}

// Fixed content: it reads nothing from the controller, so it looks the same whatever sources were
// found.
QWidget *ImportSourcePage::introStep() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    // A factor of 115 divides the brightness of the colour by 1.15, so an HSV value of 230 becomes
    // 200. The icon and the card tint share the result.
    const QColor secondary = DesktopLayoutTokens::primaryColor(currentDesktopTheme()).darker(115);
    column->addWidget(mobileImportTintedCard(
        mobileImportIconAndTexts(mobileImportIconBox(QStringLiteral("cloud-download"), secondary, 52, 30),
                           mobileImportText(QStringLiteral("选择需要迁移的数据来源，最后统一确认并开始导入。"), MobileTextStyle::bodyMedium,
                                      false, MobileKitText::Role::onSurface, 0),
                           nullptr),
        secondary, QStringLiteral("ImportSourceIntroCard")));
    column->addWidget(new MobileSectionLabel(QStringLiteral("支持的数据来源")));
    // Icons and colours are the same three pairs as in the counters of confirmStep(), so a kind of
    // source looks alike at the start and the end. A change here belongs there too.
    const struct {
        const char *icon;
        QColor color;
        const char *title;
        const char *subtitle;
    } kinds[] = {
        {"smartphone", kMobileImportBlue, "本地数据", "从旧版本或本机用户数据导入"},
        {"folder", kMobileImportOrange, "其它空间", "从同一设备上的其它空间复制数据"},
        {"cloud", kMobileImportGreen, "服务器账户", "从云端同步账户导入历史数据"},
    };
    for (const auto &k : kinds) {
        MobileSurfaceCard::Settings s;
        s.child = mobileImportIconAndTexts(mobileImportIconBox(QString::fromLatin1(k.icon), k.color),
                                     mobileImportText(QString::fromUtf8(k.title), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1),
                                     mobileImportText(QString::fromUtf8(k.subtitle), MobileTextStyle::bodySmall, false,
                                                MobileKitText::Role::onSurfaceVariant, 2));
        s.padding = QMarginsF(14, 12, 14, 12);
        s.margin = QMarginsF(0, 0, 0, 8);
        column->addWidget(new MobileSurfaceCard(s));
    }
    column->addStretch(1);
    return content;
}

// The common card of the three list steps. It draws the picked state it is given and holds none of
// its own; the widgets in trailing are placed at the right end in the order given.
QWidget *ImportSourcePage::sourceCard(const QString &key, const QString &icon, const QColor &accent, const QString &title,
                                      const QString &subtitle, bool picked, std::function<void()> onToggle,
                                      QList<QWidget *> trailing) {
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *check = new ImportCheckBox([](const DesktopTheme &t) { return DesktopLayoutTokens::primaryColor(t); });
    check->setObjectName(QStringLiteral("ImportSourceCheck"));
    check->setChecked(picked);
    // The check box's new value is ignored on purpose of having one source of truth: the toggle
    // changes the selection in the controller, and the rebuilt card shows what it became.
    check->onToggle = [onToggle](bool) { onToggle(); };
    row->addWidget(check, 0, Qt::AlignVCenter);
    row->addWidget(mobileImportIconBox(icon, accent), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(mobileImportText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 2));
    texts->addWidget(mobileImportText(subtitle, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1));
    row->addLayout(texts, 1);
    for (QWidget *w : trailing)
        row->addWidget(w, 0, Qt::AlignVCenter);
    MobileSurfaceCard::Settings s;
    s.child = inner;
    // A tap on the card runs the same function as the check box, so the whole card works as the
    // target.
    s.onTap = onToggle;
    s.padding = QMarginsF(12, 12, 12, 12);
    s.margin = QMarginsF(0, 0, 0, 8);
    s.borderColor = picked ? MobileKitColors::at(colors.primary, 35) : colors.outlineVariant;
    auto *card = new MobileSurfaceCard(s);
    card->setObjectName(QStringLiteral("ImportSourceCard"));
    // Key and picked state are stored as properties, so a card can be identified from outside
    // without reading its texts.
    card->setProperty("importKey", key);
    card->setProperty("importPicked", picked);
    return card;
}

QWidget *ImportSourcePage::accountCard(const ImportAccount &account) {
    ImportSourceController *c = wizard();
    QPointer<ImportSourceController> guard(c);
    // An account without a uuid gets an empty key. confirmStep() uses the same fallback when it
    // matches keys to accounts, so the two must stay alike.
    const QString uuid = account.uuid.value_or(QString());
    const bool picked = c->selectedAccounts.contains(uuid);
    // The callbacks hold a copy of the account, not a reference: the list can be reloaded while
    // the card still exists, and a reference into it would then dangle.
    auto toggle = [guard, account] {
        if (guard)
            guard->toggleAccount(account);
    };
    DesktopButton *edit = settingsIconButton(QStringLiteral("edit"), QStringLiteral("编辑"), [guard, account] {
        if (guard)
            fireAndForget(guard->editAccount(account));
    });
    edit->setObjectName(QStringLiteral("ImportSourceAccountEdit"));
    edit->setFixedSize(40, 40);
    DesktopButton *remove = settingsIconButton(QStringLiteral("trash-2"), QStringLiteral("删除"), [guard, account] {
        if (guard)
            fireAndForget(guard->deleteAccount(account));
    });
    // Starts from the normal text button style and changes just the icon colour, to the theme's
    // error colour in every button state, and the size. Being a function of the theme, it is
    // worked out from the theme passed in.
    remove->setStyleBuilder([](const DesktopTheme &t) {
        DesktopButtonStyle s = settingsButtonStyle(t, SettingsButtonKind::text, true);
        s.iconColor = stateColorAll(t.error);
        s.fixedSize = QSizeF(40, 40);
        return s;
    });
    remove->setObjectName(QStringLiteral("ImportSourceAccountDelete"));
    remove->setFixedSize(40, 40);
    QWidget *card = sourceCard(uuid, QStringLiteral("cloud"), kMobileImportGreen, account.username, account.server, picked, toggle,
                               {edit, remove});
    // Replaces the general name that sourceCard() gave, so account cards can be found apart from
    // local and space cards.
    card->setObjectName(QStringLiteral("ImportSourceAccountCard"));
    return card;
}

// Serves the three picking steps. The switch collects the heading, the hint, the empty state and
// the cards; the common part below it lays them out. build() sends the introduction and the
// confirmation elsewhere, so the default branch stands for the server step.
QWidget *ImportSourcePage::stepList() {
    ImportSourceController *c = wizard();
    QPointer<ImportSourceController> guard(c);
    QString label, hint;
    MobileEmptyState::Settings empty;
    QList<QWidget *> cards;
    QWidget *trailing = nullptr;
    switch (c->currentStep) {
    case ImportSourceStep::local:
        label = QStringLiteral("选择本地用户数据");
        hint = QStringLiteral("可选择多个来源；没有旧数据时可以跳过。");
        // The values are given by position: icon, title, text and action button. The null means
        // that this empty state offers no button.
        empty = {QStringLiteral("archive"), QStringLiteral("暂无本地用户数据"), QStringLiteral("未发现可导入的旧版本本地数据。"), nullptr};
        for (const LocalImportSource &s : c->localSources)
            cards << sourceCard(s.sourceId(), QStringLiteral("user-round"), MobileKitColors::of(this).primary, s.sourceName(),
                                s.compactSummary(), c->selectedLocalSources.contains(s.sourceId()), [guard, s] {
                                    if (guard)
                                        guard->toggleLocalSource(s);
                                });
        break;
    case ImportSourceStep::space:
        label = QStringLiteral("选择其它空间");
        hint = QStringLiteral("从同一设备上的其它空间导入笔记、文档、任务等数据。");
        empty = {QStringLiteral("folder"), QStringLiteral("暂无其它空间"), QStringLiteral("没有发现可作为导入来源的其它空间。"), nullptr};
        // Same pattern as the local step, but with the space sources, their own selection and
        // their own toggle. The callback copies the source for the same reason as the account card
        // does.
        for (const SpaceImportSource &s : c->spaceSources)
            cards << sourceCard(s.sourceId(), QStringLiteral("folder"), kMobileImportOrange, s.sourceName(), s.compactSummary(),
                                c->selectedSpaceSources.contains(s.sourceId()), [guard, s] {
                                    if (guard)
                                        guard->toggleSpaceSource(s);
                                });
        break;
    default: {
        label = QStringLiteral("选择服务器账户");
        hint = QStringLiteral("添加或选择云端账户，导入服务器中的历史数据。");
        // One callback for both forms of the add button, the large one in the empty state and the
        // small one beside the heading.
        auto add = [guard] {
            if (guard)
                fireAndForget(guard->addAccount());
        };
        // Made before it is known whether there are accounts, because the empty state takes it as
        // its action.
        DesktopButton *addButton = settingsButton({.kind = SettingsButtonKind::filled, .icon = QStringLiteral("plus"), .label = QStringLiteral("添加账户")}, add);
        addButton->setObjectName(QStringLiteral("ImportSourceAddAccount"));
        empty = {QStringLiteral("cloud-off"), QStringLiteral("暂无服务器账户"), QStringLiteral("添加账户后即可从云端导入数据。"), addButton};
        for (const ImportAccount &a : c->accounts)
            cards << accountCard(a);
        if (!cards.isEmpty()) {
            // With accounts present the empty state is not built. The button has no parent that
            // would delete it, so it is deleted here, and the pointer in the settings is cleared
            // so that it does not dangle.
            delete addButton;
            empty.action = nullptr;
            DesktopButton *more = settingsButton({.kind = SettingsButtonKind::text, .icon = QStringLiteral("plus"), .label = QStringLiteral("添加"), .compact = true}, add);
            // The small button carries the same name as the large one. Only one of them exists at
            // a time, so a search by that name finds the way to add an account in both cases.
            more->setObjectName(QStringLiteral("ImportSourceAddAccount"));
            trailing = more;
        }
        break;
    }
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    // The heading, the hint and the trailing button are left out here. Nothing is lost by that,
    // since the trailing button is created only when there are cards.
    if (cards.isEmpty()) {
        auto *placeholder = new MobileEmptyState(empty);
        placeholder->setObjectName(QStringLiteral("ImportSourceEmpty"));
        // Stretches of 1 above and 2 below put the placeholder above the middle: of 300 px to
        // spare, about 100 go above it and 200 below.
        column->addStretch(1);
        column->addWidget(placeholder);
        column->addStretch(2);
        return content;
    }
    column->addWidget(new MobileSectionLabel(label, trailing));
    column->addWidget(mobileImportText(hint, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 0));
    for (QWidget *card : cards)
        column->addWidget(card);
    column->addStretch(1);
    return content;
}

// Turns the counts of a source into small labels. With 12 notes, 0 documents and 3 tasks it shows
// "笔记 12" and "任务 3" and skips the rest.
QWidget *ImportSourcePage::statsChips(const ImportSource &source) {
    const DataStats &s = source.stats;
    const struct {
        const char *label;
        int count;
    } counts[] = {{"笔记", s.noteCount}, {"文档", s.docCount}, {"任务", s.taskCount}, {"链接", s.linkCount}, {"文件", s.fileCount}};
    auto *host = new QWidget;
    auto *wrap = new SettingsWrapLayout(host, 6, 6);
    wrap->setContentsMargins(0, 0, 0, 0);
    // Remembers whether a label was made; if none was, one line of text takes their place, so the
    // card does not end in a blank row.
    bool any = false;
    for (const auto &c : counts) {
        if (c.count <= 0)
            continue;
        any = true;
        MobileStatusPill::Settings p;
        p.label = QString::fromUtf8(c.label) + u' ' + QString::number(c.count);
        auto *pill = new MobileStatusPill(p);
        pill->setObjectName(QStringLiteral("ImportSourceChip"));
        // The label is kept as a property as well, so it can be read without going into the pill.
        pill->setProperty("pillLabel", p.label);
        wrap->addWidget(pill);
    }
    if (!any) {
        auto *none = mobileImportText(QStringLiteral("暂无统计数据"), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        none->setObjectName(QStringLiteral("ImportSourceNoStats"));
        wrap->addWidget(none);
    }
    return host;
}

// Sums up the picks: three counters, then a card for each picked source that is still found, or a
// placeholder when nothing is picked. The warning at the end is added in both cases.
QWidget *ImportSourcePage::confirmStep() {
    ImportSourceController *c = wizard();
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    column->addWidget(new MobileSectionLabel(QStringLiteral("导入概览")));
    auto *figures = new QWidget;
    auto *figureRow = new QHBoxLayout(figures);
    figureRow->setContentsMargins(0, 0, 0, 0);
    // The numbers are the sizes of the selections, so they count picked keys, not the cards listed
    // below them.
    const struct {
        const char *icon;
        QColor color;
        qsizetype count;
        const char *label;
    } counters[] = {{"smartphone", kMobileImportBlue, c->selectedLocalSources.size(), "本地"},
                    {"folder", kMobileImportOrange, c->selectedSpaceSources.size(), "空间"},
                    {"cloud", kMobileImportGreen, c->selectedAccounts.size(), "服务器"}};
    for (const auto &f : counters) {
        auto *cell = new QVBoxLayout;
        cell->setSpacing(4);
        cell->addWidget(mobileImportIconBox(QString::fromLatin1(f.icon), f.color, 36, 20), 0, Qt::AlignHCenter);
        auto *n = mobileImportText(QString::number(f.count), MobileTextStyle::titleMedium, true, MobileKitText::Role::custom, 1);
        QFont big = mobileKitFont(MobileTextStyle::titleMedium, true);
        big.setPixelSize(scaledTextPixels(24));
        n->setTextFont(big);
        n->setColor(f.color);
        n->setAlignment(Qt::AlignHCenter);
        n->setObjectName(QStringLiteral("ImportSourceFigure"));
        cell->addWidget(n);
        auto *l = mobileImportText(QString::fromUtf8(f.label), MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, 1);
        l->setAlignment(Qt::AlignHCenter);
        cell->addWidget(l);
        figureRow->addLayout(cell, 1);
    }
    MobileSurfaceCard::Settings card;
    card.child = figures;
    card.padding = QMarginsF(12, 14, 12, 14);
    card.margin = QMarginsF(0, 0, 0, 8);
    column->addWidget(new MobileSurfaceCard(card));
    // The placeholder replaces just the list of sources; the counters above it stay and show
    // zeros.
    if (c->totalSelectedCount() < 1) {
        MobileEmptyState::Settings empty{QStringLiteral("archive"), QStringLiteral("未选择任何数据源"),
                                         QStringLiteral("请返回前面的步骤选择至少一个数据源。"), nullptr};
        auto *placeholder = new MobileEmptyState(empty);
        placeholder->setObjectName(QStringLiteral("ImportSourceEmpty"));
        column->addWidget(placeholder);
    } else {
        column->addWidget(new MobileSectionLabel(QStringLiteral("已选择的数据源")));
        // This lambda and the next capture by reference and add to the column directly. They are
        // called within this function only and must not be stored, since the references end with
        // it.
        auto heading = [&](const QString &icon, const QString &title) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("ImportSourceGroup"));
            row->setProperty("groupTitle", title);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(2, 6, 2, 2);
            h->setSpacing(8);
            h->addWidget(mobileAdaptiveIcon(icon, colors.primary, 18));
            h->addWidget(mobileImportText(title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1), 1);
            column->addWidget(row);
        };
        // Takes the common base type, so local and space sources go through the same code, and the
        // counts for the chips come from that base.
        auto picked = [&](const QString &name, const ImportSource &source) {
            auto *inner = new QWidget;
            auto *row = new QHBoxLayout(inner);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(mobileAdaptiveIcon(QStringLiteral("circle-check"), kMobileImportGreen, 20), 0, Qt::AlignTop);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(6);
            texts->addWidget(mobileImportText(name, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 2));
            texts->addWidget(statsChips(source));
            row->addLayout(texts, 1);
            MobileSurfaceCard::Settings s;
            s.child = inner;
            s.padding = QMarginsF(12, 12, 12, 12);
            s.margin = QMarginsF(0, 0, 0, 8);
            auto *w = new MobileSurfaceCard(s);
            w->setObjectName(QStringLiteral("ImportSourcePicked"));
            w->setProperty("pickedName", name);
            column->addWidget(w);
        };
        // A picked key whose source went away on a reload is passed over, as the batch does.
        if (!c->selectedLocalSources.isEmpty()) {
            heading(QStringLiteral("smartphone"), QStringLiteral("本地数据"));
            // The outer loop runs over the picked keys, so the cards follow the order of the
            // selection, not that of the source list. The break stops at the first source with the
            // key, which gives at most one card per key.
            for (const QString &key : c->selectedLocalSources)
                for (const LocalImportSource &s : c->localSources)
                    if (s.sourceId() == key) {
                        picked(s.sourceName(), s);
                        break;
                    }
        }
        if (!c->selectedSpaceSources.isEmpty()) {
            heading(QStringLiteral("folder"), QStringLiteral("空间数据"));
            // The same lookup for spaces, under its own heading; a kind without picks gets no
            // heading at all.
            for (const QString &key : c->selectedSpaceSources)
                for (const SpaceImportSource &s : c->spaceSources)
                    if (s.sourceId() == key) {
                        picked(s.sourceName(), s);
                        break;
                    }
        }
        if (!c->selectedAccounts.isEmpty()) {
            heading(QStringLiteral("cloud"), QStringLiteral("服务器账户"));
            for (const QString &key : c->selectedAccounts)
                for (const ImportAccount &a : c->accounts)
                    if (a.uuid.value_or(QString()) == key) {
                        // Accounts are shown as a tile with the user name and the server, without
                        // the count labels that the other two kinds have.
                        MobileInfoTile::Settings t;
                        t.icon = QStringLiteral("circle-check");
                        t.iconColor = kMobileImportGreen;
                        t.label = a.username;
                        t.value = a.server;
                        t.maxLines = 3;
                        auto *tile = new MobileInfoTile(t);
                        tile->setObjectName(QStringLiteral("ImportSourcePickedAccount"));
                        tile->setProperty("pickedName", a.username);
                        column->addWidget(tile);
                        break;
                    }
        }
    }
    auto *warnInner = new QWidget;
    auto *warnRow = new QHBoxLayout(warnInner);
    warnRow->setContentsMargins(0, 0, 0, 0);
    warnRow->setSpacing(10);
    warnRow->addWidget(mobileAdaptiveIcon(QStringLiteral("triangle-alert"), colors.error, 20));
    warnRow->addWidget(mobileImportText(QStringLiteral("导入过程中请勿关闭应用。"), MobileTextStyle::bodyMedium, true, MobileKitText::Role::error, 0), 1);
    MobileSurfaceCard::Settings warn;
    warn.child = warnInner;
    warn.padding = QMarginsF(14, 12, 14, 12);
    // The list cards carry their margin below them; this one has it above, which sets the warning
    // apart from whatever comes before it.
    warn.margin = QMarginsF(0, 8, 0, 0);
    warn.color = MobileKitColors::at(colors.error, 10);
    warn.borderColor = MobileKitColors::at(colors.error, 30);
    auto *warning = new MobileSurfaceCard(warn);
    warning->setObjectName(QStringLiteral("ImportSourceWarning"));
    column->addWidget(warning);
    column->addStretch(1);
    return content;
}

void ImportSourcePage::buildBottomBar() {
    ImportSourceController *c = wizard();
    // Cleared before the loading check, so that during a load the bar is empty and the user cannot
    // change the step while the sources are still coming in.
    mobileSpaceClearLayout(_barColumn);
    if (c->isLoading())
        return;
    QPointer<ImportSourceController> guard(c);
    const MobileKitColors colors = MobileKitColors::of(this);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette p = line->palette();
    p.setColor(QPalette::Window, colors.outlineVariant);
    line->setPalette(p);
    _barColumn->addWidget(line);
    auto *rowHost = new QWidget;
    auto *row = new QHBoxLayout(rowHost);
    row->setContentsMargins(12, 10, 12, 12);
    row->setSpacing(8);
    // Marks a button with its label and returns it, so it can be used inside addWidget().
    // bottomButtons() and bottomButton() depend on this mark, so a new button in the bar has to go
    // through here to be found.
    auto labelled = [](DesktopButton *b, const QString &label) {
        b->setProperty("importBarLabel", label);
        b->setMinimumHeight(44);
        return b;
    };
    const ImportSourceStep step = c->currentStep;
    // The introduction is the first step, so it has no way back.
    if (step != ImportSourceStep::intro)
        row->addWidget(labelled(settingsButton({.kind = SettingsButtonKind::outlined, .label = QStringLiteral("上一步")}, [guard] {
                                    if (guard)
                                        guard->previousStep();
                                }),
                                QStringLiteral("上一步")));
    // Only the text depends on the step. The click calls nextStep() in each case, so starting the
    // import from the confirmation is left to the controller.
    const QString next = step == ImportSourceStep::intro     ? QStringLiteral("开始")
                         : step == ImportSourceStep::confirm ? QStringLiteral("开始导入")
                                                             : QStringLiteral("下一步");
    // This is the one button with a stretch factor, so it takes the width that the others leave
    // over.
    row->addWidget(labelled(settingsButton({.kind = SettingsButtonKind::filled, .label = next}, [guard] {
                                if (guard)
                                    guard->nextStep();
                            }),
                            next),
                   2);
    // Skipping is offered only where there is something to pick; the introduction and the
    // confirmation have no such button.
    if (step == ImportSourceStep::local || step == ImportSourceStep::space || step == ImportSourceStep::server) {
        const QString skip = step == ImportSourceStep::local   ? QStringLiteral("跳过本地数据")
                             : step == ImportSourceStep::space ? QStringLiteral("跳过空间数据")
                                                               : QStringLiteral("跳过服务器账户");
        row->addWidget(labelled(settingsButton({.kind = SettingsButtonKind::text, .label = skip, .compact = true}, [guard] {
                                    if (guard)
                                        guard->skipStep();
                                }),
                                skip));
    }
    _barColumn->addWidget(rowHost);
}

// Rebuilds the whole page for the controller's current state. The old state name and scroll
// position are read first, because clearing the layout removes the widgets they belong to.
void ImportSourcePage::build() {
    ImportSourceController *c = wizard();
    if (!c)
        return;
    const QString before = _state;
    const int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    mobileSpaceClearLayout(_bodyColumn);
    // Both pointed into the content just cleared. They are reset so that nothing uses them while
    // loading, when no new ones are made.
    _indicator = nullptr;
    _scroll = nullptr;
    if (c->isLoading()) {
        // Loading counts as a state of its own. The first build after it therefore sees a
        // different name, and the list begins at the top again.
        _state = QStringLiteral("loading");
        _bodyColumn->addWidget(mobileSpaceLoadingText(), 1);
    } else {
        // Indexed by the step's integer value, so the order and number of names must match the
        // enum; a step beyond the fifth would read past the end.
        static const char *names[] = {"intro", "local", "space", "server", "confirm"};
        _state = QString::fromLatin1(names[int(c->currentStep)]);
        _bodyColumn->addWidget(stepHeader());
        QWidget *content = c->currentStep == ImportSourceStep::intro     ? introStep()
                           : c->currentStep == ImportSourceStep::confirm ? confirmStep()
                                                                         : stepList();
        _scroll = mobileSpaceScrollArea(content);
        _scroll->setObjectName(QStringLiteral("ImportSourceContent"));
        _bodyColumn->addWidget(_scroll, 1);
        // The same step rebuilt (a pick) keeps its place in the list.
        if (before == _state && scrolled > 0) {
            // After a pick in a list scrolled to 240, the new list starts at 0 and is moved back
            // to 240. This waits for the next turn of the event loop, because the scroll bar has
            // no range until the new content is laid out and would clamp the value. Using the area
            // as the timer's context drops the call if the area is destroyed first.
            QPointer<QScrollArea> scroll(_scroll);
            QTimer::singleShot(0, _scroll, [scroll, scrolled] {
                if (scroll)
                    scroll->verticalScrollBar()->setValue(scrolled);
            });
        }
    }
    // Runs in both branches, since during loading it is this call that empties the bar.
    buildBottomBar();
}

} // namespace zorv
