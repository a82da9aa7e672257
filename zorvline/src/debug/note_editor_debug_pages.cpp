/*
 * Shows a generated note in one of the real editor views inside a throw-away space, with the view
 * picked by the route. A page's constructor starts a build coroutine that waits for the theme,
 * stores the note through the note service, wraps the stored copy in a provider and a controller,
 * and puts the matching view into the page's layout. The page can be deleted during any of those
 * waits, so the coroutine holds it through a QPointer and tests that again before going on.
 * Brightness and toolbar mode are changed for the life of the page and put back when it is
 * destroyed.
 */
#include "debug/note_editor_debug_pages.h"

#include "core/route/route_table.h"
#include "core/route/routes.h"
#include "features/note/service/note_service.h"
#include "core/space/space_config_service.h"
#include "kit/theme/theme_service.h"
#include "core/screenshot/screenshot_wait.h"
#include "parts/editor/mindmap/zorv_mind_content_controller.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/provider/zorv_note_provider.h"
#include "parts/editor/richtext/zorv_mobile_rich_content_view.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "zorv_mindmap/data/mind_document.h"
#include "zorv_richtext/block_node.h"
#include "zorv_richtext/codec/rich_text_json_codec.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/integration/zorv_editor_configuration.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_ui/split_layout.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorvline_shared/log_util.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QUuid>
#include <QVBoxLayout>

