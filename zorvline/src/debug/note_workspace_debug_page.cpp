/*
 * Builds a note workspace page whose content is prepared by a coroutine while the widget already
 * exists. The route builder makes the page, whose constructor sets the brightness and starts
 * build(), which awaits seedCurrentSpace() for the note ids. Those ids go into the tab keys of the
 * config; then the tab service is initialised and the detail page joins the layout. The steps
 * share their state through the config service, under keys that carry the space id. The widget can
 * be deleted while build() is suspended, so build() holds it in a QPointer.
 */
#include "debug/note_workspace_debug_page.h"
#include "moc_note_workspace_debug_page.cpp"

#include "core/config/config_service.h"
#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/files/service/file/web_assets_file_manager.h"
#include "features/note/service/note_service.h"
#include "features/note/service/note_tab_service.h"
#include "core/space/space_util.h"
#include "kit/theme/theme_service.h"
#include "features/note/desktop/detail/note_detail_controller.h"
#include "features/note/desktop/detail/note_detail_page.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "core/screenshot/auto_screenshot.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"
#include "zorvline_shared/log_util.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>

namespace zorv {

namespace {

const QString kSeededKey = QStringLiteral("debug.noteWorkspace.noteIds");

// The image starts with undefined pixels, so the gradient has to cover the whole rect before the
// label is drawn. The label size follows the height: 270 / 5 gives 54 pixels, 320 / 5 gives 64.
QByteArray workspaceFixturePng(int w, int h, const QColor &from, const QColor &to, const QString &label) {
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    QFont f = p.font();
    f.setPixelSize(h / 5);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, label);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Json workspaceParagraph(const QString &id, const QString &text) {
    return Json{{"id", id}, {"type", "paragraph"}, {"content", Json::array({Json{{"type", "text"}, {"text", text}}})}};
}

} // namespace

void NoteWorkspaceDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(route);
    Routes::setBuilder(route, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteWorkspaceDebugPage(state.pathParameters.value(QStringLiteral("variant")));
    });
}

