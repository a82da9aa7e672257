/*
 * Shows either the share dialog or the shared note page, with a NoteShareOperations whose
 * functions return fixed answers in place of the server. The constructor first strips a brightness
 * suffix from the variant, then picks the answers by what is left, and then builds one of the two
 * views. Both ways end in a wait that holds the capture until the loaded state is on screen.
 * Brightness is shared by all open pages through two file-level variables, which the constructor
 * and destructor must change in pairs.
 */
#include "debug/note_share_debug_pages.h"
#include "moc_note_share_debug_pages.cpp"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "kit/theme/theme_service.h"
#include "features/note/ui/detail/dialog/share/note_share_operations.h"
#include "features/note/desktop/detail/dialog/share/share_note_dialog.h"
#include "features/note/ui/detail/dialog/share/share_note_dialog_controller.h"
#include "features/note/desktop/share/note_share_controller.h"
#include "features/note/desktop/share/note_share_view.h"
#include "kit/container/background_container.h"
#include "core/screenshot/screenshot_wait.h"
#include "kit/desktop/desktop_dialog.h"
#include "zorv_richtext/codec/markdown_codec.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/json.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace zorv {

namespace {

// Counts the live pages that override the brightness. The old value is saved when the count leaves
// 0 and restored when it returns to 0. If page A opens and B is made before A goes, the count runs
// 1, 2, 1, 0, and B does not save A's brightness as the user's.
int shareDebugBrightnessPages = 0;
QString shareDebugSavedBrightness;

// Shared by the fixture notes and the stored share, so that the share refers to the note it is
// shown with.
const QString kShareDebugNoteId = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// Draws the picture in memory and returns it as a data URI, so the rich note has a picture that
// needs neither a file nor the network.
QString shareDebugPictureUri() {
    QImage image(360, 200, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 360, 200);
    g.setColorAt(0, QColor(255, 153, 51));
    g.setColorAt(1, QColor(204, 51, 102));
    // A new QImage has undefined pixels; this opaque fill covers all of them before the text is
    // drawn.
    p.fillRect(image.rect(), g);
    QFont f = p.font();
    f.setPixelSize(36);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("西湖日出"));
    // Painting has to be finished before the image is saved, as the painter is still active on it
    // until then.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

ZorvNote shareDebugRichNote() {
    // Holds two pictures on purpose different in kind: a path on the local disk, which must not be
    // loaded on a shared page, and the embedded one put in for %1.
    const QString markdown = QStringLiteral(
        "# 周末杭州西湖骑行计划\n\n"
        "这是一份分享给朋友们的路线说明，包含集合时间、装备清单和注意事项。Latin text mixed with 中文。\n\n"
        "## 路线\n\n"
        "- 断桥集合，沿白堤到孤山\n"
        "- 苏堤全程约 3 公里，慢骑 40 分钟\n"
        "- 终点：杨公堤附近的咖啡馆 ☕\n\n"
        "> 早上七点前出发，避开游客高峰。\n\n"
        "![本地图片](/home/someone/Pictures/secret.png)\n\n"
        "![西湖日出](%1)\n\n"
        "最后，记得带上雨衣和备用内胎。🚲\n")
                                 .arg(shareDebugPictureUri());
    ZorvNote note;
    note.uuid = kShareDebugNoteId;
    note.title = QStringLiteral("周末杭州西湖骑行计划");
    note.noteType = QStringLiteral("richtext");
    note.noteContent = richtext::RichTextJsonCodec::encode(*richtext::MarkdownCodec::decode(markdown));
    note.textContent = markdown;
    // Fixed times keep captures the same from run to run. The update is exactly seven days after
    // the creation (604800000 ms).
    note.createTime = Moment::fromMillisecondsSinceEpoch(1709600820000);
    note.updateTime = Moment::fromMillisecondsSinceEpoch(1710205620000);
    return note;
}

// Writes the tree as a flat node list linked by parentId, with primaryRootId naming the node to
// start from.
ZorvNote shareDebugMindNote() {
    Json root{{"uuid", "root"}, {"content", "产品发布计划"}};
    Json nodes = Json::array({root});
    const std::vector<std::pair<std::string, std::vector<std::string>>> branches = {
        {"目标", {"季度 OKR", "用户增长 20%"}},
        {"任务", {"设计评审", "开发与测试", "发布说明"}},
        {"风险", {"人手不足", "第三方接口变更"}},
    };
    int n = 0;
    for (const auto &[title, children] : branches) {
        // Ids are built from positions: the second branch is "b1" and its third child "b1-2". They
        // stay unique without a table, and the children can name their parent before moving on.
        const std::string id = "b" + std::to_string(n++);
        nodes.push_back(Json{{"uuid", id}, {"content", title}, {"parentId", "root"}});
        int k = 0;
        for (const std::string &child : children)
            nodes.push_back(Json{{"uuid", id + "-" + std::to_string(k++)}, {"content", child}, {"parentId", id}});
    }
    ZorvNote note;
    note.uuid = kShareDebugNoteId;
    note.title = QStringLiteral("产品发布计划");
    note.noteType = QStringLiteral("mindmap");
    note.noteContent = QString::fromStdString(Json{{"primaryRootId", "root"}, {"nodes", nodes}}.dump());
    return note;
}

// Canned answers: the share of the variant, the note of the variant.
NoteShareOperations shareDebugOperations(const QString &variant) {
    NoteShareOperations ops;
    // Stays empty for "fresh" and for the variants of the shared page, which is the answer for a
    // note that was never shared.
    std::optional<ZorvNoteShare> share;
    if (variant == u"public" || variant == u"saved") {
        ZorvNoteShare s;
        s.id = 42;
        s.uuid = QStringLiteral("7d444840-9dc0-11d1-b245-5ffdce74fad2");
        s.noteId = kShareDebugNoteId;
        s.isPublic = variant == u"public";
        // The ampersand and the hash have a meaning in a URL, so a link that carries this password
        // is right only if they are escaped. The public share has the password too and differs
        // only in isPublic.
        s.password = QStringLiteral("a&b#c");
        share = s;
    }
    std::optional<ZorvNote> note;
    if (variant == u"rich")
        note = shareDebugRichNote();
    else if (variant == u"mind")
        note = shareDebugMindNote();
    else if (variant == u"unavailable") {
        // A note type the shared page does not show. The type alone leads there, so the board
        // needs no content.
        ZorvNote board;
        board.title = QStringLiteral("白板：季度规划");
        board.noteType = QStringLiteral("drawboard");
        note = board;
    }
    // Just the "password" variant reports a protected share; the others go straight to the note.
    const bool open = variant != u"password";
    ops.getSharePublicUrl = []() -> QCoro::Task<QString> { co_return QStringLiteral("https://zorvline.com/share/"); };
    // The share is captured by value, since the locals here are gone when the view asks. Each
    // query gives the same answer.
    ops.queryShare = [share](QString) -> QCoro::Task<std::optional<ZorvNoteShare>> {
        std::optional<ZorvNoteShare> copy = share;
        co_return copy;
    };
    // Returns the given share with an id, as a server would after storing it. Nothing is kept: a
    // later queryShare still gives the variant's own answer.
    ops.createShare = [](ZorvNoteShare s) -> QCoro::Task<std::optional<ZorvNoteShare>> {
        s.id = 43;
        co_return std::optional<ZorvNoteShare>(s);
    };
    ops.updateShare = [](ZorvNoteShare) -> QCoro::Task<ZorvResponse> {
        ZorvResponse r;
        r.code = 200;
        co_return r;
    };
    ops.deleteShare = [](QStringList) -> QCoro::Task<ZorvResponse> {
        ZorvResponse r;
        r.code = 200;
        co_return r;
    };
    ops.isPublic = [open](QString) -> QCoro::Task<bool> { co_return open; };
    // Refuses any password, including the one the "password" variant passes to its controller, so
    // that variant ends on the password face.
    ops.checkPassword = [](QString, QString) -> QCoro::Task<bool> { co_return false; };
    ops.queryShareNote = [note](QString, QString) -> QCoro::Task<std::optional<ZorvNote>> {
        std::optional<ZorvNote> copy = note;
        co_return copy;
    };
    return ops;
}

} // namespace

