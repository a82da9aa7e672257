/*
 * Builds a page around live editors on fixture text, opens one of their menus or panels and logs
 * what shows once it is there. registerRoutes turns a path into a kind and a variant; the
 * constructor splits the brightness off the variant, takes the theme, then builds one desktop
 * editor or three phone frames. The editors, toolbars and bootstraps are recorded in Pages, which
 * the delayed steps of showEvent read and the destructor takes apart. showEvent works in two
 * stages: the first opens the menu, the second waits for the result and reports it.
 */
#include "debug/richtext_toolbar_gallery.h"
#include "moc_richtext_toolbar_gallery.cpp"
#include "core/screenshot/screenshot_wait.h"

// Included before the namespace's `using namespace zorv::richtext`, which would make
// its `detail` ambiguous for the files after this one in a unity batch.
#include "zorvline_shared/fire_and_forget.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/theme_service.h"
#include "debug/richtext_gallery_theme.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "zorv_richtext/widgets/default_desktop_toolbar.h"
#include "zorv_richtext/widgets/default_mobile_toolbar.h"
#include "zorv_richtext/widgets/desktop_selection_toolbar_overlay.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorvline_shared/log_util.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace zorv {

using namespace zorv::richtext;

namespace {

// Puts the whole text into a single run, for blocks which need no mixed formatting.
InlineList toolbarGalleryRuns(const QString &text, TextAttributes attributes = {}) {
    return InlineList({TextRun::create(text, attributes)});
}

// Both builders select by position inside block "p1", so its id and the lengths of its first two
// runs must stay in step with the offsets 4 and 12 used there.
std::vector<BlockPtr> toolbarGalleryFixture() {
    std::vector<BlockPtr> blocks;
    BlockAttributes heading;
    heading.level = 2;
    blocks.push_back(TextBlockNode::create(QStringLiteral("h"), BlockType::heading,
                                           toolbarGalleryRuns(QStringLiteral("工具栏 Toolbar")), heading));
    TextAttributes coloured;
    coloured.color = 0xFF336699;
    coloured.bold = true;
    TextAttributes linked;
    linked.url = QStringLiteral("https://example.com");
    BlockAttributes centred;
    centred.alignment = QStringLiteral("center");
    blocks.push_back(TextBlockNode::paragraph(
        QStringLiteral("p1"),
        InlineList({TextRun::create(QStringLiteral("选中这段")), TextRun::create(QStringLiteral("自定义颜色的粗体"), coloured),
                    TextRun::create(QStringLiteral("文字，工具栏随之更新。"))}),
        centred));
    blocks.push_back(TextBlockNode::paragraph(
        QStringLiteral("p2"), InlineList({TextRun::create(QStringLiteral("第二段有一个")),
                                          TextRun::create(QStringLiteral("链接"), linked),
                                          TextRun::create(QStringLiteral("，以及普通文字。"))})));
    BlockAttributes task;
    task.listType = QStringLiteral("task");
    task.checked = false;
    blocks.push_back(TextBlockNode::create(QStringLiteral("t1"), BlockType::listItem,
                                           toolbarGalleryRuns(QStringLiteral("待办的任务")), task));
    blocks.push_back(TextBlockNode::paragraph(QStringLiteral("p3"),
                                              toolbarGalleryRuns(QStringLiteral("最后一段正文。"))));
    return blocks;
}

// The coroutine finishes at once without touching the document, so choosing image or video on
// these pages inserts nothing.
QCoro::Task<> galleryInsertCallback(ZorvDefaultDesktopToolbarActionContext) { co_return; }

// A stand-in for the on-screen keyboard: rows of keys in the inset's place.
class InjectedKeyboard final : public QWidget {
public:
    explicit InjectedKeyboard(bool dark, QWidget *parent = nullptr) : QWidget(parent), _dark(dark) {}

protected:
    // The keys are laid out from the widget's own size, so the drawing follows whatever geometry
    // buildMobile gives it.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), _dark ? QColor(0xFF2B2B2Fu) : QColor(0xFFD1D4DAu));
        const int rows = 4;
        // The 16 is a margin of 8 above and 8 below the rows: at a height of 280 each row gets
        // (280 - 16) / 4 = 66.
        const double rowHeight = (height() - 16.0) / rows;
        for (int r = 0; r < rows; ++r) {
            // Ten keys in the first two rows, nine in the third and five in the last.
            const int keys = r == 3 ? 5 : 10 - (r == 2 ? 1 : 0);
            // The unit is a tenth of the width in each row, however many keys it has, so keys line
            // up in size. At a width of 360 it is 35.2.
            const double keyWidth = (width() - 8.0) / 10;
            // Centres a shorter row: at 360 wide, ten keys start at 4 and nine keys at 21.6. The
            // last row does not use it.
            const double offset = (width() - keys * keyWidth) / 2;
            for (int k = 0; k < keys; ++k) {
                const double w = r == 3 && k == 2 ? keyWidth * 5 : keyWidth;
                // The last row has two single keys at units 0 and 1, a wide one over units 2 to 6,
                // and two more at units 7 and 8. The k + 4 skips the four extra units which the
                // wide key covers.
                const double x = r == 3 ? 4 + (k < 2 ? k * keyWidth : k == 2 ? 2 * keyWidth : (k + 4) * keyWidth)
                                        : offset + k * keyWidth;
                p.setPen(Qt::NoPen);
                p.setBrush(_dark ? QColor(0xFF5A5A60u) : QColor(Qt::white));
                // Each key is drawn 3 inside its cell on all sides, which leaves gaps of 6 between
                // neighbours.
                p.drawRoundedRect(QRectF(x + 3, 8 + r * rowHeight + 3, w - 6, rowHeight - 6), 5, 5);
            }
        }
    }

private:
    bool _dark;
};

} // namespace

