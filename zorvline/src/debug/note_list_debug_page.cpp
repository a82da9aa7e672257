/*
 * Fills a temporary space with 60 generated notes, shows the sidebar list over it and opens one
 * popup on a chosen card for the capture. A route builder makes the page, and its constructor
 * starts build(), a coroutine that writes the pictures and notes, creates the controller and the
 * view, waits for cards and thumbnails, opens the scene and logs what is on screen. The Fixture
 * holds what has to live as long as the page, above all the folder behind the space. The page can
 * be destroyed during a wait, so build() tests a guarded pointer before it touches the page again.
 */
#include "debug/note_list_debug_page.h"
#include "moc_note_list_debug_page.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "kit/theme/theme_service.h"
#include "features/note/desktop/card/note_card.h"
#include "features/note/desktop/card/note_card_controller.h"
#include "features/note/desktop/card/note_card_menu.h"
#include "parts/tags/tag_popup_widget.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "parts/editor/widget/image_card.h"
#include "zorv_ui/custom_menu_anchor.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>

namespace zorv {

namespace {

QByteArray noteListDebugPicture(QColor from, QColor to, const QString &label) {
    // A new QImage has undefined pixels; the opaque gradient below covers the whole rectangle, so
    // none of them reach the PNG.
    QImage image(320, 200, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 200);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    QFont f;
    f.setPixelSize(48);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, label);
    // Painting has to end before the image is saved, and the painter would otherwise stay active
    // until the function returns.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Polls the condition every 20 ms; false when it still fails after 30 s.
QCoro::Task<bool> noteListDebugWaitFor(std::function<bool()> done) {
    // The condition is tested before the clock, so one that already holds returns without
    // suspending, and one that turns true during the last pause still counts as met.
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 30000)
            co_return false;
        // Suspending hands control back to the event loop, which the loading being waited for
        // needs in order to advance.
        co_await screenshotWait(std::chrono::milliseconds(20));
    }
    co_return true;
}

} // namespace

// The temporary folder is removed with this struct, which is a member of the page and so outlives
// the destructor's body, where the view and controller are deleted. Both pointers are guarded:
// they read null if build() never got that far or if the object has already gone.
struct NoteListDebugPage::Fixture {
    QTemporaryDir folder;
    QString spaceId;
    QPointer<NoteSidebarController> controller;
    QPointer<NoteSidebarView> view;
};

void NoteListDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(sceneRoute);
    RouteTable::addExtraRoute(brightnessRoute);
    // No brightness is passed here, so the page gets the empty default and leaves the theme
    // setting alone.
    Routes::setBuilder(sceneRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteListDebugPage(state.pathParameters.value(QStringLiteral("scene")));
    });
    Routes::setBuilder(brightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteListDebugPage(state.pathParameters.value(QStringLiteral("scene")),
                                     state.pathParameters.value(QStringLiteral("brightness")));
    });
}

NoteListDebugPage::NoteListDebugPage(const QString &scene, const QString &brightness, QWidget *parent)
    : QWidget(parent), _fixture(std::make_unique<Fixture>()), _scene(scene) {
    setObjectName(QStringLiteral("NoteListDebugPage"));
    if (brightness == u"dark" || brightness == u"light") {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(brightness);
    }
    // The layout must exist before build() starts, because build() adds the view and the stage
    // through layout().
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A QCoro task starts at once, so build() runs inside this constructor up to its first real
    // suspension.
    fireAndForget(build());
}

NoteListDebugPage::~NoteListDebugPage() {
    // The page's dialog goes with it.
    if (QWidget *top = window())
        for (QWidget *w : top->findChildren<QWidget *>(QStringLiteral("NoteInfoDialog")))
            closeDesktopDialog(w);
    // The view is a child of the page and would otherwise be deleted by the QWidget destructor,
    // after the controller it was built on. Deleting it here keeps the order view, controller,
    // folder. Deleting a null pointer does nothing, so a half-built page is fine.
    delete _fixture->view;
    delete _fixture->controller;
    _brightness.reset();
}