void NoteShareDebugPage::registerRoutes() {
    RouteTable::addExtraRoute(dialogRoute);
    RouteTable::addExtraRoute(pageRoute);
    Routes::setBuilder(dialogRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteShareDebugPage(true, state.pathParameters.value(QStringLiteral("variant")));
    });
    Routes::setBuilder(pageRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteShareDebugPage(false, state.pathParameters.value(QStringLiteral("variant")));
    });
}

NoteShareDebugPage::NoteShareDebugPage(bool dialog, QString variant, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NoteShareDebugPage"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    for (const QString &brightness : {QStringLiteral("dark"), QStringLiteral("light")}) {
        if (!variant.endsWith(u'-' + brightness))
            continue;
        // Removes the dash as well: "public-dark" loses five characters and becomes "public", the
        // form shareDebugOperations compares with.
        variant.chop(brightness.size() + 1);
        // Shown, not stored: the setting comes back when the last of these pages goes (the
        // next page is made before the one it replaces goes).
        ThemeServiceImpl &theme = themeService();
        if (shareDebugBrightnessPages++ == 0)
            shareDebugSavedBrightness = theme.brightness.value_or(QString());
        // Holds the brightness this page asked for, not the one to restore, which is in
        // shareDebugSavedBrightness. The destructor uses it only as a sign that this page was
        // counted.
        _savedBrightness = brightness;
        theme.brightness = brightness;
        // The field is set directly, so the widgets that follow the theme have to be told by hand.
        theme.notifyListeners();
    }
    const NoteShareOperations ops = shareDebugOperations(variant);
    if (dialog) {
        BackgroundContainer::Settings bs;
        bs.child = new QWidget;
        box->addWidget(new BackgroundContainer(bs));
        // The dialog uses the rich note for every variant; what differs is the stored share, and
        // for "fresh" a title long enough to test how it is cut or wrapped.
        ZorvNote note = shareDebugRichNote();
        if (variant == u"fresh")
            note.title = QStringLiteral("读书笔记：《置身事内》中国政府与经济发展的关系，以及地方财政与土地金融的长期影响");
        // A constructor cannot await, so the rest runs as a task of its own.
        fireAndForget(openDialog(note, ops));
        return;
    }
    auto *controller = new NoteShareController(QStringLiteral("7d444840-9dc0-11d1-b245-5ffdce74fad2"),
                                               variant == u"password" ? std::optional<QString>(QStringLiteral("a&b#c"))
                                                                      : std::nullopt,
                                               ops);
    auto *view = new NoteShareView(controller);
    // Ties the controller's life to the view, so both go when the page is deleted.
    controller->setParent(view);
    box->addWidget(view);
    // The capture waits for the page's last face (not the spinners of its loads).
    const QPointer<NoteShareView> shown(view);
    // A view that is already gone counts as settled, which ends the wait instead of reading a
    // deleted widget.
    const std::function<bool()> settled = [shown] {
        return !shown || (shown->face() != u"loading" && shown->face() != u"progress");
    };
    fireAndForget(screenshotWaitUntil(this, settled));
}

