// Typing into the editors of the note page: a mind map's root (its text is the note's
// title) and a rich-text note's title field take every key although the first one renames
// the note, and the note stores every character.
#include "note_page_fixture.h"

#include "core/navigation/navigation_helper.h"

#include "features/note/desktop/detail/note_page_editors.h"
#include "parts/editor/drawboard/zorv_draw_content_view.h"
#include "zorv_draw/infinite_canvas/infinite_canvas_widget.h"
#include "parts/editor/mindmap/zorv_mind_content_view.h"
#include "parts/editor/richtext/zorv_rich_content_view.h"
#include "zorv_richtext/widgets/zorv_rich_text_editor.h"
#include "zorv_richtext/rich_text_document.h"
#include "zorv_richtext/controller/toolbar_controller.h"
#include "zorv_richtext/controller/zorv_rich_text_controller.h"
#include "zorv_richtext/integration/zorv_editor_bootstrap.h"
#include "parts/editor/richtext/zorv_rich_content_controller.h"
#include "parts/editor/base/editor_key_hold.h"
#include "kit/desktop/desktop_button.h"
#include "parts/nav/desktop_menu_bar.h"
#include "parts/nav/desktop_page_wrapper.h"
#include "parts/nav/titlebar_create_note_button.h"
#include "shell/status_bar/global_status_bar.h"
#include "features/note/desktop/sidebar/note_sidebar_controller.h"
#include "features/note/desktop/sidebar/note_sidebar_view.h"
#include "zorvline_shared/fire_and_forget.h"
#include "zorv_mindmap/controller/mind_map_controller.h"
#include "zorv_mindmap/controller/mind_states.h"
#include "zorv_mindmap/widgets/mind_map.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace zorv;
using namespace zorv::notepage;

namespace {

// A new note as the note list's create menu stores it: no title; a mind map without content.
QString typingNewNote(NoteServiceImpl &notes, const QString &type) {
    ZorvNote n;
    n.noteType = type;
    if (type == u"richtext")
        n.noteContent = QStringLiteral("[]");
    const auto created = test::run(notes.createNote(n));
    return created ? created->uuid : QString();
}

} // namespace

class NoteTypingTest : public NotePageTest {
protected:
    void SetUp() override {
        NotePageTest::SetUp();
        installNotePageEditors();
    }

    // Waits for the widget to have the keyboard focus.
    bool waitForFocus(QWidget *widget) {
        return test::waitUntil([&] {
            settle();
            return widget && QApplication::focusWidget() == widget;
        });
    }

    ZorvMindContentView *mindView() const { return page() ? qobject_cast<ZorvMindContentView *>(page()->editorView()) : nullptr; }
    mindmap::MindMap *canvas() const { return mindView() ? mindView()->canvas() : nullptr; }

    // Opens the note and puts the root's editor on screen with the focus in it.
    void openAndEditRoot(const QString &id) {
        show(QStringLiteral("/note/detail/") + id);
        QApplication::setActiveWindow(host);
        ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return canvas() && canvas()->controller() && canvas()->controller()->root();
        }));
        mindmap::MindMapController *editor = canvas()->controller();
        editor->selectState().setSelectNode(editor->root());
        editor->root()->showEdit();
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return canvas() && canvas()->nodeEditor()->isVisible() && QApplication::focusWidget() == canvas()->nodeEditor();
        })) << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }

    // Opens the rich-text note and waits for its title field on screen.
    void openRichTextNote(const QString &id, QPointer<QLineEdit> &title) {
        show(QStringLiteral("/note/detail/") + id);
        QApplication::setActiveWindow(host);
        ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            auto *view = page() ? qobject_cast<ZorvRichContentView *>(page()->editorView()) : nullptr;
            title = view ? view->titleField() : nullptr;
            return title && title->isVisible();
        }));
    }

    // Types the text one key at a time into the focused widget, letting the page handle each key.
    void typeIntoFocus(const QString &text) {
        for (const QChar ch : text) {
            QWidget *target = QApplication::focusWidget();
            ASSERT_TRUE(target) << "no widget has the focus before " << QString(ch).toStdString();
            // A character of no Latin key comes as a key press carrying its text, as X delivers it.
            if (ch.unicode() < 0x80)
                QTest::keyClicks(target, QString(ch));
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(ch), Qt::NoModifier);
            settle();
        }
    }

    std::optional<ZorvNote> stored(const QString &id) { return test::run(notes().queryNoteByUuid(id)); }
};

