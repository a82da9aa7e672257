/*
 * Builds the phone pages for the app's version and website, the privacy policy and the terms of
 * use, and registers their routes. The about page is rebuilt whole from its controller's state,
 * and its taps go back to the controller as detached coroutines. That controller listens to the
 * shared version service and keeps a flag that stops a second check of its own from overlapping
 * the first. The two policy pages hand their section lists to a common base, which lays them out
 * in its constructor. phonePage() gives them all the same frame, scrolling and back button. Each
 * route makes the controller first, because the page needs it, and then lets the page own it.
 */
#include "features/settings/mobile/about/mobile_about_pages.h"
#include "moc_mobile_about_pages.cpp"

#include "core/route/routes.h"
#include "features/settings/ui/about/about_settings.h"
#include "kit/settings/settings_controls.h"
#include "kit/mobile/mobile_settings_style.h"
#include "kit/progress/composer_progress_ring.h"
#include "kit/container/background_container.h"
#include "kit/desktop/desktop_transparent.h"
#include "parts/update/update_dialog.h"
#include "parts/nav/zorv_drawer.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zorv {

// ---- about controller ----

void MobileAboutController::onInitState(QWidget *context, ui::MvcView *view) {
    ui::MvcContextController::onInitState(context, view);
    // Checks made elsewhere (the one at start-up) show here as they end.
    listen(&AppVersionService::instance(), updateViewCallback());
}