// Note and operations are taken by value because the constructor's locals are gone by the time the
// first wait ends.
QCoro::Task<> NoteShareDebugPage::openDialog(ZorvNote note, NoteShareOperations operations) {
    // The dialog goes on the window's popup layer once the page is on the window, and the
    // capture waits for the share's record to be in it.
    QPointer<NoteShareDebugPage> self(this);
    const std::function<bool()> onWindow = [this] { return isVisible() && window()->isVisible(); };
    // Gives up after ten seconds. The page may be deleted during the wait, so self is tested
    // before any member is used.
    const bool shown = co_await screenshotWaitUntil(this, onWindow, std::chrono::seconds(10));
    if (!self || !shown)
        co_return;
    showShareNoteDialog(this, note, operations);
    // The search starts at the window because the dialog is not a child of this page. A dialog
    // whose share is still loading does not end the wait.
    const std::function<bool()> loaded = [this] {
        for (ShareNoteDialog *dialog : window()->findChildren<ShareNoteDialog *>())
            if (dialog->shareController() && dialog->shareController()->isShareLoaded())
                return true;
        return false;
    };
    co_await screenshotWaitUntil(this, loaded);
}

NoteShareDebugPage::~NoteShareDebugPage() {
    // The dialog lies on the window's popup layer: it goes with the page that opened it.
    for (QWidget *top : QApplication::topLevelWidgets())
        for (ShareNoteDialog *dialog : top->findChildren<ShareNoteDialog *>())
            closeDesktopDialog(dialog);
    // The count goes down only for pages that raised it, thanks to the order of the two tests. The
    // last one restores the setting, where an empty saved string means that none was set.
    if (_savedBrightness && --shareDebugBrightnessPages == 0) {
        ThemeServiceImpl &theme = themeService();
        theme.brightness = shareDebugSavedBrightness.isEmpty() ? std::nullopt : std::optional<QString>(shareDebugSavedBrightness);
        theme.notifyListeners();
    }
}

} // namespace zorv