TEST_F(NoteTypingTest, EveryKeyTypedIntoAMindMapRootReachesItAndIsStored) {
    const QString id = typingNewNote(notes(), QStringLiteral("mindmap"));
    ASSERT_FALSE(id.isEmpty());
    openAndEditRoot(id);
    QPointer<QLineEdit> field = canvas()->nodeEditor();
    QPointer<QWidget> view = mindView();
    const QString typed = QStringLiteral("abc中");
    typeIntoFocus(typed);
    // The editor view on the stage and its field are the ones typed into, still focused.
    EXPECT_EQ(mindView(), view.data());
    ASSERT_TRUE(field);
    EXPECT_EQ(QApplication::focusWidget(), field.data());
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(canvas()->controller()->root()->info->content.value_or(QString()), typed);
    // The tab and the status bar's crumb follow the title.
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return tabService().tabs().value(0).title == typed;
    })) << tabService().tabs().value(0).title.toStdString();
    auto *status = qobject_cast<GlobalStatusBar *>(page()->wrapper()->statusBar());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->resolvedBreadcrumbs().value(1).title, typed);

    // Return ends the edit, Tab adds a child to the root and opens its editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return canvas()->nodeEditor()->isVisible() && QApplication::focusWidget() == canvas()->nodeEditor();
    }));
    const QString child = QStringLiteral("子节点xy");
    typeIntoFocus(child);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    ASSERT_EQ(canvas()->controller()->root()->children.size(), 1u);
    EXPECT_EQ(canvas()->controller()->root()->children.front()->info->content.value_or(QString()), child);

    // Leaving the note saves it: the space database holds the title and both texts.
    router->go(QStringLiteral("/task"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        const auto note = stored(id);
        return note && note->title == typed && note->textContent.value_or(QString()).contains(child);
    })) << (stored(id) ? stored(id)->textContent.value_or(QString()).toStdString() : std::string("no note"));
    const auto note = stored(id);
    EXPECT_EQ(note->textContent.value_or(QString()), typed + QStringLiteral("\n    ") + child);
    EXPECT_TRUE(note->noteContent.value_or(QString()).contains(child));
}

TEST_F(NoteTypingTest, ARichTextTitleTypedKeyByKeyIsKeptWhole) {
    const QString id = typingNewNote(notes(), QStringLiteral("richtext"));
    ASSERT_FALSE(id.isEmpty());
    QPointer<QLineEdit> title;
    ASSERT_NO_FATAL_FAILURE(openRichTextNote(id, title));
    QTest::mouseClick(title, Qt::LeftButton, Qt::NoModifier, QPoint(10, title->height() / 2));
    ASSERT_TRUE(waitForFocus(title));
    QPointer<DesktopPageWrapper> frame = page()->wrapper();
    const QString typed = QStringLiteral("Week周报");
    typeIntoFocus(typed);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), typed);
    EXPECT_EQ(QApplication::focusWidget(), title.data());
    EXPECT_EQ(page()->wrapper(), frame.data());
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return tabService().tabs().value(0).title == typed;
    })) << tabService().tabs().value(0).title.toStdString();
    router->go(QStringLiteral("/task"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        const auto note = stored(id);
        return note && note->title == typed;
    })) << (stored(id) ? stored(id)->title.value_or(QString()).toStdString() : std::string("no note"));
}

// Spaces typed into a title stay while the page stores it trimmed: the stored title's echo
// wrote the field back without the space just typed ("Fast one" became "Fastone").
TEST_F(NoteTypingTest, SpacesTypedIntoATitleStayInIt) {
    const QString id = typingNewNote(notes(), QStringLiteral("richtext"));
    ASSERT_FALSE(id.isEmpty());
    QPointer<QLineEdit> title;
    ASSERT_NO_FATAL_FAILURE(openRichTextNote(id, title));
    ASSERT_TRUE(waitForFocus(title));
    // Keys faster than the page stores them: the title's echo comes after several of them.
    QTest::keyClicks(title, QStringLiteral("Fast one "));
    settle();
    typeIntoFocus(QStringLiteral("周报 a  b "));
    const QString typed = QStringLiteral("Fast one 周报 a  b ");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), typed);
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        return tabService().tabs().value(0).title == typed.trimmed();
    })) << tabService().tabs().value(0).title.toStdString();
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), typed);
    router->go(QStringLiteral("/task"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        const auto note = stored(id);
        return note && note->title == typed.trimmed();
    })) << (stored(id) ? stored(id)->title.value_or(QString()).toStdString() : std::string("no note"));
}