// Runs one check at a time: a call during a check returns at once. The flag is set before the
// first await, so a second tap can't get in between the test and the set, and the redraw right
// after it brings up the spinner.
QCoro::Task<> MobileAboutController::checkUpdate() {
    if (isCheckingUpdate)
        co_return;
    // The page and its controller can be gone before the check answers. After each await, members
    // are touched only if self is still set.
    QPointer<MobileAboutController> self(this);
    isCheckingUpdate = true;
    updateView();
    // An exception is held back until the flag is cleared and the page redrawn, and is then thrown
    // on to the awaiting caller. If it left straight away, the flag would stay set, the button
    // would keep spinning and later calls would return at once.
    std::exception_ptr failure;
    try {
        const VersionCheckResult result = co_await AppVersionService::instance().forceCheckUpdate();
        if (self) {
            // Failure is tested first, so a failed check isn't reported as "已是最新版本". The update
            // sheet is awaited inside this block, which means that the flag stays set and the
            // button keeps its spinner until the sheet's task ends.
            if (result.failure)
                SettingsToast::show(context, QStringLiteral("检查更新失败: ") + *result.failure);
            else if (hasUpdate() && latestVersion())
                co_await showUpdateSheet();
            else
                SettingsToast::show(context, QStringLiteral("已是最新版本"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // self is tested once more, since the wait for the update sheet gives the controller another
    // chance to go away.
    if (self) {
        isCheckingUpdate = false;
        updateView();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The version is copied into a local first, so the dialog gets the very value that was tested.
// With no known version, or no widget left to show it on, the call ends quietly.
QCoro::Task<> MobileAboutController::showUpdateSheet() {
    const std::optional<AppVersion> latest = latestVersion();
    QPointer<QWidget> where = context;
    if (!latest || !where)
        co_return;
    auto showing = UpdateDialog::show(where, *latest);
    co_await std::move(showing);
}

// A missing opener and an opener that returns false are treated alike: the address is logged and
// the user sees no message.
QCoro::Task<> MobileAboutController::openOfficialWebsite() {
    const QUrl url = AboutSettingsController::officialWebsite;
    const bool opened = settingsUrlOpener() && settingsUrlOpener()(url);
    if (!opened)
        LogUtil::print(QStringLiteral("无法打开官网: ") + url.toString());
    // Nothing is awaited here; this co_return is what makes the function a coroutine, so it can
    // return a Task like the other actions.
    co_return;
}

namespace {

// The page frame on the background view (the wallpaper shows through), its body scrolling.
QWidget *phonePage(const QString &title, QWidget *content, QWidget *self) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport's width, so long texts wrap and can do without the
    // horizontal bar that is switched off next.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    makeTransparentScrollArea(scroll);
    makeThinScrollBars(scroll);
    scroll->setWidget(content);
    // The back handler is kept by the frame, so it holds the page weakly. It also asks canPop()
    // first: a page with nothing beneath it stays where it is.
    QPointer<QWidget> page(self);
    MobileSettingsScaffold::Settings frame;
    frame.title = title;
    frame.body = scroll;
    frame.onBack = [page] {
        if (page && Routes::of(page.data()).canPop())
            Routes::of(page.data()).pop();
    };
    BackgroundContainer::Settings background;
    background.child = new MobileSettingsScaffold(frame);
    return new BackgroundContainer(background);
}

// A small dot in the error colour.
class UpdateDot : public QWidget {
public:
    explicit UpdateDot(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("MobileAboutUpdateDot"));
        setFixedSize(8, 8);
        // Mouse events pass through the dot to whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is looked up at each paint rather than stored, so a repaint uses what
        // MobileKitColors gives at that time.
        p.setBrush(MobileKitColors::of(this).error);
        p.drawEllipse(QRectF(rect()));
    }
};

// The version text; it takes taps only while it has a callback.
class VersionText : public MobileKitText {
public:
    VersionText(const QString &text, std::function<void()> onTap, QWidget *parent = nullptr)
        : MobileKitText(text, MobileTextStyle::bodyMedium, true, Role::onSurface, 1, parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("MobileAboutVersion"));
        // The test reads the member, because the parameter has already been moved from. Without a
        // callback the text lets mouse events through to the widgets below and keeps the normal
        // cursor.
        setAttribute(Qt::WA_TransparentForMouseEvents, !_onTap);
        if (_onTap)
            setCursor(Qt::PointingHandCursor);
    }
    bool isTappable() const { return bool(_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *) override {
        if (_onTap) {
            // The callback runs from a local copy. What it starts may lead to this widget's
            // destruction, and the member, with all it captured, would then go away during its own
            // call.
            const std::function<void()> call = _onTap;
            call();
        }
    }

private:
    std::function<void()> _onTap;
};

QWidget *kitIcon(const QString &name, double size, QColor colour) { return mobileAdaptiveIcon(name, colour, size); }

MobileKitText *mutedText(const QString &text, int lines = 0) {
    return new MobileKitText(text, MobileTextStyle::bodySmall, false, MobileKitText::Role::onSurfaceVariant, lines);
}

} // namespace

// ---- about page ----

MobileAboutPage::MobileAboutPage(MobileAboutController *controller, QWidget *parent) : ui::MvcView(controller, parent) {
    // The outer layout stays empty until build(), which empties and refills it each time.
    setObjectName(QStringLiteral("MobileAboutPage"));
    setLayout(new QVBoxLayout);
    layout()->setContentsMargins(0, 0, 0, 0);
}

void MobileAboutPage::build() {
    auto *c = static_cast<MobileAboutController *>(controller());
    if (!c)
        return;
    // The tap handlers hold the controller weakly, because the widgets that carry them may outlast
    // it.
    QPointer<MobileAboutController> owner(c);
    const MobileKitColors colors = MobileKitColors::of(this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 24, 16, 24);
    column->setSpacing(12);
    auto *logo = new ZorvlineLogo;
    logo->setFixedWidth(200);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    // The version card.
    auto *versionBody = new QWidget;
    auto *versionColumn = new QVBoxLayout(versionBody);
    versionColumn->setContentsMargins(0, 0, 0, 0);
    versionColumn->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    MobileIconBox::Settings info;
    info.icon = QStringLiteral("info");
    info.size = 40;
    info.iconSize = 22;
    row->addWidget(new MobileIconBox(info));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new MobileKitText(QStringLiteral("版本"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1));
    texts->addWidget(mutedText(QStringLiteral("当前版本号"), 1));
    row->addLayout(texts, 1);
    // The dot needs just hasUpdate(), while the tap also needs a known latest version. With an
    // update but no version, the dot shows and the text doesn't react.
    const bool update = c->hasUpdate();
    std::function<void()> tapVersion;
    if (update && c->latestVersion())
        tapVersion = [owner] {
            if (owner)
                fireAndForget(owner->showUpdateSheet());
        };
    auto *versionHolder = new QWidget;
    auto *version = new VersionText(QStringLiteral("v") + AppVersionService::kAppVersion, std::move(tapVersion), versionHolder);
    // The holder leaves room for the dot at the top right. A text of 50 by 20 gives a holder of 58
    // by 26, with the text at (0, 6) and the 8 pixel dot at (50, 0), ending exactly at the right
    // edge. The room is kept without an update too, so the row doesn't shift when the dot appears.
    const QSize vs = version->sizeHint();
    versionHolder->setFixedSize(vs.width() + 8, vs.height() + 6);
    version->setGeometry(0, 6, vs.width(), vs.height());
    _version = version;
    // The previous build's dot is about to be deleted with its page, so the pointer is cleared and
    // is set again only if this build makes one.
    _dot = nullptr;
    if (update) {
        auto *dot = new UpdateDot(versionHolder);
        dot->move(vs.width(), 0);
        _dot = dot;
    }
    row->addWidget(versionHolder, 0, Qt::AlignVCenter);
    versionColumn->addLayout(row);
    // "检查更新": outlined, a spinner instead of the text while a check runs.
    QWidget *label = nullptr;
    if (c->isCheckingUpdate) {
        label = new ComposerProgressRing(20, 16);
    } else {
        auto *text = new MobileKitText(QStringLiteral("检查更新"), MobileTextStyle::labelLarge, true, MobileKitText::Role::primary, 1);
        text->setAlignment(Qt::AlignHCenter);
        label = text;
    }
    auto *labelHolder = new QWidget;
    auto *labelBox = new QHBoxLayout(labelHolder);
    labelBox->setContentsMargins(0, 0, 0, 0);
    labelBox->addWidget(label, 1, Qt::AlignCenter);
    MobileSurfaceCard::Settings button;
    button.child = labelHolder;
    button.padding = QMarginsF(16, 10, 16, 10);
    button.color = QColor(Qt::transparent);
    // During a check the border turns to a faint neutral colour and the card gets no tap callback.
    // checkUpdate() refuses a second run by itself as well, which covers a tap that was already on
    // its way.
    button.borderColor = c->isCheckingUpdate ? MobileKitColors::at(colors.onSurfaceVariant, 40) : colors.primary;
    if (!c->isCheckingUpdate)
        button.onTap = [owner] {
            if (owner)
                fireAndForget(owner->checkUpdate());
        };
    auto *check = new MobileSurfaceCard(std::move(button));
    check->setObjectName(QStringLiteral("MobileAboutCheck"));
    // "enabled" is a built-in property of QWidget, so this has the effect of setEnabled() and also
    // disables the label or spinner inside.
    check->setProperty("enabled", !c->isCheckingUpdate);
    _check = check;
    versionColumn->addWidget(check);
    MobileSurfaceCard::Settings versionCard;
    versionCard.child = versionBody;
    versionCard.padding = QMarginsF(16, 16, 16, 16);
    column->addWidget(new MobileSurfaceCard(std::move(versionCard)));

    // The website card.
    auto *site = new QWidget;
    auto *siteRow = new QHBoxLayout(site);
    siteRow->setContentsMargins(0, 0, 0, 0);
    siteRow->setSpacing(12);
    MobileIconBox::Settings globe;
    globe.icon = QStringLiteral("globe");
    globe.size = 40;
    globe.iconSize = 22;
    siteRow->addWidget(new MobileIconBox(globe));
    auto *siteTexts = new QVBoxLayout;
    siteTexts->setSpacing(2);
    siteTexts->addWidget(new MobileKitText(QStringLiteral("官方网站"), MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 1));
    siteTexts->addWidget(mutedText(QStringLiteral("访问 Zorvline 官网了解更多"), 1));
    siteRow->addLayout(siteTexts, 1);
    siteRow->addWidget(kitIcon(QStringLiteral("external-link"), 18, colors.onSurfaceVariant));
    MobileSurfaceCard::Settings siteCard;
    siteCard.child = site;
    siteCard.padding = QMarginsF(16, 14, 16, 14);
    siteCard.onTap = [owner] {
        if (owner)
            fireAndForget(owner->openOfficialWebsite());
    };
    auto *website = new MobileSurfaceCard(std::move(siteCard));
    website->setObjectName(QStringLiteral("MobileAboutWebsite"));
    _website = website;
    column->addWidget(website);

    column->addSpacing(8);
    auto *blurb = mutedText(QStringLiteral("Zorvline 是一个强大的笔记和任务管理应用，帮助您更好地组织和管理您的生活。"));
    blurb->setAlignment(Qt::AlignHCenter);
    column->addWidget(blurb);
    column->addStretch(1);

    // The whole page again: it is small, and every part follows the controller.
    QLayoutItem *old;
    // takeAt() hands the layout item over, so it is deleted here, but an item doesn't own its
    // widget. The widget goes through deleteLater() because this rebuild may have been started by
    // a tap inside the old page, whose handler is still running. The loop ends when takeAt()
    // returns null.
    while ((old = layout()->takeAt(0))) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    layout()->addWidget(phonePage(QStringLiteral("关于"), content, this));
}

// ---- policy pages ----

QList<MobilePolicySection> mobilePrivacySections() {
    // Each entry is a title, a body and its bullet items; an empty item list leaves the body
    // alone. The page shows entries in this order, and the numbers are part of the title texts, so
    // inserting a section means renumbering those after it.
    return {
        {QStringLiteral("1. 信息收集"), QStringLiteral("在您使用 Zorvline 的过程中，我们可能收集以下信息："),
         {QStringLiteral("账户信息（用户名、电子邮箱地址）"), QStringLiteral("您创建的笔记和任务内容"), QStringLiteral("设备信息和使用情况")}},
        {QStringLiteral("2. 信息使用"), QStringLiteral("我们收集的信息用于："),
         {QStringLiteral("提供和改进我们的服务"), QStringLiteral("同步您的数据"), QStringLiteral("向您发送重要通知")}},
        {QStringLiteral("3. 信息保护"), QStringLiteral("我们采取合理的安全措施保护您的个人信息，例如数据加密和访问控制。"), {}},
        {QStringLiteral("4. 信息共享"),
         QStringLiteral("未经您的明确同意或法律要求，我们不会出售、交易或以其他方式向第三方转让您的个人信息。"), {}},
        {QStringLiteral("5. 您的权利"), QStringLiteral("您有权："),
         {QStringLiteral("访问您的个人信息"), QStringLiteral("更正不准确的信息"), QStringLiteral("删除您的账户及其数据"), QStringLiteral("撤回您的同意")}},
        {QStringLiteral("6. 联系我们"), QStringLiteral("如果您对本隐私政策有任何疑问，请通过应用内的反馈功能或电子邮件与我们联系。"), {}},
    };
}

QList<MobilePolicySection> mobileTermsSections() {
    // Same shape as the privacy sections, with the numbers again written into the titles.
    return {
        {QStringLiteral("1. 接受条款"),
         QStringLiteral("使用 Zorvline 即表示您接受本协议的全部条款。如果您不接受这些条款，请不要使用本服务。"), {}},
        {QStringLiteral("2. 服务描述"),
         QStringLiteral("Zorvline 是一款笔记和任务管理应用，提供数据同步和备份功能。我们可能随时更改或终止本服务。"), {}},
        {QStringLiteral("3. 用户账户"), QStringLiteral("您有责任："),
         {QStringLiteral("保证账户信息的安全和保密"), QStringLiteral("及时更新您的账户信息"), QStringLiteral("对您账户下的所有活动负责")}},
        {QStringLiteral("4. 使用规范"), QStringLiteral("您同意不会："),
         {QStringLiteral("将本服务用于任何违法用途"), QStringLiteral("干扰或破坏本服务的运行"), QStringLiteral("试图未经授权访问系统或数据"),
          QStringLiteral("复制、修改或传播本服务的内容")}},
        {QStringLiteral("5. 知识产权"),
         QStringLiteral("Zorvline 的全部内容，包括软件、设计、文字、图形和标识，均受知识产权法律保护。"), {}},
        {QStringLiteral("6. 免责声明"),
         QStringLiteral("本服务按“现状”提供，我们不保证服务不会中断、没有错误或完全安全。您使用本服务的风险由您自行承担。"), {}},
        {QStringLiteral("7. 责任限制"),
         QStringLiteral("在法律允许的范围内，我们不对因使用或无法使用本服务而产生的任何直接、间接、附带或后果性损害承担责任。"), {}},
        {QStringLiteral("8. 协议修改"),
         QStringLiteral("我们可能随时修改本协议。修改后的协议将在应用内发布，您继续使用本服务即视为接受修改后的协议。"), {}},
        {QStringLiteral("9. 联系我们"), QStringLiteral("如果您对本协议有任何疑问，请通过应用内的反馈功能或电子邮件与我们联系。"), {}},
    };
}

// The texts are fixed, so the page is laid out once, here. The title is used twice: as the heading
// inside the card and in the page frame.
MobilePolicyPage::MobilePolicyPage(ui::MvcController *controller, QString title, QList<MobilePolicySection> sections,
                                   QWidget *parent)
    : ui::MvcView(controller, parent) {
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *heading = new MobileKitText(title, MobileTextStyle::titleMedium, true, MobileKitText::Role::onSurface, 1);
    column->addWidget(heading);
    column->addWidget(mutedText(QStringLiteral("最后更新日期：2025年12月21日"), 1));
    column->addSpacing(8);
    for (const MobilePolicySection &s : sections) {
        auto *sectionTitle = new MobileKitText(s.title, MobileTextStyle::titleSmall, true, MobileKitText::Role::onSurface, 0);
        sectionTitle->setObjectName(QStringLiteral("MobilePolicySectionTitle"));
        column->addWidget(sectionTitle);
        // Items are joined to the body as lines: "A" with the items x and y becomes "A\n• x\n• y".
        // Escaping then comes before the line breaks turn into <br> tags; the other way round, the
        // tags would be escaped too and show up as text.
        QString body = s.body;
        for (const QString &item : s.items)
            body += QStringLiteral("\n• ") + item;
        // A line height of 1.6 (22 of 14 pixels): rich text of the escaped body, one line per list item.
        auto *text = new QLabel(QStringLiteral("<div style=\"line-height:22px\">") +
                                body.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) + QStringLiteral("</div>"));
        text->setObjectName(QStringLiteral("MobilePolicySectionBody"));
        // Keeps the joined text with its real line breaks, as the label's own text is now markup
        // with escaped characters.
        text->setProperty("plainText", body);
        text->setWordWrap(true);
        text->setTextFormat(Qt::RichText);
        text->setFont(mobileKitFont(MobileTextStyle::bodyMedium, false));
        QPalette pal = text->palette();
        // The colour is fetched without a widget and stored in the label's palette once, since the
        // label has no place in the page yet.
        pal.setColor(QPalette::WindowText, MobileKitColors::of(nullptr).onSurface);
        text->setPalette(pal);
        column->addWidget(text);
        column->addSpacing(6);
    }
    MobileSurfaceCard::Settings box;
    box.child = card;
    box.padding = QMarginsF(18, 18, 18, 18);
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(16, 16, 16, 24);
    outer->addWidget(new MobileSurfaceCard(std::move(box)));
    outer->addStretch(1);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // this is passed for the back button's sake: phonePage() uses it to find the route to leave.
    page->addWidget(phonePage(title, content, this));
}

// The base constructor does the whole layout, so just the object name is left to set. The terms
// page below works the same way.
MobilePrivacyPage::MobilePrivacyPage(MobilePrivacyController *controller, QWidget *parent)
    : MobilePolicyPage(controller, QStringLiteral("隐私政策"), mobilePrivacySections(), parent) {
    setObjectName(QStringLiteral("MobilePrivacyPage"));
}

MobileTermsPage::MobileTermsPage(MobileTermsController *controller, QWidget *parent)
    : MobilePolicyPage(controller, QStringLiteral("用户协议"), mobileTermsSections(), parent) {
    setObjectName(QStringLiteral("MobileTermsPage"));
}

void installMobileAboutRoutes() {
    // The builder makes a new controller and a new page each time it is called, so no state of the
    // about page carries over from one visit to the next through them.
    Routes::setBuilder(QStringLiteral("/mobile/about"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileAboutController;
        auto *page = new MobileAboutPage(controller);
        // Making the page the controller's parent ties their lifetimes: when the page is
        // destroyed, Qt deletes the controller with it. Without a parent, the controller would
        // stay behind after each visit.
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/privacy"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobilePrivacyController;
        auto *page = new MobilePrivacyPage(controller);
        controller->setParent(page);
        return page;
    });
    Routes::setBuilder(QStringLiteral("/mobile/terms"), [](QWidget *, const RouteState &) -> QWidget * {
        auto *controller = new MobileTermsController;
        auto *page = new MobileTermsPage(controller);
        controller->setParent(page);
        return page;
    });
}

} // namespace zorv
