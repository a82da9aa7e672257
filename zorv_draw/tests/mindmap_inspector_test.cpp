// The inspector's mind-map section over real node elements and the canvas's attached
// mind-map actions: root against child, the to-do, the link, the colours over the theme, the
// theme choice.
#include "canvas_fixtures.h"
#include "mindmap_fixtures.h"

#include "zorv_draw/mindmap/mindmap_link_opener.h"
#include "zorv_draw/ui/mindmap_node_controls.h"
#include "zorv_draw/ui/panel_section.h"
#include "zorv_draw/ui/right_inspector_panel.h"

#include "testsupport/test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zorv::draw {
namespace {

using namespace test;

// Records what it is asked to open; answers as told.
class RecordingOpener : public MindmapLinkOpener {
public:
    // Addresses in the order they were asked for. The link checks compare its size before and
    // after a click to tell whether that click opened something.
    QList<QUrl> opened;
    // What open() reports back. The test flips it to false to bring out the control's failure
    // message.
    bool answer = true;
    // The address is recorded before the answer is given, so a refused open still counts in the
    // list.
    QCoro::Task<bool> open(QUrl uri) override {
        opened << uri;
        co_return answer;
    }
};

// Member order matters: the panel is built from the address of the canvas, so the canvas must be
// declared first and is destroyed last.
struct MindmapInspectorRig {
    CanvasController canvas;
    RightInspectorPanel panel{&canvas};
    // The panel already exists when the actions are attached here; nodes are selected only later,
    // when the controls can find those actions. The last test leaves attach out and gets the same
    // controls disabled.
    MindmapInspectorRig() {
        MindmapActions::attach(&canvas);
        canvas.replaceElements({rootAt(QStringLiteral("root"), {0, 0}), child(QStringLiteral("kid"), QStringLiteral("root"))});
        panel.resize(RightInspectorPanel::kWidth, 1600);
        // Later checks wait on isVisible(), which is true only when the ancestors are shown as
        // well, so the panel has to be shown.
        panel.show();
    }
    // Returns a copy read at the moment of the call, so each expectation sees the current element.
    // The result is dereferenced unchecked: the id must name a readable node.
    MindmapNodeData data(const QString &id) { return *MindmapActions::of(&canvas)->nodeData(id); }
    // Searches the slot afresh on each call, because a change can rebuild the controls and leave
    // an older pointer dangling. Null means there is no slot or no such control in it.
    template <typename T>
    T *find() const {
        return panel.mindmapSlot() ? panel.mindmapSlot()->findChild<T *>() : nullptr;
    }
    MindmapNodeStyleEditor *editor() const { return find<MindmapNodeStyleEditor>(); }
};

TEST(MindmapInspector, ARootShowsTheThemeAboveTheStyleAndAChildOnlyTheStyle) {
    MindmapInspectorRig rig;
    rig.canvas.select(QStringLiteral("root"));
    // isVisibleTo asks whether the section would show along with the panel, so the answer does not
    // depend on the window being on screen yet.
    EXPECT_TRUE(rig.panel.mindmapSection()->isVisibleTo(&rig.panel));
    EXPECT_EQ(rig.panel.mindmapSection()->titleLabel()->text(), u"思维导图");
    auto *theme = rig.find<MindmapThemeDropdown>();
    ASSERT_TRUE(theme);
    ASSERT_TRUE(rig.editor());
    EXPECT_LT(rig.panel.mindmapSlot()->layout()->indexOf(theme), rig.panel.mindmapSlot()->layout()->indexOf(rig.editor()));
    QStringList names;
    for (int i = 0; i < theme->combo()->count(); ++i)
        names << theme->combo()->itemText(i);
    EXPECT_EQ(names, QStringList({"极简白板", "便利贴", "商务卡片", "暗色霓虹"}));
    EXPECT_EQ(theme->combo()->currentText(), u"极简白板");
    // QComboBox sends activated only when a user picks an entry, not on setCurrentIndex, so the
    // signal is emitted by hand to act as that pick.
    theme->combo()->activated(1);
    // The theme was picked with the root selected but is read back through the child, so the
    // choice has to hold for the whole map.
    EXPECT_EQ(MindmapActions::of(&rig.canvas)->themeIdForNode(QStringLiteral("kid")), theme->combo()->itemData(1).toString());

    rig.canvas.select(QStringLiteral("kid"));
    // The dropdown has left the slot, so the theme pointer taken above must not be used from here
    // on.
    EXPECT_FALSE(rig.find<MindmapThemeDropdown>());
    EXPECT_TRUE(rig.editor());

    // A root whose theme is not offered shows no current entry.
    rig.canvas.replaceElements({rawNodeElement(QStringLiteral("classic"),
                                               Json{{"id", "classic"}, {"text", "旧"}, {"isRoot", true}, {"themeId", "classic"}})});
    rig.canvas.select(QStringLiteral("classic"));
    ASSERT_TRUE(rig.find<MindmapThemeDropdown>());
    EXPECT_EQ(rig.find<MindmapThemeDropdown>()->combo()->currentIndex(), -1);

    // Another element: no section.
    rig.canvas.addElement(rectElement("r", {500, 500, 600, 600}));
    rig.canvas.select(QStringLiteral("r"));
    EXPECT_FALSE(rig.panel.mindmapSection()->isVisibleTo(&rig.panel));
}

TEST(MindmapInspector, TodoLinkAndColours) {
    MindmapInspectorRig rig;
    rig.canvas.select(QStringLiteral("kid"));
    ASSERT_TRUE(rig.editor());
    EXPECT_FALSE(rig.editor()->todo()->doneBox()) << "only the switch while the to-do is off";
    rig.editor()->todo()->todoSwitch()->click();
    EXPECT_TRUE(rig.data("kid").todoEnabled);
    ASSERT_TRUE(rig.editor()->todo()->doneBox());
    EXPECT_FALSE(rig.editor()->todo()->doneBox()->isChecked());
    // Editor and box are looked up again for each step, since the click before may have replaced
    // them.
    rig.editor()->todo()->doneBox()->click();
    EXPECT_TRUE(rig.data("kid").todoDone);
    // Both flags are true at this point, so the one click has to clear two of them.
    rig.editor()->todo()->todoSwitch()->click();
    EXPECT_FALSE(rig.data("kid").todoEnabled);
    EXPECT_FALSE(rig.data("kid").todoDone) << "turning it off clears done";

    // Links: none shows "插入" alone.
    EXPECT_EQ(rig.editor()->link()->editButton()->text(), u"插入");
    EXPECT_FALSE(rig.editor()->link()->openButton());
    const struct {
        const char *stored;
        std::optional<const char *> opened;
    } links[] = {
        {"example.com/a b", std::nullopt},
        {"example.com/path", "https://example.com/path"},
        {"  http://a.test/x  ", "http://a.test/x"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"   ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &k : links) {
        const std::optional<QUrl> a = MindmapLinkControl::addressFor(QString::fromUtf8(k.stored));
        if (k.opened) {
            ASSERT_TRUE(a) << k.stored;
            EXPECT_EQ(a->toString(), QString::fromUtf8(*k.opened));
        } else {
            EXPECT_FALSE(a) << k.stored;
        }
    }
    auto opener = std::make_shared<RecordingOpener>();
    // The current opener is shared by the whole process, so the test sets it back to null once the
    // link checks are over.
    MindmapLinkOpenerHolder::setCurrent(opener);
    MindmapActions::of(&rig.canvas)->setNodeLink(QStringLiteral("kid"), QStringLiteral("example.com/path"));
    ASSERT_TRUE(rig.editor()->link()->openButton());
    EXPECT_EQ(rig.editor()->link()->editButton()->text(), u"编辑");
    rig.editor()->link()->openButton()->click();
    // Opening is a coroutine that click() cannot await, so the test waits for the record instead
    // of reading it at once.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return opener->opened.size() == 1; }));
    EXPECT_EQ(opener->opened[0], QUrl(QStringLiteral("https://example.com/path")));
    opener->answer = false;
    // A message only for a control on screen: the rebuilt controls show after this turn.
    ASSERT_TRUE(zorv::test::waitUntil([&] { return rig.editor()->link()->openButton()->isVisible(); }));
    rig.editor()->link()->openButton()->click();
    ASSERT_TRUE(zorv::test::waitUntil([&] { return rig.editor()->link()->message()->isVisible(); }));
    EXPECT_EQ(rig.editor()->link()->message()->text(), u"无法打开链接");
    // Blanks only: a link ("编辑", "打开", "清除") that opens nothing.
    MindmapActions::of(&rig.canvas)->setNodeLink(QStringLiteral("kid"), QStringLiteral("   "));
    if (rig.data("kid").linkUrl && !rig.data("kid").linkUrl->isEmpty()) {
        ASSERT_TRUE(rig.editor()->link()->openButton());
        // Counted before the click, and events are processed after it, so an open that was merely
        // queued would still show up as a difference.
        const qsizetype asked = opener->opened.size();
        rig.editor()->link()->openButton()->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(opener->opened.size(), asked);
    }
    // The edit dialog saves what is typed; "清除" removes the link.
    MindmapActions::of(&rig.canvas)->setNodeLink(QStringLiteral("kid"), QStringLiteral("https://old.test"));
    rig.editor()->link()->editButton()->click();
    QLineEdit *field = nullptr;
    // The dialog is a window of its own, outside the panel, so the field is searched for by object
    // name among the top-level widgets. Hidden windows are passed over.
    ASSERT_TRUE(zorv::test::waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *f = w->findChild<QLineEdit *>(QStringLiteral("MindmapLinkField")); f && w->isVisible())
                field = f;
        return field != nullptr;
    }));
    EXPECT_EQ(field->window()->windowTitle(), u"编辑链接");
    field->setText(QStringLiteral("https://new.test"));
    // Return in the field confirms the dialog. The next line reads the data without waiting, so
    // the save has to happen within this key press.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(rig.data("kid").linkUrl, u"https://new.test");
    rig.editor()->link()->clearButton()->click();
    // A missing link and an empty one both count as removed.
    EXPECT_FALSE(rig.data("kid").linkUrl && !rig.data("kid").linkUrl->isEmpty());
    MindmapLinkOpenerHolder::setCurrent(nullptr);

    // Colours: "跟随主题" only beside a colour of the node's own, and it removes that colour.
    ASSERT_EQ(rig.editor()->colors().size(), 3);
    // Index 0 is the fill: it is the control that gains a reset button once fillColor is set
    // below.
    EXPECT_FALSE(rig.editor()->colors()[0]->resetButton());
    MindmapNodeStyleChanges own;
    own.fillColor = Nullable<Argb>(0xFF123456u);
    MindmapActions::of(&rig.canvas)->setNodeStyle(QStringLiteral("kid"), own);
    ASSERT_TRUE(rig.editor()->colors()[0]->resetButton());
    EXPECT_EQ(rig.editor()->colors()[0]->resetButton()->text(), u"跟随主题");
    EXPECT_EQ(rig.editor()->colors()[0]->color(), 0xFF123456u);
    rig.editor()->colors()[0]->resetButton()->click();
    // The reset has to empty the field. Storing the theme's colour there instead would leave the
    // node with a colour of its own, and the button would stay.
    EXPECT_FALSE(rig.data("kid").fillColor);
    EXPECT_FALSE(rig.editor()->colors()[0]->resetButton());
}

// Built by hand because the rig's constructor attaches the actions. The section must still appear
// and name the theme, with its controls switched off.
TEST(MindmapInspector, WithoutAttachedActionsTheControlsAreDisabled) {
    CanvasController canvas;
    canvas.replaceElements({rootAt(QStringLiteral("root"), {0, 0})});
    RightInspectorPanel panel(&canvas);
    panel.show();
    canvas.select(QStringLiteral("root"));
    ASSERT_TRUE(panel.mindmapSlot());
    auto *theme = panel.mindmapSlot()->findChild<MindmapThemeDropdown *>();
    auto *editor = panel.mindmapSlot()->findChild<MindmapNodeStyleEditor *>();
    ASSERT_TRUE(theme);
    ASSERT_TRUE(editor);
    EXPECT_FALSE(theme->combo()->isEnabled());
    EXPECT_EQ(theme->combo()->currentText(), u"极简白板");
    EXPECT_FALSE(editor->todo()->todoSwitch()->isEnabled());
    EXPECT_FALSE(editor->link()->editButton()->isEnabled());
}

} // namespace
} // namespace zorv::draw