// A stored list is reused when its first id still resolves to a note; the ids behind it are not
// looked up. When that note is gone, or nothing is stored, a new set is created and the key is
// overwritten.
QCoro::Task<QStringList> NoteWorkspaceDebugPage::seedCurrentSpace() {
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    NoteServiceImpl &notes = NoteService::get(spaceId);
    const QString stored = configService().readConfig<QString>(kSeededKey + u'.' + spaceId, QString()).value_or(QString());
    if (!stored.isEmpty()) {
        QStringList ids = stored.split(u',');
        const std::optional<ZorvNote> first = co_await notes.queryNoteByUuid(ids.value(0));
        if (first)
            co_return ids;
    }
    ZorvWebAssetsFileManager assets(spaceId);
    const std::optional<editor::ZorvAssetsFile> sunrise = co_await assets.createFile(
        QStringLiteral("日出.png"), workspaceFixturePng(480, 270, QColor(255, 153, 51), QColor(204, 51, 102), QStringLiteral("日出")));
    const std::optional<editor::ZorvAssetsFile> lake = co_await assets.createFile(
        QStringLiteral("湖面.png"), workspaceFixturePng(320, 320, QColor(51, 153, 204), QColor(0, 51, 102), QStringLiteral("湖面")));
    const QStringList subjects = {
        QStringLiteral("第三季度产品规划评审会议纪要与后续行动项整理"),
        QStringLiteral("读书笔记：《置身事内》中国政府与经济发展的关系"),
        QStringLiteral("周末去杭州西湖骑行的路线、装备和住宿安排"),
        QStringLiteral("Weekly sync – design system tokens and dark mode"),
        QStringLiteral("关于本地优先软件与多设备同步冲突处理的一些想法"),
        QStringLiteral("家庭年度预算表以及每月固定支出的复盘"),
        QStringLiteral("Rust 与 C++ 在桌面应用中的取舍：性能、生态与团队"),
    };
    // Seven entries, as many as there are subjects. Both lists are indexed by i modulo their size,
    // so a subject always meets the same tags: i = 9 gives 9 % 7 = 2, the 西湖 trip with 旅行,生活. If
    // one list grows alone, the pairs drift apart.
    const QStringList tagSets = {QStringLiteral("工作,会议"), QStringLiteral("读书"), QStringLiteral("旅行,生活"),
                                 QStringLiteral("work"), QStringLiteral("想法,技术"), QString(), QStringLiteral("技术")};
    QStringList ids;
    for (int i = 0; i < kFixtureNotes; ++i) {
        ZorvNote note;
        const QString subject = subjects[i % subjects.size()];
        // Untitled notes come at i = 5, 18, 31, 44 and 57. The arg() calls are chained, so a
        // subject must not contain a marker such as %1, which the second call would replace
        // instead of its own.
        note.title = i % 13 == 5 ? QString() : QStringLiteral("%1（%2）").arg(subject).arg(i + 1);
        const QString tags = tagSets[i % tagSets.size()];
        if (!tags.isEmpty())
            note.tags = tags;
        const QString text = QStringLiteral("%1。今天整理了要点：先确认目标和范围，再安排时间；周三之前把初稿发给大家，"
                                            "周五一起过一遍。记得带上上次的数据和截图。#%2")
                                 .arg(subject)
                                 .arg(tags.isEmpty() ? QStringLiteral("随笔") : tags.section(u',', 0, 0));
        if (i % 9 == 4) {
            note.noteType = QStringLiteral("mindmap");
            Json root{{"uuid", "root"}, {"content", subject.toStdString()}};
            Json children = Json::array();
            for (int k = 0; k < 3; ++k)
                children.push_back(Json{{"uuid", QStringLiteral("n%1").arg(k).toStdString()}, {"content", QStringLiteral("分支 %1").arg(k + 1).toStdString()}});
            root["children"] = children;
            note.noteContent = QString::fromStdString(Json{{"primaryRootId", "root"}, {"nodes", Json::array({root})}}.dump());
            note.previewContent = subject;
            note.textContent = subject;
        } else {
            note.noteType = QStringLiteral("richtext");
            Json blocks = Json::array();
            // The prefixes p, img, lake and q keep the block ids distinct within a note. The two
            // picture tests are independent: i = 9 gets both, since 9 % 4 is 1 and 9 % 6 is 3,
            // while i = 1 gets just the sunrise.
            blocks.push_back(workspaceParagraph(QStringLiteral("p%1").arg(i), text));
            if (i % 4 == 1 && sunrise)
                blocks.push_back(Json{{"id", QStringLiteral("img%1").arg(i).toStdString()}, {"type", "image"}, {"assetId", sunrise->uuid},
                                      {"width", 480}, {"height", 270}});
            if (i % 6 == 3 && lake)
                blocks.push_back(Json{{"id", QStringLiteral("lake%1").arg(i).toStdString()}, {"type", "image"}, {"assetId", lake->uuid},
                                      {"width", 320}, {"height", 320}});
            blocks.push_back(workspaceParagraph(QStringLiteral("q%1").arg(i), QStringLiteral("第二段：Latin text mixed with 中文 for the preview.")));
            note.noteContent = QString::fromStdString(Json{{"version", 1}, {"blocks", blocks}}.dump());
            note.textContent = text + QStringLiteral("\n第二段：Latin text mixed with 中文 for the preview.");
            note.previewContent = text;
        }
        // Notes are created one at a time and each new id goes to the front, which leaves the last
        // note first. A failed creation is skipped, so the list can be shorter than kFixtureNotes.
        const std::optional<ZorvNote> created = co_await notes.createNote(note);
        if (created)
            ids.prepend(created->uuid);
    }
    configService().writeConfig(kSeededKey + u'.' + spaceId, ids.join(u','));
    co_return ids;
}

// The brightness is set before build() starts, so the widgets it creates are made under it.
// build() takes variant by value because the coroutine can go on after this reference has ended.
NoteWorkspaceDebugPage::NoteWorkspaceDebugPage(const QString &variant, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NoteWorkspaceDebugPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    if (variant.endsWith(QStringLiteral("-dark"))) {
        // Shown, not stored: the setting comes back when the page goes.
        _brightness = std::make_unique<DebugBrightness>(QStringLiteral("dark"));
    }
    fireAndForget(build(variant));
}