// A note opened from the create menu takes the first keys in its title without a click (the
// keys typed right after creating a note went nowhere: nothing had the focus).
TEST_F(NoteTypingTest, ANewRichTextNoteTakesTheFirstKeysInItsTitleWithoutAClick) {
    const QString id = typingNewNote(notes(), QStringLiteral("richtext"));
    ASSERT_FALSE(id.isEmpty());
    QPointer<QLineEdit> title;
    ASSERT_NO_FATAL_FAILURE(openRichTextNote(id, title));
    ASSERT_TRUE(waitForFocus(title)) << "focus on "
                                     << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    typeIntoFocus(QStringLiteral("周报W"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("周报W"));
    // Enter goes on into the text, which takes the next keys although the new note has no block.
    QTest::keyClick(title, Qt::Key_Return);
    auto *view = qobject_cast<ZorvRichContentView *>(page()->editorView());
    ASSERT_TRUE(view && view->editor());
    ASSERT_TRUE(waitForFocus(view->editor())) << "focus on "
                                     << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    typeIntoFocus(QStringLiteral("正文ab"));
    auto *rich = qobject_cast<ZorvRichContentController *>(view->controller());
    ASSERT_TRUE(rich && rich->richTextController());
    EXPECT_TRUE(test::waitUntil([&] {
        settle();
        return rich->richTextController()->document()->plainText().trimmed() == QStringLiteral("正文ab");
    })) << rich->richTextController()->document()->plainText().toStdString();
}

// The keys typed right after the list's "创建笔记", while the note is made and opened, all land
// in its title (the first ones went nowhere: nothing had the focus until the title took it).
TEST_F(NoteTypingTest, KeysTypedRightAfterCreatingANoteFromTheListReachItsTitle) {
    show(QStringLiteral("/note"));
    QApplication::setActiveWindow(host);
    NoteSidebarView *list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        list = host->findChild<NoteSidebarView *>();
        return list && list->isVisible();
    })) << (list ? "list hidden" : "no list") << " on " << location().toStdString();
    QPointer<NoteSidebarController> sidebar(list->sidebarController());
    ASSERT_TRUE(sidebar);
    fireAndForget(sidebar->createAndOpenDesktopNote(DesktopNoteCreateType::richText));
    // At once, as X delivers them: to the widget with the focus, else the window.
    const QString typed = QStringLiteral("周报ab");
    for (const QChar ch : typed) {
        QWidget *to = QApplication::focusWidget() ? QApplication::focusWidget() : host;
        if (ch.unicode() < 0x80)
            QTest::keyClicks(to, QString(ch));
        else
            QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QPointer<QLineEdit> title;
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        auto *view = page() ? qobject_cast<ZorvRichContentView *>(page()->editorView()) : nullptr;
        title = view ? view->titleField() : nullptr;
        return title && title->text() == typed;
    })) << (title ? title->text().toStdString() : std::string("no title field"));
    EXPECT_EQ(QApplication::focusWidget(), title.data());
    const QString id = location().section(u'/', -1).section(u'?', 0, 0);
    router->go(QStringLiteral("/task"));
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        const auto note = stored(id);
        return note && note->title == typed;
    })) << (stored(id) ? stored(id)->title.value_or(QString()).toStdString() : std::string("no note ") + id.toStdString());
}

