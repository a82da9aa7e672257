// The context menu and the link card over the real view: entries, greying and enabling, the
// table entry, focus after closing; the card's open, copy and edit.
#include "edit_widget_fixtures.h"

#include "zorv_editor/editor/utils/link_utils.h"
#include "zorv_ui/drop_menu.h"
#include "zorv_editor/widgets/menu_utils.h"
#include "zorv_editor/widgets/mobile_dialog.h"
#include "zorv_ui/toggle_item.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace editortest {
namespace {

const char *const kMenuNote = R"([{"type":"text","level":0,"text":"段落 one"},{"type":"table","level":0,"rows":[[)"
                              R"({"type":"text","level":0,"text":"a"},{"type":"text","level":0,"text":"b"}]]},{"type":"text","level":0,"text":"two"}])";

struct MenuRow {
    QString label;
    QString hint;
    bool enabled = true;
    QString labelStyle;
    QString hintStyle;
    bool hasChildren = false;
};

// The rows of a list of entries as they are made (separators as "-").
std::vector<MenuRow> menuRows(const QList<ui::DropMenu> &entries) {
    std::vector<MenuRow> rows;
    for (const ui::DropMenu &entry : entries) {
        std::unique_ptr<QWidget> row(entry.child ? entry.child() : nullptr);
        MenuRow r;
        r.enabled = entry.enabled;
        r.hasChildren = entry.children.has_value();
        if (row && row->objectName() == QStringLiteral("ContextMenuSplit")) {
            r.label = QStringLiteral("-");
        } else if (row) {
            if (auto *label = row->findChild<QLabel *>(QStringLiteral("ContextMenuLabel"))) {
                r.label = label->text();
                r.labelStyle = label->styleSheet();
            }
            if (auto *hint = row->findChild<QLabel *>(QStringLiteral("ContextMenuHint"))) {
                r.hint = hint->text();
                r.hintStyle = hint->styleSheet();
            }
        }
        rows.push_back(r);
    }
    return rows;
}

std::vector<QString> menuLabels(const std::vector<MenuRow> &rows) {
    std::vector<QString> labels;
    for (const auto &r : rows)
        labels.push_back(r.label);
    return labels;
}

// The dialog card that shows now (a closed one may wait for its deletion).
EditDialogCard *shownDialog(WidgetFixture &f) {
    EditDialogCard *shown = nullptr;
    for (EditDialogCard *card : f.window->findChildren<EditDialogCard *>())
        if (card->isVisibleTo(f.window.get()))
            shown = card;
    return shown;
}

ui::DropMenuWidget *openMenu(WidgetFixture &f) {
    ui::PopupOverlay *overlay = ui::PopupOverlay::find(f.view);
    if (!overlay || overlay->popups().isEmpty())
        return nullptr;
    return qobject_cast<ui::DropMenuWidget *>(overlay->popups().last()->child());
}

TEST(EditMenu, EntriesGreyingAndEnabling) {
    WidgetFixture f(kMenuNote);
    f.c().updateCursor(f.position(0, 1), false, true);
    const auto rows = menuRows(MenuUtils::contextMenuEntries(f.c()));
    EXPECT_EQ(menuLabels(rows), (std::vector<QString>{QStringLiteral("复制"), QStringLiteral("剪切"), QStringLiteral("粘贴"), QStringLiteral("-"),
                                                      QStringLiteral("撤销"), QStringLiteral("重做"), QStringLiteral("-"),
                                                      QStringLiteral("上方添加段"), QStringLiteral("下方添加段")}));
    // Without a selection: copy greyed and off, cut greyed but on; a fresh document cannot undo.
    EXPECT_FALSE(rows[0].enabled);
    EXPECT_TRUE(rows[0].labelStyle.contains(QStringLiteral("#33000000")));
    EXPECT_TRUE(rows[1].enabled);
    EXPECT_TRUE(rows[1].labelStyle.contains(QStringLiteral("#33000000")));
    EXPECT_TRUE(rows[2].enabled && rows[2].labelStyle.isEmpty());
    EXPECT_FALSE(rows[4].enabled);
    EXPECT_TRUE(rows[4].labelStyle.contains(QStringLiteral("#33000000")) && rows[4].hintStyle.contains(QStringLiteral("#33000000")));
    EXPECT_FALSE(rows[5].enabled);
    EXPECT_TRUE(rows[5].hintStyle.contains(QStringLiteral("#80000000")));
    EXPECT_EQ(rows[4].hint, QStringLiteral("Ctrl + Z"));
    EXPECT_EQ(rows[5].hint, QStringLiteral("Ctrl + Y"));
    EXPECT_EQ(rows[7].hint, QStringLiteral("Ctrl + Shift + Enter"));
    EXPECT_EQ(rows[8].hint, QStringLiteral("Ctrl + Enter"));
    // The copy and paste sub-menus.
    const auto entries = MenuUtils::contextMenuEntries(f.c());
    EXPECT_EQ(menuLabels(menuRows(*entries[0].children)),
              (std::vector<QString>{QStringLiteral("复制纯文本"), QStringLiteral("复制富文本"), QStringLiteral("复制 Markdown")}));
    EXPECT_EQ(entries[0].childrenWidth, 200);
    EXPECT_EQ(menuLabels(menuRows(*entries[2].children)), (std::vector<QString>{QStringLiteral("粘贴纯文本"), QStringLiteral("粘贴富文本"),
                                                                                QStringLiteral("粘贴 Markdown"), QStringLiteral("粘贴 HTML")}));
    // With a selection and after an edit: copy on, undo on.
    f.c().insertContent({}, QStringLiteral("x"));
    f.c().setSelection(f.position(0, 0), f.position(0, 2));
    const auto later = menuRows(MenuUtils::contextMenuEntries(f.c()));
    EXPECT_TRUE(later[0].enabled);
    EXPECT_TRUE(later[0].labelStyle.isEmpty());
    EXPECT_TRUE(later[4].enabled);
    EXPECT_TRUE(later[4].labelStyle.isEmpty());
}

TEST(EditMenu, TheTableEntryOnlyInATable) {
    WidgetFixture f(kMenuNote);
    f.tree().cursor = YsCursor::createTableCursor(f.tree(), 1, 0, 1, 0);
    f.tree().applyCursorToEditor();
    ASSERT_TRUE(f.c().currentIsTable());
    const auto entries = MenuUtils::contextMenuEntries(f.c());
    const auto rows = menuRows(entries);
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[3].label, QStringLiteral("表格"));
    EXPECT_EQ(rows[4].label, QStringLiteral("-"));
    EXPECT_EQ(rows[5].label, QStringLiteral("撤销"));
    EXPECT_FALSE(entries[3].childrenWidth);
    EXPECT_EQ(menuLabels(menuRows(*entries[3].children)),
              (std::vector<QString>{QStringLiteral("上方添加行"), QStringLiteral("下方添加行"), QStringLiteral("-"), QStringLiteral("左侧添加列"),
                                    QStringLiteral("右侧添加列"), QStringLiteral("-"), QStringLiteral("删除行"), QStringLiteral("删除列"),
                                    QStringLiteral("-"), QStringLiteral("删除表格")}));
    // A read-only editor offers only the copies.
    EditOptions readOnly;
    readOnly.editable = false;
    WidgetFixture locked(kMenuNote, readOnly);
    locked.tree().cursor = YsCursor::createTableCursor(locked.tree(), 1, 0, 1, 0);
    locked.tree().applyCursorToEditor();
    EXPECT_EQ(menuLabels(menuRows(MenuUtils::contextMenuEntries(locked.c()))), (std::vector<QString>{QStringLiteral("复制")}));
}