// The state shared by the builders, the delayed steps and the destructor. The widget pointers are
// raw because the widgets also have Qt parents; the destructor still deletes them itself, to
// control the order.
struct RichTextToolbarGallery::Pages {
    // Owns the controllers which the editors and toolbars point to, so an entry has to outlive the
    // views made from it.
    std::vector<std::unique_ptr<ZorvEditorBootstrap>> bootstraps;
    std::vector<ZorvRichTextEditor *> editors;
    std::vector<QWidget *> owned;
    // Stays null on the phone page and in the floating mode; showEvent takes that as having no
    // menu to open.
    ZorvDefaultDesktopToolbar *desktopToolbar = nullptr;
    std::vector<ZorvDefaultMobileToolbar *> mobileToolbars;
    // Shared with the closures given to the toolbars, which read the current values through the
    // same object.
    std::vector<std::shared_ptr<ZorvMobileToolbarEnvironment>> environments;
    // The variant with its brightness taken off: "color-dark" is kept as "color".
    QString what;
    EditorTheme theme;
    bool dark = false;
};

void RichTextToolbarGallery::registerRoutes() {
    RouteTable::addExtraRoute(toolbarRoute);
    RouteTable::addExtraRoute(mobileRoute);
    RouteTable::addExtraRoute(mobileBrightnessRoute);
    Routes::setBuilder(toolbarRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new RichTextToolbarGallery(Kind::desktop, state.pathParameters.value(QStringLiteral("variant")));
    });
    // An empty variant means no brightness override, so this page shows in the brightness already
    // in force.
    Routes::setBuilder(mobileRoute, [](QWidget *, const RouteState &) -> QWidget * {
        return new RichTextToolbarGallery(Kind::mobile, QString());
    });
    // The brightness segment is passed as the variant; the constructor accepts a bare "dark" or
    // "light" as well as a suffix.
    Routes::setBuilder(mobileBrightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new RichTextToolbarGallery(Kind::mobile, state.pathParameters.value(QStringLiteral("brightness")));
    });
}