// A titled note opened takes the keys after its title (they went before it: "X新文档").
TEST_F(NoteTypingTest, ATitledNoteTakesTheFirstKeysAfterItsTitle) {
    ZorvNote n;
    n.noteType = QStringLiteral("richtext");
    n.title = QStringLiteral("新文档");
    n.noteContent = QStringLiteral("[]");
    const auto created = test::run(notes().createNote(n));
    ASSERT_TRUE(created);
    QPointer<QLineEdit> title;
    ASSERT_NO_FATAL_FAILURE(openRichTextNote(created->uuid, title));
    ASSERT_TRUE(waitForFocus(title));
    typeIntoFocus(QStringLiteral("AB文"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("新文档AB文"));
}

// A note's page shown twice in a row (the second takes over the first's view) loads the note
// although the first's load was still running: the page took over an empty editor and showed
// its spinner for ever (a note opened from the list after a start on the restored tabs).
TEST_F(NoteTypingTest, ANotePageShownAgainWhileItsNoteLoadsStillLoadsIt) {
    const QString a = typingNewNote(notes(), QStringLiteral("richtext"));
    const QString b = typingNewNote(notes(), QStringLiteral("mindmap"));
    storeTabs({a, b}, a);
    show(QStringLiteral("/note"));
    QApplication::setActiveWindow(host);
    ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
    for (const QString &id : {b, a}) {
        router->go(QStringLiteral("/note/detail/") + id);
        router->go(QStringLiteral("/note/detail/") + id + QStringLiteral("?again=1"));
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return page() && page()->stageState() == u"editor" && controller()->currentEditorController() &&
                   controller()->currentEditorController()->noteId() == id;
        }, std::chrono::seconds(5))) << (page() ? page()->stageState().toStdString() : std::string("no page")) << " for "
                                      << (id == a ? "a" : "b");
    }
}

// A press on the note's toolbar leaves the keyboard with the text: the lines typed after the
// bullet list button go into the list, and Ctrl+Z right after the bold button undoes it (the
// toolbar's row took the focus, so the keys went nowhere).
TEST_F(NoteTypingTest, KeysTypedAfterAToolbarPressGoIntoTheText) {
    const QString id = typingNewNote(notes(), QStringLiteral("richtext"));
    ASSERT_FALSE(id.isEmpty());
    QPointer<QLineEdit> title;
    ASSERT_NO_FATAL_FAILURE(openRichTextNote(id, title));
    ASSERT_TRUE(waitForFocus(title));
    QTest::keyClick(title, Qt::Key_Return);
    auto *view = qobject_cast<ZorvRichContentView *>(page()->editorView());
    ASSERT_TRUE(view && view->editor());
    QPointer<QWidget> editor = view->editor();
    ASSERT_TRUE(waitForFocus(editor));
    auto *rich = qobject_cast<ZorvRichContentController *>(view->controller());
    ASSERT_TRUE(rich && rich->richTextController());
    richtext::ZorvRichTextController *text = rich->richTextController();
    typeIntoFocus(QStringLiteral("line"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    auto press = [&](const char *key) {
        auto *button = view->findChild<QAbstractButton *>(QString::fromLatin1(key));
        ASSERT_TRUE(button && button->isVisible()) << key;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
        EXPECT_EQ(QApplication::focusWidget(), editor.data())
            << key << ": focus on " << [] {
                   std::string out;
                   for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
                       out += std::string(w->metaObject()->className()) + "(" + w->objectName().toStdString() + ") < ";
                   return out;
               }();
    };
    ASSERT_NO_FATAL_FAILURE(press("zorv-toolbar-bullet-list"));
    for (const QString &line : {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}) {
        typeIntoFocus(line);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
    }
    EXPECT_EQ(text->document()->plainText().split(u'\n', Qt::SkipEmptyParts).mid(0, 4),
              QStringList({QStringLiteral("line"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}))
        << text->document()->plainText().toStdString();
    // Bold over a word, then Ctrl+Z: the mark is gone again.
    typeIntoFocus(QStringLiteral("word"));
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
    settle();
    ASSERT_NO_FATAL_FAILURE(press("zorv-toolbar-bold"));
    richtext::ToolbarController *marks = rich->richTextBootstrap()->toolbarController();
    ASSERT_TRUE(marks);
    ASSERT_TRUE(marks->state().bold);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    settle();
    EXPECT_FALSE(marks->state().bold);
    EXPECT_TRUE(text->document()->plainText().contains(QStringLiteral("word")));
}

// A press on the mind map's or the drawboard's toolbar leaves the keyboard on the canvas, whose
// shortcuts go on working (the toolbar's scroll area took the focus).
TEST_F(NoteTypingTest, ToolbarPressesLeaveTheKeyboardOnTheCanvas) {
    struct Case {
        const char *type;
        const char *button; // the tooltip of a toolbar button that opens nothing
    };
    const Case cases[] = {{"mindmap", "插入待办"}, {"drawboard", "画笔"}, {"drawboard", "撤销"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.button);
        ZorvNote n;
        n.noteType = QString::fromLatin1(c.type);
        n.title = QStringLiteral("板");
        const auto created = test::run(notes().createNote(n));
        ASSERT_TRUE(created);
        show(QStringLiteral("/note/detail/") + created->uuid);
        QApplication::setActiveWindow(host);
        ASSERT_TRUE(waitForStage(QStringLiteral("editor")));
        QPointer<QWidget> canvas;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            QWidget *view = page() ? page()->editorView() : nullptr;
            if (auto *mind = qobject_cast<ZorvMindContentView *>(view))
                canvas = mind->canvas();
            else if (auto *draw = qobject_cast<ZorvDrawContentView *>(view))
                canvas = draw->canvasWidget();
            return canvas && canvas->isVisible();
        }));
        canvas->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(waitForFocus(canvas));
        QAbstractButton *button = nullptr;
        for (auto *b : page()->editorView()->findChildren<QAbstractButton *>())
            if (b->toolTip() == QString::fromUtf8(c.button) && b->isVisible())
                button = b;
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        settle();
        EXPECT_EQ(QApplication::focusWidget(), canvas.data())
            << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    }
}