TEST(EditMenu, ASecondaryPressOpensItAndAnEntryRunsClosesAndGivesTheFocusBack) {
    WidgetFixture f(kMenuNote);
    QApplication::setActiveWindow(f.window.get());
    f.view->setFocus();
    f.c().updateCursor(f.position(0, 1), false, true);
    const QPoint at = f.pointAt(0, 1);
    QTest::mousePress(f.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(f.view->viewport(), Qt::RightButton, Qt::NoModifier, at);
    ui::DropMenuWidget *menu = openMenu(f);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(f.c().isShowContextMenu);
    EXPECT_EQ(menu->settings().width, 260);
    EXPECT_EQ(menu->settings().itemHeight, 30);
    // Its first level stands at the press point.
    const QRectF anchor = menu->settings().anchorRect;
    EXPECT_EQ(anchor.size(), QSizeF(1, 1));
    EXPECT_EQ(anchor.topLeft().toPoint(), f.view->viewport()->mapTo(f.window.get(), at));
    // Cut without a selection does nothing and the menu stays.
    QTest::mouseClick(menu->rows(0).at(1), Qt::LeftButton);
    f.pump();
    EXPECT_EQ(openMenu(f), menu);
    EXPECT_EQ(f.text(0), QStringLiteral("段落 one"));
    // "下方添加段": a paragraph after the caret's block; the menu goes and the editor has the focus.
    QTest::mouseClick(menu->rows(0).at(8), Qt::LeftButton);
    ASSERT_TRUE(zorv::test::waitUntil([&] { return !f.c().isShowContextMenu; }));
    f.pump();
    EXPECT_EQ(f.count(), 4);
    EXPECT_EQ(f.text(1), QString());
    EXPECT_FALSE(openMenu(f));
    EXPECT_TRUE(f.view->hasFocus());
}

TEST(EditLinkCard, OpenCopyAndEdit) {
    EDITOR_TEST_ON_X_DISPLAY();
    const std::string note = R"([{"type":"text","level":0,"text":"前"},{"type":"text","level":0,"text":"看 ","children":[)"
                             R"({"type":"text","level":0,"text":"文档","url":"https://a.example/doc","bold":true},{"type":"text","level":0,"text":" 后"}]}])";
    WidgetFixture f(note);
    QList<QUrl> opened;
    f.view->urlOpener = [&](const QUrl &url) { opened << url; };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.window.get()));
    // The pointer over the link's second character (a real move on the display); on a busy
    // display a move can come before the window takes the pointer, so it is made again.
    auto hover = [&]() -> QWidget * {
        for (int attempt = 0; attempt < 5 && !f.view->linkCard(); ++attempt) {
            QTest::mouseMove(f.view->viewport(), QPoint(5, 5));
            f.pump();
            QTest::mouseMove(f.view->viewport(), f.pointAt(1, 3) + QPoint(3, 0));
            zorv::test::waitUntil([&] { return f.view->linkCard() != nullptr; }, std::chrono::seconds(3));
        }
        return f.view->linkCard();
    };
    auto press = [&](QWidget *card, const char *name) {
        auto *button = card->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        // The pointer goes onto the card (keeping it, as the pointer leaves the text) and clicks.
        QTest::mouseMove(button, button->rect().center());
        f.pump();
        ASSERT_TRUE(f.view->linkCard());
        QTest::mouseClick(button, Qt::LeftButton);
        // The card goes (while a dialog covers the editor it may stand behind it again).
        if (std::string(name) != "EditLinkEdit") {
            ASSERT_TRUE(zorv::test::waitUntil([&] { return !f.view->linkCard(); }));
        }
    };
    // Open: an http address at once.
    QWidget *card = hover();
    ASSERT_TRUE(card);
    press(card, "EditLinkOpen");
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://a.example/doc"))}));
    // Copy: the address on the clipboard, the card gone.
    card = hover();
    ASSERT_TRUE(card);
    press(card, "EditLinkCopy");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://a.example/doc"));
    // Edit: both fields prefilled; the new text and address are written into the document as one step.
    card = hover();
    ASSERT_TRUE(card);
    press(card, "EditLinkEdit");
    ASSERT_TRUE(zorv::test::waitUntil([&] { return shownDialog(f) != nullptr; }));
    auto *dialog = shownDialog(f);
    auto *text = dialog->findChild<QLineEdit *>(QStringLiteral("EditLinkText"));
    auto *url = dialog->findChild<QLineEdit *>(QStringLiteral("EditLinkUrl"));
    ASSERT_TRUE(text && url);
    EXPECT_EQ(text->text(), QStringLiteral("文档"));
    EXPECT_EQ(url->placeholderText(), QStringLiteral("https://a.example/doc"));
    text->setText(QStringLiteral("新文档"));
    url->setText(QStringLiteral("https://b.example/new"));
    dialog->choose(QStringLiteral("确定"));
    f.pump();
    const Json stored = Json::parse(yDocToJsonUtf8(*f.doc));
    const std::string dump = stored.dump();
    EXPECT_NE(dump.find("新文档"), std::string::npos) << dump;
    EXPECT_NE(dump.find("https://b.example/new"), std::string::npos);
    EXPECT_EQ(dump.find("https://a.example/doc"), std::string::npos);
    EXPECT_NE(dump.find("\"bold\":true"), std::string::npos) << "the run keeps its style";
    EXPECT_EQ(f.text(1), QStringLiteral("看 新文档 后"));
    f.c().undo();
    EXPECT_EQ(f.text(1), QStringLiteral("看 文档 后"));
    EXPECT_NE(yDocToJsonUtf8(*f.doc).find("https://a.example/doc"), std::string::npos);
}