// The order of steps matters: the brightness must be overridden before the theme is built, and the
// theme stored in Pages before either builder runs, since both copy it into their editors and
// toolbars.
RichTextToolbarGallery::RichTextToolbarGallery(Kind kind, const QString &variant, QWidget *parent)
    : QWidget(parent), _pages(std::make_unique<Pages>()) {
    setObjectName(QStringLiteral("RichTextToolbarGallery"));
    // This is a static switch and not one of a single editor, so it reaches beyond this page until
    // the destructor turns it on again. A blinking caret would make two captures of the same page
    // differ.
    ZorvRichTextEditor::setCaretBlinkEnabled(false);
    QString what = variant;
    std::optional<QString> brightness;
    if (what.endsWith(QLatin1String("-dark")) || what == u"dark") {
        brightness = QStringLiteral("dark");
        // A suffix loses its hyphen too: "color-dialog-dark" drops 5 characters and leaves
        // "color-dialog", while a bare "dark" drops 4 and leaves an empty string.
        what.chop(what == u"dark" ? 4 : 5);
    } else if (what.endsWith(QLatin1String("-light")) || what == u"light") {
        brightness = QStringLiteral("light");
        // The same with one letter more: "block-light" drops 6 characters, a bare "light" drops 5.
        what.chop(what == u"light" ? 5 : 6);
    }
    if (brightness) {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(*brightness);
    }
    // Read once, after the override above, and then used as a copy; built any earlier, it would
    // carry the brightness from before the page.
    const AppTheme app = AppTheme::build(themeService(), AppTheme::platformBrightness());
    _pages->theme = richTextGalleryEditorTheme(app);
    _pages->dark = _pages->theme.isDark;
    _pages->what = what;
    // Without this Qt would not fill a child widget's background from its palette, and the surface
    // colour set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, _pages->theme.surface);
    palette.setColor(QPalette::WindowText, _pages->theme.onSurface);
    setPalette(palette);
    if (kind == Kind::desktop)
        buildDesktop(what);
    else
        buildMobile();
}

// Only "floating" changes what is built here. The other variants get the same page, and showEvent
// opens their menu later.
void RichTextToolbarGallery::buildDesktop(const QString &what) {
    Pages &p = *_pages;
    ZorvEditorConfiguration configuration;
    configuration.enableToolbar = true;
    const bool floating = what == u"floating";
    configuration.desktopToolbarMode =
        floating ? richtext::ZorvDesktopToolbarMode::selectionFloating : richtext::ZorvDesktopToolbarMode::fixed;
    auto bootstrap = ZorvEditorBootstrap::create(std::move(configuration));
    // The fixture goes in before the toolbar and the editor are built, so both start on the final
    // document.
    bootstrap->controller().replaceDocument(RichTextDocument::create(1, BlockVector(toolbarGalleryFixture())));
    ZorvDefaultDesktopToolbarActions actions;
    actions.onInsertImage = galleryInsertCallback;
    actions.onInsertVideo = galleryInsertCallback;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    ZorvEditorBuildOptions options;
    options.padding = QMarginsF(24, 24, 24, 16);
    options.theme = p.theme;
    options.textColor = p.theme.onSurface;
    // The options take their own shared copy of the actions; the fixed toolbar below is given the
    // local object.
    options.desktopToolbarActions = std::make_shared<ZorvDefaultDesktopToolbarActions>(actions);
    if (!floating) {
        // The quick note's bar: a bottom border, padding 8 and 6.
        p.desktopToolbar = bootstrap->buildDefaultDesktopToolbar(actions, ZorvDefaultDesktopToolbarStyle::withBottomBorder(),
                                                                 p.theme, this);
        column->addWidget(p.desktopToolbar);
    }
    ZorvRichTextEditor *editor = bootstrap->buildEditor(options, this);
    // The stretch gives the editor all the height the toolbar leaves, or the whole page in the
    // floating mode.
    column->addWidget(editor, 1);
    ZorvRichTextController &controller = bootstrap->controller();
    // The coloured bold run of the first paragraph.
    controller.setSelection(DocumentSelection{DocumentPosition::text(QStringLiteral("p1"), 1, 4),
                                              DocumentPosition::text(QStringLiteral("p1"), 1, 12)});
    p.editors.push_back(editor);
    // Moved last, because the local pointer is empty afterwards. The object itself stays where it
    // is, so the pointers held by the views remain valid.
    p.bootstraps.push_back(std::move(bootstrap));
}