// However a rich-text note is made (the ☰ menu by keys or by the pointer, the list's create
// call, the title bar's +) and in both toolbar modes, the new note's caret is in its title once
// it has shown and the events have settled, and the first keys typed go there: the title and
// the editor both took the focus as the note showed, and the last one won by timing.
TEST_F(NoteTypingTest, ANewNoteHasItsCaretInItsTitleHoweverItIsMadeAndInBothToolbarModes) {
    enum class Way { menuKeys, menuPointer, list, titleBar };
    struct Case {
        const char *name;
        Way way;
        ZorvDesktopToolbarMode mode;
    };
    const Case cases[] = {
        {"☰ by keys, fixed toolbar", Way::menuKeys, ZorvDesktopToolbarMode::fixed},
        {"☰ by keys, floating toolbar", Way::menuKeys, ZorvDesktopToolbarMode::selectionFloating},
        {"☰ by the pointer, fixed toolbar", Way::menuPointer, ZorvDesktopToolbarMode::fixed},
        {"☰ by the pointer, floating toolbar", Way::menuPointer, ZorvDesktopToolbarMode::selectionFloating},
        {"the list's create, fixed toolbar", Way::list, ZorvDesktopToolbarMode::fixed},
        {"the list's create, floating toolbar", Way::list, ZorvDesktopToolbarMode::selectionFloating},
        {"the title bar's +, fixed toolbar", Way::titleBar, ZorvDesktopToolbarMode::fixed},
        {"the title bar's +, floating toolbar", Way::titleBar, ZorvDesktopToolbarMode::selectionFloating},
    };
    const auto focusName = [] {
        std::string out;
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            out += std::string(w->metaObject()->className()) + "(" + w->objectName().toStdString() + ") < ";
        return out.empty() ? std::string("nothing") : out;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NoteRichTextToolbarModeService::write(c.mode);
        // As a user works: an open note with the caret in its text.
        const QString before = addNote(QStringLiteral("旧笔记"));
        QPointer<QLineEdit> title;
        ASSERT_NO_FATAL_FAILURE(openRichTextNote(before, title));
        auto *old = qobject_cast<ZorvRichContentView *>(page()->editorView());
        ASSERT_TRUE(old && old->editor());
        qobject_cast<ZorvRichContentController *>(old->controller())->requestRichTextFocus();
        ASSERT_TRUE(waitForFocus(old->editor()));

        const auto visibleRow = [&](const QString &label) -> QWidget * {
            for (auto *b : host->findChildren<QWidget *>(QStringLiteral("MenuBarRow")))
                if (b->property("menuLabel").toString() == label && b->isVisible())
                    return b;
            return nullptr;
        };
        // Every widget that takes the focus from here on.
        QList<QPointer<QWidget>> focused;
        const QMetaObject::Connection watch = QObject::connect(qApp, &QApplication::focusChanged, host, [&](QWidget *, QWidget *now) {
            focused.append(now);
        });
        QPointer<DesktopMenuBar> bar;
        for (auto *b : host->findChildren<DesktopMenuBar *>())
            if (b->isVisible())
                bar = b;
        switch (c.way) {
        case Way::menuKeys:
        case Way::menuPointer: {
            ASSERT_TRUE(bar && bar->isVisible());
            QTest::mouseClick(bar->trigger(), Qt::LeftButton);
            ASSERT_TRUE(test::waitUntil([&] { return visibleRow(QStringLiteral("文件")); }));
            if (c.way == Way::menuKeys) {
                visibleRow(QStringLiteral("文件"))->setFocus();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
                ASSERT_TRUE(test::waitUntil([&] { return QApplication::focusWidget() == visibleRow(QStringLiteral("新建笔记")); }));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else {
                QTest::mouseClick(visibleRow(QStringLiteral("文件")), Qt::LeftButton);
                ASSERT_TRUE(test::waitUntil([&] { return visibleRow(QStringLiteral("新建笔记")); }));
                QTest::mouseClick(visibleRow(QStringLiteral("新建笔记")), Qt::LeftButton);
            }
            break;
        }
        case Way::list: {
            auto *list = host->findChild<NoteSidebarView *>();
            ASSERT_TRUE(list && list->sidebarController());
            fireAndForget(list->sidebarController()->createAndOpenDesktopNote(DesktopNoteCreateType::richText));
            break;
        }
        case Way::titleBar: {
            TitlebarCreateNoteButton *plus = nullptr;
            for (auto *b : host->findChildren<TitlebarCreateNoteButton *>())
                if (b->isVisible())
                    plus = b;
            ASSERT_TRUE(plus);
            QTest::mouseClick(plus->button(), Qt::LeftButton);
            break;
        }
        }
        // The new note shown, ready and settled.
        ZorvRichContentView *view = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            view = page() ? qobject_cast<ZorvRichContentView *>(page()->editorView()) : nullptr;
            auto *rich = view ? qobject_cast<ZorvRichContentController *>(view->controller()) : nullptr;
            return rich && rich->noteId() != before && view->titleField() && view->titleField()->isVisible() && view->editor() &&
                   view->editor()->isVisible() && !keysHeldForNextEditor() && !(bar && bar->isMenuOpen());
        })) << "focus on " << focusName();
        settle();
        QObject::disconnect(watch);
        EXPECT_EQ(QApplication::focusWidget(), view->titleField()) << "focus on " << focusName();
        // Nothing else of the new note had the focus on the way (the closed outline's tree took
        // it as the note showed).
        for (const QPointer<QWidget> &w : focused)
            if (w && view->isAncestorOf(w)) {
                EXPECT_EQ(w.data(), view->titleField()) << "the focus went to " << w->metaObject()->className() << "("
                                                        << w->objectName().toStdString() << ")";
            }
        typeIntoFocus(QStringLiteral("周报"));
        ASSERT_TRUE(view->titleField());
        EXPECT_TRUE(view->titleField()->text().endsWith(QStringLiteral("周报"))) << view->titleField()->text().toStdString();
        auto *rich = qobject_cast<ZorvRichContentController *>(view->controller());
        ASSERT_TRUE(rich && rich->richTextController());
        EXPECT_FALSE(rich->richTextController()->document()->plainText().contains(QStringLiteral("周报")));
    }
    NoteRichTextToolbarModeService::write(ZorvDesktopToolbarMode::fixed);
}