NoteWorkspaceDebugPage::~NoteWorkspaceDebugPage() {
    _brightness.reset();
}

QCoro::Task<> NoteWorkspaceDebugPage::build(QString variant) {
    // The capture waits until the workspace is up with its list filled in.
    const std::shared_ptr<void> hold = AutoScreenshotRunner::holdCapture();
    QPointer<NoteWorkspaceDebugPage> self(this);
    const QStringList ids = co_await seedCurrentSpace();
    if (!self || ids.size() < 4)
        co_return;
    // Nothing suspends between here and the wait loop, so the check of self above stays valid for
    // the uses in between.
    const QString spaceId = SpaceUtil::getCurrentSpaceId();
    NoteTabServiceImpl &tabs = NoteTabServiceImpl::getInstance(spaceId);
    QString noteId;
    if (variant.startsWith(QStringLiteral("detail"))) {
        // Five tabs, the third one for a note that no longer exists.
        const QString missing = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Json list = Json::array();
        const QStringList tabIds = {ids[0], ids[4], missing, ids[2], ids[1]};
        const QStringList titles = {QString(), QString(), QStringLiteral("已删除的旅行计划"), QString(), QString()};
        for (int i = 0; i < tabIds.size(); ++i)
            list.push_back(NoteTab{tabIds[i], titles[i].isEmpty() ? QStringLiteral("…") : titles[i], i, false}.toJson());
        // Both branches write both tab keys, which replaces whatever an earlier variant left
        // there, and they do so before tabs.init() is called.
        configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QString::fromStdString(list.dump()));
        configService().writeConfig<QString>(NoteTabServiceImpl::activeTabKey(spaceId), ids[2]);
        // With a full set, ids[0] is the note made at i = 59, so ids[2] is i = 57: rich text (57 %
        // 9 is 3), untitled (57 % 13 is 5) and, if the assets were created, with both pictures (57
        // % 4 is 1, 57 % 6 is 3).
        noteId = ids[2];
    } else {
        configService().writeConfig(NoteTabServiceImpl::tabListKey(spaceId), QStringLiteral("[]"));
        configService().writeConfig<QString>(NoteTabServiceImpl::activeTabKey(spaceId), std::nullopt);
    }
    tabs.init();
    auto *controller = new NoteDetailController(noteId);
    auto *page = new NoteDetailPage(controller, self);
    // The page needs the controller in its constructor, so the controller is made first without a
    // parent and handed over here; it is then deleted with the page.
    controller->setParent(page);
    self->layout()->addWidget(page);
    // A search typed into the list.
    const bool detail = variant.startsWith(QStringLiteral("detail"));
    QPointer<NoteSidebarController> list = qobject_cast<NoteSidebarController *>(NoteLeftPanelState::of(spaceId).sidebarController());
    if (detail && list)
        list->searchController()->setText(QStringLiteral("西湖"));
    // However busy the machine: the list (searched) and the note's editor before the capture.
    QPointer<NoteDetailPage> shown(page);
    QElapsedTimer waited;
    waited.start();
    // A deleted page counts as ready so that the loop ends. The list variant waits for a filled
    // list; the detail variant also waits until the search keyword has reached the sidebar service
    // and the editor stage is up.
    auto ready = [&] {
        if (!shown)
            return true;
        if (list && (list->noteList().isEmpty() || (detail && list->sidebarService().searchKeyword != QStringLiteral("西湖"))))
            return false;
        return !detail || shown->stageState() == QStringLiteral("editor");
    };
    // Gives up after 30 seconds; the code below then runs just as if everything were ready.
    while (!ready() && waited.elapsed() < 30000)
        co_await screenshotWait(std::chrono::milliseconds(20));
    if (!self)
        co_return;
    LogUtil::print(QStringLiteral("[NoteWorkspaceDebugPage] %1 notes, variant %2").arg(ids.size()).arg(variant));
}

} // namespace zorv