// Makes three independent phones, each with its own bootstrap, document and environment. The index
// decides the state: 0 keeps the keyboard, 1 opens the format panel, 2 opens the insert panel.
void RichTextToolbarGallery::buildMobile() {
    Pages &p = *_pages;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(32);
    // Together with the stretch after the loop this centres the phones in a wider window.
    row->addStretch(1);
    const QStringList captions = {QStringLiteral("键盘上方的工具栏"), QStringLiteral("格式面板"), QStringLiteral("插入面板")};
    for (int i = 0; i < 3; ++i) {
        ZorvEditorConfiguration configuration;
        configuration.enableToolbar = true;
        auto bootstrap = ZorvEditorBootstrap::create(std::move(configuration));
        bootstrap->controller().replaceDocument(RichTextDocument::create(1, BlockVector(toolbarGalleryFixture())));
        auto *phoneColumn = new QVBoxLayout;
        phoneColumn->setSpacing(6);
        auto *caption = new QLabel(captions[i], this);
        phoneColumn->addWidget(caption);
        // A phone screen: the editor above, the toolbar at the bottom over the keyboard.
        auto *phone = new QWidget(this);
        phone->setObjectName(QStringLiteral("zorv-gallery-phone-%1").arg(i));
        phone->setFixedSize(360, 700);
        phone->setAutoFillBackground(true);
        // The 280 and 700 repeat the keyboard's height and the phone's height used in this loop;
        // change them together.
        auto environment = std::make_shared<ZorvMobileToolbarEnvironment>(ZorvMobileToolbarEnvironment{280, 700, 0, 0});
        ZorvMobileToolbarPlatform platform = ZorvMobileToolbarPlatform::system();
        // Returns a copy of the current values at each call, so a later change to keyboardInset is
        // seen the next time the toolbar asks. Capturing the shared pointer by value keeps the
        // object alive after this loop turn.
        platform.environment = [environment](const QWidget *) { return *environment; };
        // There is no system keyboard to dismiss: the drawn one is shown or hidden directly below.
        platform.hideKeyboard = [] {};
        ZorvDefaultMobileToolbarActions actions;
        actions.onInsertImage = galleryInsertCallback;
        actions.onInsertVideo = galleryInsertCallback;
        ZorvDefaultMobileToolbar::Configuration config;
        // The configuration holds addresses inside the bootstrap, which is why the toolbar has to
        // be deleted before the bootstrap.
        config.controller = &bootstrap->controller();
        config.toolbarController = bootstrap->toolbarController();
        config.registry = &bootstrap->toolbarItems();
        config.actions = actions;
        config.theme = p.theme;
        auto *toolbar = new ZorvDefaultMobileToolbar(std::move(config), platform, phone);
        ZorvEditorBuildOptions options;
        options.padding = QMarginsF(16, 16, 16, 16);
        options.theme = p.theme;
        options.textColor = p.theme.onSurface;
        ZorvRichTextEditor *editor = bootstrap->buildEditor(options, phone);
        auto *keyboard = new InjectedKeyboard(p.dark, phone);
        // The bottom 280 of the phone's 700, so the keyboard starts at 420.
        keyboard->setGeometry(0, 700 - 280, 360, 280);
        keyboard->setVisible(i == 0);
        bootstrap->controller().setSelection(DocumentSelection{DocumentPosition::text(QStringLiteral("p1"), 1, 4),
                                                               DocumentPosition::text(QStringLiteral("p1"), 1, 12)});
        if (i > 0) {
            // The panel opens over the keyboard, which then goes away: the panel keeps its height.
            toolbar->togglePanel(i == 1 ? ZorvMobileToolbarPanel::format : ZorvMobileToolbarPanel::insert);
            // Cleared only after the panel has opened, and followed by an explicit notice, since
            // writing to the struct tells the toolbar nothing.
            environment->keyboardInset = 0;
            toolbar->environmentChanged();
        }
        // The phone has no layout, so the toolbar and editor are placed by hand. The toolbar's
        // height is read afresh on each run: at a height of 100 it would sit at 600 and the editor
        // would get the 600 above it.
        const auto place = [phone, toolbar, editor, keyboard] {
            const int h = toolbar->height();
            toolbar->setGeometry(0, phone->height() - h, phone->width(), h);
            editor->setGeometry(0, 0, phone->width(), phone->height() - h);
            toolbar->raise();
            // The keyboard lies in the toolbar's bottom padding, as the real one would.
            keyboard->raise();
        };
        place();
        // Placed again on the next turn of the event loop and once more later, to pick up a
        // toolbar height which has changed since. With the phone as context, Qt drops this call if
        // the phone is destroyed first.
        QTimer::singleShot(0, phone, place);
        screenshotLater(std::chrono::milliseconds(300), phone, place);
        phoneColumn->addWidget(phone);
        row->addLayout(phoneColumn);
        p.editors.push_back(editor);
        p.mobileToolbars.push_back(toolbar);
        p.environments.push_back(environment);
        p.bootstraps.push_back(std::move(bootstrap));
    }
    row->addStretch(1);
}