// A click into the text as the new note shows is where the user wants to write: the title's
// autofocus, a turn later, took the caret from there.
TEST_F(NoteTypingTest, AClickIntoTheTextAsANewNoteShowsKeepsTheCaretThere) {
    NoteRichTextToolbarModeService::write(ZorvDesktopToolbarMode::fixed);
    show(QStringLiteral("/note"));
    QApplication::setActiveWindow(host);
    NoteSidebarView *list = nullptr;
    ASSERT_TRUE(test::waitUntil([&] {
        settle();
        list = host->findChild<NoteSidebarView *>();
        return list && list->isVisible();
    }));
    // The click lands as soon as the note's text is on screen.
    QPointer<QWidget> clicked;
    struct ClickOnShow : QObject {
        QPointer<QWidget> *clicked;
        explicit ClickOnShow(QPointer<QWidget> *c) : clicked(c) {}
        bool eventFilter(QObject *watched, QEvent *event) override {
            auto *editor = qobject_cast<richtext::ZorvRichTextEditor *>(watched);
            if (event->type() == QEvent::Show && editor && !*clicked) {
                *clicked = editor;
                QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::NoModifier, editor->viewport()->rect().center());
            }
            return false;
        }
    } clickOnShow(&clicked);
    qApp->installEventFilter(&clickOnShow);
    fireAndForget(list->sidebarController()->createAndOpenDesktopNote(DesktopNoteCreateType::richText));
    ZorvRichContentView *view = nullptr;
    const bool shown = test::waitUntil([&] {
        settle();
        view = page() ? qobject_cast<ZorvRichContentView *>(page()->editorView()) : nullptr;
        return view && view->editor() && clicked == view->editor() && !keysHeldForNextEditor();
    });
    qApp->removeEventFilter(&clickOnShow);
    ASSERT_TRUE(shown);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), view->editor())
        << "focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("nothing"));
}