namespace zorv {

namespace {

using namespace std::chrono_literals;

// A transient space in a temporary folder: nothing of the user's is touched.
struct NoteEditorDebugSpace {
    // Shared rather than held by value so that a second owner, the static list filled in the
    // constructor, can outlive the page; QTemporaryDir deletes its folder when the last owner
    // goes.
    std::shared_ptr<QTemporaryDir> folder = std::make_shared<QTemporaryDir>();
    QString spaceId;
    // Runs while the page's members are initialised, so spaceId is set and the space is registered
    // before the build asks the note service for that id.
    NoteEditorDebugSpace() {
        const QString root = folder->path() + QStringLiteral("/space");
        QDir().mkpath(root);
        SpaceConfig config;
        config.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        config.name = QStringLiteral("笔记示例空间");
        config.storagePath = root;
        SpaceConfigService::instance().addTransientConfig(config);
        spaceId = *config.uuid;
        // Saves started when a page closes may still write: the folders stay until exit.
        static std::vector<std::shared_ptr<QTemporaryDir>> kept;
        kept.push_back(folder);
    }
};

// Wraps the text in a single run without styles. Hashtags in the text stay ordinary characters
// here; no node of their own is made for them.
richtext::InlineList noteDebugRuns(const QString &text) { return richtext::InlineList({richtext::TextRun::create(text)}); }

// 300 blocks: chapters and sections with Chinese headings, body text with hashtags,
// to-do items and quotes.
QString noteDebugRichText() {
    // A full chapter is 29 blocks: one heading and four sections of seven (heading, paragraph,
    // three to-dos, quote, paragraph). Ten chapters give 290, the eleventh adds its heading and
    // two sections and reaches 305, and the resize at the end cuts that to 300.
    std::vector<richtext::BlockPtr> blocks;
    int id = 0;
    // Ids count up from b0 across the whole document, so no two blocks share one. The captured
    // counter also runs for blocks that are cut off later.
    const auto next = [&id] { return QStringLiteral("b%1").arg(id++); };
    const QStringList chapters = {QStringLiteral("项目背景"), QStringLiteral("目标与范围"), QStringLiteral("方案设计"),
                                  QStringLiteral("排期与里程碑"), QStringLiteral("风险与应对"), QStringLiteral("附录")};
    int chapter = 0;
    // The size is tested per chapter and per section but not inside a section, so the last section
    // may overshoot 300 by a few blocks. The six titles repeat through the modulo: chapter index 6
    // is headed "第7章 项目背景".
    while (blocks.size() < 300) {
        richtext::BlockAttributes h1;
        h1.level = 1;
        blocks.push_back(richtext::TextBlockNode::create(next(), richtext::BlockType::heading,
                                               noteDebugRuns(QStringLiteral("第%1章 %2").arg(chapter + 1).arg(chapters[chapter % chapters.size()])),
                                               h1));
        for (int section = 1; section <= 4 && blocks.size() < 300; ++section) {
            richtext::BlockAttributes h2;
            h2.level = 2;
            blocks.push_back(richtext::TextBlockNode::create(
                next(), richtext::BlockType::heading, noteDebugRuns(QStringLiteral("%1.%2 小节标题").arg(chapter + 1).arg(section)), h2));
            blocks.push_back(richtext::TextBlockNode::paragraph(
                next(), noteDebugRuns(QStringLiteral("这一段说明本节的要点：先整理现状，再对照目标列出差距，最后给出可执行的步骤。"
                                                     "#计划 与 #设计评审 标签会随正文一起保存。"))));
            for (int item = 0; item < 3; ++item) {
                richtext::BlockAttributes todo;
                todo.listType = QStringLiteral("task");
                // The first of the three items is ticked and the other two are open, so both
                // states appear in each section.
                todo.checked = item == 0;
                blocks.push_back(richtext::TextBlockNode::create(next(), richtext::BlockType::listItem,
                                                       noteDebugRuns(QStringLiteral("待办事项 %1：确认负责人与截止日期").arg(item + 1)),
                                                       todo));
            }
            blocks.push_back(richtext::TextBlockNode::create(next(), richtext::BlockType::quote,
                                                   noteDebugRuns(QStringLiteral("引用：好的计划是可以被检查的计划。"))));
            blocks.push_back(richtext::TextBlockNode::paragraph(next(), noteDebugRuns(QStringLiteral(
                                                                  "Mixed 中英文 text that wraps across the line when the column is narrow."))));
        }
        ++chapter;
    }
    // The loop ends with at least 300 blocks, so this can only shorten the vector. Growing it
    // would append null block pointers.
    blocks.resize(300);
    return richtext::RichTextJsonCodec::encode(*richtext::RichTextDocument::create(1, std::move(blocks)));
}

// Builds a tree of eleven nodes: a root, three branches, and seven leaves below them. The links
// are parent ids, so a parent has to be added before its children.
QString noteDebugMindMap() {
    mindmap::MindDocument document;
    // Appends a node and returns its uuid for use as a parent id. The uuid is not assigned here;
    // it is the one the MindNodeInfo already carries once constructed. A nullopt parent marks the
    // root.
    const auto add = [&](const QString &text, std::optional<QString> parent) {
        auto info = std::make_shared<mindmap::MindNodeInfo>();
        info->content = text;
        info->parentId = std::move(parent);
        document.nodes.push_back(info);
        return info->uuid;
    };
    const QString root = add(QStringLiteral("产品发布计划"), std::nullopt);
    document.primaryRootId = root;
    const QString goals = add(QStringLiteral("目标"), root);
    add(QStringLiteral("季度 OKR"), goals);
    add(QStringLiteral("用户增长 20%"), goals);
    const QString tasks = add(QStringLiteral("任务"), root);
    add(QStringLiteral("设计评审"), tasks);
    add(QStringLiteral("开发联调"), tasks);
    add(QStringLiteral("发布说明"), tasks);
    const QString risks = add(QStringLiteral("风险"), root);
    add(QStringLiteral("人手不足"), risks);
    add(QStringLiteral("第三方接口变更"), risks);
    return QString::fromStdString(document.toJsonText());
}

// Shows the page in a brightness without storing it; the setting comes back with the page.
class NoteEditorDebugBrightness {
public:
    // Any value other than "dark" or "light", the empty string included, leaves _saved unset,
    // which tells the destructor that there is nothing to undo.
    explicit NoteEditorDebugBrightness(const QString &brightness) {
        if (brightness != u"dark" && brightness != u"light")
            return;
        ThemeServiceImpl &theme = themeService();
        // An unset theme brightness is saved as an empty string, so an empty _saved means "was
        // unset" while a missing _saved means "was not touched". The destructor turns the empty
        // string back into nullopt.
        _saved = theme.brightness.value_or(QString());
        theme.brightness = brightness;
        theme.notifyListeners();
    }
    ~NoteEditorDebugBrightness() {
        if (!_saved)
            return;
        ThemeServiceImpl &theme = themeService();
        theme.brightness = _saved->isEmpty() ? std::nullopt : std::optional<QString>(*_saved);
        theme.notifyListeners();
    }

private:
    std::optional<QString> _saved;
};

enum class NoteEditorDebugKind { richFixed, richFloating, richMobile, mindMap };

// Owns the space, the brightness override, the view and the controller. The initialiser order
// matters: brightness and space are complete before the constructor body starts the build. Members
// are destroyed in reverse after the destructor body, so the old brightness returns once the view
// is gone.
class NoteEditorDebugPage : public QWidget {
public:
    NoteEditorDebugPage(NoteEditorDebugKind kind, const QString &brightness)
        : _kind(kind), _brightness(brightness) {
        setObjectName(QStringLiteral("NoteEditorDebugPage"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        fireAndForget(build(QPointer<NoteEditorDebugPage>(this)));
    }
    // The view is deleted by hand because it works on the controller; left to Qt it would go
    // later, in the QWidget destructor. If the build stopped early the pointers are still null and
    // these steps do nothing.
    ~NoteEditorDebugPage() override {
        delete _view;
        if (_richController && _savedMode)
            _richController->setDesktopToolbarMode(*_savedMode);
        // Their close-time saves may still run: they go at the next turn.
        if (_richController)
            _richController->deleteLater();
        if (_mindController)
            _mindController->deleteLater();
    }

private:
    // Static, with the page passed as a QPointer by value, so the coroutine frame holds no bare
    // pointer that could dangle across a wait.
    static QCoro::Task<> build(QPointer<NoteEditorDebugPage> self) {
        // The theme of the chosen brightness has settled before the views read it.
        co_await screenshotWait(400ms);
        if (!self)
            co_return;
        const NoteEditorDebugKind kind = self->_kind;
        const QString spaceId = self->_space.spaceId;
        ZorvNote note;
        note.title = kind == NoteEditorDebugKind::mindMap ? QStringLiteral("产品发布计划") : QStringLiteral("季度产品规划");
        note.noteType = kind == NoteEditorDebugKind::mindMap ? QStringLiteral("mindmap") : QStringLiteral("richtext");
        note.noteContent = kind == NoteEditorDebugKind::mindMap ? noteDebugMindMap() : noteDebugRichText();
        note.tags = QStringLiteral("工作,计划,设计评审");
        // If the note could not be stored the page stays empty and the ready message is not
        // printed.
        const std::optional<ZorvNote> stored = co_await NoteServiceImpl::getInstance(spaceId).createNote(note);
        if (!self || !stored)
            co_return;
        auto provider = std::make_shared<ZorvNoteProvider>(*stored, std::nullopt, spaceId);
        QWidget *view = nullptr;
        if (kind == NoteEditorDebugKind::mindMap) {
            self->_mindController = new ZorvMindContentController(provider);
            view = new ZorvMindContentView(self->_mindController);
        } else {
            self->_richController = new ZorvRichContentController(provider);
            if (kind != NoteEditorDebugKind::richMobile) {
                const richtext::ZorvDesktopToolbarMode wanted = kind == NoteEditorDebugKind::richFloating
                                                          ? richtext::ZorvDesktopToolbarMode::selectionFloating
                                                          : richtext::ZorvDesktopToolbarMode::fixed;
                // The old mode is remembered only when it differs from the wanted one. With
                // "fixed" already set and wanted, _savedMode stays empty and the destructor leaves
                // the mode alone.
                if (self->_richController->desktopToolbarMode() != wanted) {
                    self->_savedMode = self->_richController->desktopToolbarMode();
                    self->_richController->setDesktopToolbarMode(wanted);
                }
                view = new ZorvRichContentView(self->_richController);
            } else {
                view = new ZorvMobileRichContentView(self->_richController);
            }
        }
        self->_view = view;
        if (kind == NoteEditorDebugKind::richMobile) {
            // A phone-sized column in the middle of the window.
            view->setFixedWidth(390);
            // The cast holds because the constructor installed a QHBoxLayout. Equal stretches on
            // both sides centre the column.
            static_cast<QHBoxLayout *>(self->layout())->addStretch(1);
            self->layout()->addWidget(view);
            static_cast<QHBoxLayout *>(self->layout())->addStretch(1);
        } else {
            self->layout()->addWidget(view);
        }
        view->show();
        // Polls up to 100 times at 20 ms, about two seconds, and then opens the outline whether or
        // not the bootstrap has arrived. The loop condition tests self before the controller,
        // since the page may have gone during the last wait.
        if (self->_richController && kind != NoteEditorDebugKind::richMobile) {
            // The outline open beside the note once it has loaded.
            for (int i = 0; i < 100 && self && !self->_richController->richTextBootstrap(); ++i)
                co_await screenshotWait(20ms);
            if (!self)
                co_return;
            self->_richController->splitLayoutController()->openPrimary();
        }
        LogUtil::print(QStringLiteral("[NoteEditorDebugPage] ready"));
    }

    NoteEditorDebugKind _kind;
    NoteEditorDebugBrightness _brightness;
    NoteEditorDebugSpace _space;
    // Becomes null by itself if the view is deleted elsewhere, so the destructor cannot delete it
    // twice.
    QPointer<QWidget> _view;
    // At most one of the two controllers is set, depending on the kind. They are created without a
    // parent here, and the destructor releases them.
    ZorvRichContentController *_richController = nullptr;
    ZorvMindContentController *_mindController = nullptr;
    std::optional<richtext::ZorvDesktopToolbarMode> _savedMode;
};

// The segment after "richtext" may name a layout or a brightness. "floating" with "dark" gives the
// floating toolbar in dark, while "dark" alone falls through to the last line and is passed on as
// the brightness. An empty variant gives the fixed mode in the current brightness.
QWidget *noteEditorDebugRichPage(const QString &variant, const QString &brightness) {
    if (variant == u"mobile")
        return new NoteEditorDebugPage(NoteEditorDebugKind::richMobile, brightness);
    if (variant == u"floating")
        return new NoteEditorDebugPage(NoteEditorDebugKind::richFloating, brightness);
    // "/debug/note/richtext/dark" and "/light": the fixed mode in that brightness.
    return new NoteEditorDebugPage(NoteEditorDebugKind::richFixed, variant);
}

} // namespace

// Each pattern is added to the route table and also given a builder. The keys read from
// pathParameters must match the names after the colons in the patterns, such as ":variant".
void NoteEditorDebugPages::registerRoutes() {
    RouteTable::addExtraRoute(richTextRoute);
    RouteTable::addExtraRoute(richTextVariantRoute);
    RouteTable::addExtraRoute(richTextVariantBrightnessRoute);
    RouteTable::addExtraRoute(mindMapRoute);
    RouteTable::addExtraRoute(mindMapBrightnessRoute);
    Routes::setBuilder(richTextRoute, [](QWidget *, const RouteState &) -> QWidget * {
        return noteEditorDebugRichPage(QString(), QString());
    });
    Routes::setBuilder(richTextVariantRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return noteEditorDebugRichPage(state.pathParameters.value(QStringLiteral("variant")), QString());
    });
    Routes::setBuilder(richTextVariantBrightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return noteEditorDebugRichPage(state.pathParameters.value(QStringLiteral("variant")),
                                       state.pathParameters.value(QStringLiteral("brightness")));
    });
    Routes::setBuilder(mindMapRoute, [](QWidget *, const RouteState &) -> QWidget * {
        return new NoteEditorDebugPage(NoteEditorDebugKind::mindMap, QString());
    });
    Routes::setBuilder(mindMapBrightnessRoute, [](QWidget *, const RouteState &state) -> QWidget * {
        return new NoteEditorDebugPage(NoteEditorDebugKind::mindMap, state.pathParameters.value(QStringLiteral("brightness")));
    });
}

} // namespace zorv