// Views are deleted by hand because Qt would delete them only in the QWidget destructor, which
// runs after the members, and so after the bootstraps in _pages. A deleted child leaves its
// parent's list, so nothing is deleted twice.
RichTextToolbarGallery::~RichTextToolbarGallery() {
    // The views go before the controllers they show.
    for (ZorvRichTextEditor *editor : _pages->editors)
        delete editor;
    delete _pages->desktopToolbar;
    for (ZorvDefaultMobileToolbar *toolbar : _pages->mobileToolbars)
        delete toolbar;
    // Disposed while the objects still exist; the memory goes afterwards, when _pages is
    // destroyed.
    for (auto &bootstrap : _pages->bootstraps)
        bootstrap->dispose();
    ZorvRichTextEditor::setCaretBlinkEnabled(true);
    // Ends the override explicitly at this point, when no editor or toolbar of the page is left to
    // react to the brightness changing back.
    _brightness.reset();
}

namespace {

// Reports the page once what it opened is there (or it gave up waiting, which the report shows).
QCoro::Task<> reportToolbarGalleryWhenOpened(QPointer<QWidget> page, std::function<bool()> opened,
                                            std::function<void()> report) {
    // The page may be deleted during the wait, hence the second test before the report. The
    // parameters are taken by value so that the coroutine keeps its own copies after the caller
    // has returned.
    co_await screenshotWaitUntil(page.data(), opened);
    if (page)
        report();
}

} // namespace