QCoro::Task<> NoteListDebugPage::build() {
    // The capture waits until the scene is open (or this ends some other way).
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    QPointer<NoteListDebugPage> self(this);
    // This reference points into the page and may be used only while self is set.
    Fixture &f = *_fixture;
    SpaceConfig config;
    // A fresh id per page keeps two visits from sharing one space.
    config.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    config.name = QStringLiteral("笔记列表示例空间");
    config.storagePath = f.folder.path();
    SpaceConfigService::instance().addTransientConfig(config);
    f.spaceId = *config.uuid;
    // A copy in the coroutine's own frame, which stays valid across the waits even if the page and
    // its fixture go.
    const QString spaceId = f.spaceId;

    ZorvWebAssetsFileManager assets(spaceId);
    const QByteArray sunriseBytes = noteListDebugPicture(QColor(255, 153, 51), QColor(204, 51, 102), QStringLiteral("日出"));
    const QByteArray lakeBytes = noteListDebugPicture(QColor(51, 153, 204), QColor(0, 51, 102), QStringLiteral("湖面"));
    // Either result may be empty; the notes are then made without pictures, see the test on
    // sunrise and lake below.
    const std::optional<editor::ZorvAssetsFile> sunrise = co_await assets.createFile(QStringLiteral("日出.png"), sunriseBytes);
    const std::optional<editor::ZorvAssetsFile> lake = co_await assets.createFile(QStringLiteral("湖面.png"), lakeBytes);
    if (!self)
        co_return;

    static const QStringList subjects{
        QStringLiteral("关于本地优先知识管理的长期思考与实践记录"), QStringLiteral("周末读书会：城市与记忆的十二个片段"),
        QStringLiteral("产品评审会议纪要（第三季度路线图与风险清单）"), QStringLiteral("旅行计划：从杭州出发沿海岸线一路向南"),
        QStringLiteral("学习笔记：分布式同步中的冲突合并策略"), QStringLiteral("灵感速记")};
    // Five tag sets against six subjects repeat as a pair only after 30 notes. The empty entry
    // gives every fifth note no tags at all.
    static const QStringList tagSets{QStringLiteral("工作,会议"), QString(), QStringLiteral("阅读"),
                                     QStringLiteral("#灵感,旅行,摄影"), QStringLiteral("学习,同步")};
    NoteServiceImpl &notes = NoteServiceImpl::getInstance(spaceId);
    const Moment base = Moment::local(2024, 6, 1, 8);
    for (int i = 0; i < 60; ++i) {
        ZorvNote n;
        n.title = QStringLiteral("第%1篇 · ").arg(i + 1) + subjects[i % subjects.size()];
        // One hour apart from a fixed start, so the order and the dates are the same in each run:
        // the first note is at 08:00 on 1 June, the last (i = 59) at 19:00 on 3 June.
        n.createTime = base.addSeconds(3600 * i);
        const QString tags = tagSets[i % tagSets.size()];
        if (!tags.isEmpty())
            n.tags = tags;
        // The mind map test comes first and wins where both match: i = 57 satisfies 57 % 7 == 1
        // and 57 % 11 == 2 and becomes a mind map. That makes 9 mind maps, 5 drawboards and 46
        // rich text notes.
        if (i % 7 == 1) {
            n.noteType = QStringLiteral("mindmap");
            n.previewContent = QStringLiteral("中心主题\n分支一：目标\n分支二：资源\n分支三：时间表");
        } else if (i % 11 == 2) {
            n.noteType = QStringLiteral("drawboard");
            n.previewContent = QStringLiteral("白板：系统架构草图与数据流");
        } else {
            n.noteType = QStringLiteral("richtext");
            n.textContent = QStringLiteral("今天整理了这一部分的要点。首先，本地优先意味着数据首先保存在自己的设备上，"
                                           "同步只是锦上添花；其次，离线时也要能完整地编辑与搜索。");
            n.previewContent = n.textContent;
            // Twelve rich text notes get both pictures. Indexes such as 15 (mind map) and 35
            // (drawboard) match i % 4 == 3 too but never reach this branch.
            if (i % 4 == 3 && sunrise && lake) {
                const QString content = QStringLiteral(R"([{"type":"image","assetId":"%1"},{"type":"image","assetId":"%2"}])")
                                            .arg(sunrise->uuid, lake->uuid);
                n.noteContent = content;
                n.images = QStringLiteral(R"(["%1","%2"])").arg(sunrise->uuid, lake->uuid);
            }
        }
        // Awaited one by one, so the notes are created in index order.
        co_await notes.createNote(n);
        if (!self)
            co_return;
    }

    // Created only after the last note is written, so the list starts out on the full set.
    f.controller = new NoteSidebarController(nullptr, spaceId);
    f.view = new NoteSidebarView(f.controller, this);
    f.view->setFixedWidth(int(NoteSidebarView::width));
    auto *stage = new QWidget(this);
    stage->setObjectName(QStringLiteral("NoteListDebugStage"));
    layout()->addWidget(f.view);
    layout()->addWidget(stage);
    // However busy the machine, the list and the pictures come before the scene opens.
    const bool filled = co_await noteListDebugWaitFor([&] { return !self || !f.view || !f.view->cards().isEmpty(); });
    if (!filled)
        LogUtil::print(QStringLiteral("[NoteListDebugPage] the list was not filled in time"));
    co_await screenshotWait(std::chrono::milliseconds(150));
    if (!self || !f.view)
        co_return;
    // These are plain pointers, used without a wait in between; before the next wait the chosen
    // card goes into a QPointer.
    const QList<NoteCard *> cards = f.view->cards();
    LogUtil::print(QStringLiteral("[NoteListDebugPage] %1 cards").arg(cards.size()));
    // How large the first card's title is, for the captures' checks of the text size.
    if (!cards.isEmpty())
        for (DesktopText *text : cards.first()->findChildren<DesktopText *>())
            if (!text->text().isEmpty() && text->text() == cards.first()->titleText()) {
                LogUtil::print(QStringLiteral("[NoteListDebugPage] card title font %1 height %2")
                                   .arg(text->textFont().pixelSize())
                                   .arg(text->sizeHint().height()));
                break;
            }
    // The first card with pictures and tags: the busiest face.
    NoteCard *card = nullptr;
    // Pictures do not imply tags: i = 11 has the pictures but the empty tag set, so both are
    // tested. Without a match the first card serves, and without any card the scene ends here.
    for (NoteCard *c : cards)
        if (!c->chipTexts().isEmpty() && c->imageRow()) {
            card = c;
            break;
        }
    if (!card && !cards.isEmpty())
        card = cards.first();
    if (!card)
        co_return;
    QPointer<NoteCard> shownCard(card);
    // Ends at once for a card without pictures or one that has been deleted. A timeout is not
    // treated as an error: the states logged below then show what was still loading.
    co_await noteListDebugWaitFor([&] {
        if (!shownCard)
            return true;
        for (ImageCard *image : shownCard->findChildren<ImageCard *>())
            if (image->shown() == ImageCardContent::loading)
                return false;
        return true;
    });
    if (!self || !shownCard)
        co_return;
    {
        QStringList states;
        for (ImageCard *image : card->findChildren<ImageCard *>())
            states << QString::number(int(image->shown()));
        LogUtil::print(QStringLiteral("[NoteListDebugPage] thumbnails ") + states.join(u','));
    }
    // Any other scene name, "list" included, opens nothing and goes straight to the final log
    // line.
    if (_scene == u"tags") {
        card->openTagPopup();
    } else if (_scene == u"menu") {
        card->toggleMenuFromButton();
        // The submenu anchors are looked up in the window, not under the card, and the wait lasts
        // until at least one exists.
        co_await noteListDebugWaitFor([&] {
            return !self || !self->window()->findChildren<ui::CustomMenuAnchor *>(QStringLiteral("NoteCardSubmenu")).isEmpty();
        });
        co_await screenshotWait(std::chrono::milliseconds(300));
        if (!self)
            co_return;
        for (auto *anchor : window()->findChildren<ui::CustomMenuAnchor *>(QStringLiteral("NoteCardSubmenu")))
            if (anchor->property("menuLabel").toString() == QStringLiteral("导出") && anchor->settings().controller)
                anchor->settings().controller->open();
    } else if (_scene == u"info") {
        // Started without being awaited, so this coroutine can go on to watch for the dialog and
        // log it.
        fireAndForget(showNoteInfoDialog(card, card->cardController()));
        co_await noteListDebugWaitFor([&] {
            if (!self)
                return true;
            for (QWidget *w : self->window()->findChildren<QWidget *>(QStringLiteral("NoteInfoDialog")))
                if (w->isVisible())
                    return true;
            return false;
        });
    }
    co_await screenshotWait(std::chrono::milliseconds(300));
    if (!self)
        co_return;
    // What the capture shows, for the tests that read the console.
    QWidget *top = window();
    // Only visible popups count, so a hidden one left in the window adds no rows.
    int popupRows = 0;
    for (TagPopupWidget *popup : top->findChildren<TagPopupWidget *>())
        if (popup->isVisible())
            popupRows += int(popup->tagRows().size());
    // An open menu without a menuLabel is logged as "card"; the others appear under their label.
    QStringList openMenus;
    for (auto *anchor : top->findChildren<ui::CustomMenuAnchor *>())
        if (anchor->isOpen())
            openMenus << (anchor->property("menuLabel").toString().isEmpty() ? QStringLiteral("card")
                                                                              : anchor->property("menuLabel").toString());
    bool info = false;
    for (QWidget *w : top->findChildren<QWidget *>(QStringLiteral("NoteInfoDialog")))
        info = info || w->isVisible();
    // With nothing open, the "list" scene logs "scene list: tag rows 0, menus [], info none".
    LogUtil::print(QStringLiteral("[NoteListDebugPage] scene %1: tag rows %2, menus [%3], info %4")
                       .arg(_scene)
                       .arg(popupRows)
                       .arg(openMenus.join(u','))
                       .arg(info ? QStringLiteral("shown") : QStringLiteral("none")));
}

} // namespace zorv