TEST(EditLinkCard, OnlyWebAndMailAddressesOpenAtOnce) {
    struct Case {
        const char *url;
        LinkOpening opening;
    };
    const Case cases[] = {
        {"https://a.example/x", LinkOpening::open},   {"HTTP://A.EXAMPLE", LinkOpening::open},
        {"mailto:a@b.example", LinkOpening::open},    {"file:///etc/passwd", LinkOpening::ask},
        {"zorvline://note/1", LinkOpening::ask},      {"javascript:alert(1)", LinkOpening::ask},
        {"", LinkOpening::refuse},                     {"www.example.com", LinkOpening::refuse},
        {"http://exa mple.com/%zz", LinkOpening::refuse}, {"   ", LinkOpening::refuse},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LinkUtils::classify(QString::fromUtf8(c.url)), c.opening) << c.url;
    // Another scheme asks first: "打开" opens it, "取消" does not.
    WidgetFixture f(R"([{"type":"text","level":0,"text":"x"}])");
    QList<QUrl> opened;
    f.view->urlOpener = [&](const QUrl &url) { opened << url; };
    LinkUtils::openLink(f.c(), QStringLiteral("file:///etc/passwd"));
    f.pump();
    auto *question = shownDialog(f);
    ASSERT_TRUE(question);
    EXPECT_TRUE(opened.isEmpty());
    question->choose(QStringLiteral("取消"));
    f.pump();
    EXPECT_TRUE(opened.isEmpty());
    LinkUtils::openLink(f.c(), QStringLiteral("zorvline://note/1"));
    ASSERT_TRUE(zorv::test::waitUntil([&] { return shownDialog(f) != nullptr; }));
    shownDialog(f)->choose(QStringLiteral("打开"));
    f.pump();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("zorvline://note/1"))}));
    // An address that does not parse does nothing, without a question.
    LinkUtils::openLink(f.c(), QStringLiteral("http://exa mple.com/%zz"));
    f.pump();
    EXPECT_FALSE(shownDialog(f));
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
} // namespace editortest