void RichTextToolbarGallery::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QPointer<RichTextToolbarGallery> self(this);
    // Opening is put off until after the show. The closures hold a QPointer and test it first, as
    // the page may be gone by then.
    screenshotLater(std::chrono::milliseconds(150), this, [self] {
        if (!self)
            return;
        Pages &p = *self->_pages;
        if (ZorvDefaultDesktopToolbar *bar = p.desktopToolbar) {
            using Menu = ZorvDefaultDesktopToolbar::Menu;
            if (p.what == u"color")
                bar->showMenu(Menu::textColor);
            else if (p.what == u"block")
                bar->showMenu(Menu::blockStyle);
            else if (p.what == u"alignment")
                bar->showMenu(Menu::alignment);
            else if (p.what == u"insert")
                bar->showMenu(Menu::insert);
            else if (p.what == u"color-dialog") {
                // The menu has to be open first, because the custom row is looked up inside its
                // panel.
                bar->showMenu(Menu::textColor);
                // The custom row, pressed as a user would: the menu closes, then the dialog opens.
                if (QWidget *panel = bar->menuPanel())
                    for (QWidget *w : panel->findChildren<QWidget *>(QStringLiteral("zorv-toolbar-text-color-custom"))) {
                        // The position is given both in the row's own coordinates and mapped to
                        // the screen, as a real press would carry both.
                        QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 10), w->mapToGlobal(QPointF(20, 10)),
                                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                        // No button is listed as held here, since on a release the left one is
                        // already up.
                        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 10), w->mapToGlobal(QPointF(20, 10)),
                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                        // sendEvent delivers at once, so the press has been handled in full before
                        // the release is sent.
                        QCoreApplication::sendEvent(w, &press);
                        QCoreApplication::sendEvent(w, &release);
                    }
            }
        }
        // Done for the editors of both kinds of page, whether or not a menu was opened.
        for (ZorvRichTextEditor *editor : p.editors)
            editor->flushFrames();
    });
    // What shows once the menus and the dialog have opened (the dialog a frame after the menu
    // closed, the card once the selection is laid out): the report and the capture wait until
    // it is there, so that a busy machine does not take the page half-opened.
    std::function<bool()> opened = [self] {
        if (!self)
            return false;
        const Pages &p = *self->_pages;
        ZorvDefaultDesktopToolbar *bar = p.desktopToolbar;
        // Both conditions are needed: the dialog must exist and the menu must be gone, or the
        // capture could show the two at once. The search starts at the window because the dialog
        // need not be a child of this page.
        if (p.what == u"color-dialog")
            return self->window()->findChild<QWidget *>(QStringLiteral("zorv-richtext-custom-text-color-dialog")) &&
                   !(bar && bar->menuPanel());
        if (p.what == u"floating") {
            const ZorvDesktopSelectionToolbarOverlay *overlay =
                p.editors.empty() ? nullptr : p.editors.front()->selectionToolbarOverlay();
            return overlay && overlay->card();
        }
        // Any other named variant of the fixed toolbar counts as open once a menu panel exists.
        // The phone page has no such toolbar and passes straight to the true below.
        if (bar && !p.what.isEmpty())
            return bar->menuPanel() != nullptr;
        return true;
    };
    // Reads the live state again instead of trusting the wait, so a menu that failed to open is
    // logged as "none".
    std::function<void()> report = [self] {
        if (!self)
            return;
        Pages &p = *self->_pages;
        QString shown = QStringLiteral("none");
        if (ZorvDefaultDesktopToolbar *bar = p.desktopToolbar)
            shown = bar->menuPanel() ? bar->menuPanel()->objectName() : QStringLiteral("none");
        const bool dialog =
            self->window()->findChild<QWidget *>(QStringLiteral("zorv-richtext-custom-text-color-dialog")) != nullptr;
        const ZorvDesktopSelectionToolbarOverlay *overlay =
            p.editors.empty() ? nullptr : p.editors.front()->selectionToolbarOverlay();
        QStringList panels;
        // One entry per phone: the number of the active panel, a colon and the toolbar's height,
        // joined by commas. The list is empty on a desktop page.
        for (ZorvDefaultMobileToolbar *toolbar : p.mobileToolbars)
            panels << QString::number(int(toolbar->activePanel())) + u':' + QString::number(toolbar->height());
        LogUtil::print(QStringLiteral("[RichTextToolbarGallery] what %1 menu %2 dialog %3 card %4 phones %5")
                           .arg(p.what.isEmpty() ? QStringLiteral("mobile") : p.what, shown,
                                dialog ? QStringLiteral("1") : QStringLiteral("0"),
                                overlay && overlay->card() ? QStringLiteral("1") : QStringLiteral("0"),
                                panels.join(u',')));
    };
    // Starts 300 ms after the step that opens the menu, so the wait does not begin before there is
    // something to wait for.
    screenshotLater(std::chrono::milliseconds(450), this, [self, opened, report] {
        if (self)
            fireAndForget(reportToolbarGalleryWhenOpened(QPointer<QWidget>(self.data()), opened, report));
    });
}

} // namespace zorv