// Under load the title can take the focus before its layout gave it its width (a field a few
// pixels wide, where no title fits): the caret still ends after the title once the field has
// its width, so typing goes on after "新建笔记" rather than before it.
TEST_F(NoteTypingTest, ATitleFocusedBeforeItsLayoutStillHasTheCaretAfterItsText) {
    for (const ZorvDesktopToolbarMode mode : {ZorvDesktopToolbarMode::fixed, ZorvDesktopToolbarMode::selectionFloating}) {
        SCOPED_TRACE(mode == ZorvDesktopToolbarMode::fixed ? "fixed toolbar" : "floating toolbar");
        NoteRichTextToolbarModeService::write(mode);
        show(QStringLiteral("/note"));
        QApplication::setActiveWindow(host);
        NoteSidebarView *list = nullptr;
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            list = host->findChild<NoteSidebarView *>();
            return list && list->isVisible();
        }));
        // The title at a few pixels wide as it takes the focus, as when its layout has not run
        // yet (seen under load): the layout comes after the autofocus.
        struct NarrowTitleOnFocus : QObject {
            QPointer<QWidget> narrowed;
            int widthWhenFocused = -1;
            bool eventFilter(QObject *watched, QEvent *event) override {
                if (event->type() == QEvent::FocusIn && !narrowed && watched->objectName() == QStringLiteral("RichTitleField")) {
                    narrowed = static_cast<QWidget *>(watched);
                    narrowed->resize(16, narrowed->height());
                    widthWhenFocused = narrowed->width();
                }
                return false;
            }
        } hold;
        // ☰ → 文件 → 新建笔记 makes a note titled "新建笔记".
        const auto visibleRow = [&](const QString &label) -> QWidget * {
            for (auto *b : host->findChildren<QWidget *>(QStringLiteral("MenuBarRow")))
                if (b->property("menuLabel").toString() == label && b->isVisible())
                    return b;
            return nullptr;
        };
        QPointer<DesktopMenuBar> bar;
        for (auto *b : host->findChildren<DesktopMenuBar *>())
            if (b->isVisible())
                bar = b;
        ASSERT_TRUE(bar);
        QTest::mouseClick(bar->trigger(), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return visibleRow(QStringLiteral("文件")); }));
        QTest::mouseClick(visibleRow(QStringLiteral("文件")), Qt::LeftButton);
        ASSERT_TRUE(test::waitUntil([&] { return visibleRow(QStringLiteral("新建笔记")); }));
        QWidget *create = visibleRow(QStringLiteral("新建笔记"));
        qApp->installEventFilter(&hold);
        QTest::mouseClick(create, Qt::LeftButton);
        QLineEdit *title = nullptr;
        const bool focused = test::waitUntil([&] {
            settle();
            title = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            return title && title->objectName() == QStringLiteral("RichTitleField") && !title->text().isEmpty() &&
                   !keysHeldForNextEditor();
        });
        const int widthWhenFocused = hold.widthWhenFocused;
        qApp->removeEventFilter(&hold);
        // The layout's turn: the window lays its page out again.
        host->resize(host->width() + 1, host->height());
        ASSERT_TRUE(focused) << "focus on "
                             << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                                             : std::string("nothing"))
                             << " title '" << (title ? title->text().toStdString() : std::string()) << "' keys held "
                             << keysHeldForNextEditor();
        ASSERT_TRUE(test::waitUntil([&] {
            settle();
            return title && title->width() > 200;
        })) << "the title is " << (title ? title->width() : -1) << " wide";
        // The case shows the fault only when the title was focused before it had room for its text.
        EXPECT_LT(widthWhenFocused, title->fontMetrics().horizontalAdvance(title->text()));
        typeIntoFocus(QStringLiteral("周报"));
        EXPECT_EQ(title->text(), QStringLiteral("新建笔记周报"));
    }
    NoteRichTextToolbarModeService::write(ZorvDesktopToolbarMode::fixed);
}
