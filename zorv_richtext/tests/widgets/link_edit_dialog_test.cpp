// Asking for a link's address: the dialog and the sheet chosen by the window's size, what
// each button, the done key and dismissing give back, and the keyboard inset of the sheet.
#include "zorv_richtext/widgets/link_edit_dialog.h"

#include "widgets/popup/editor_overlay_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorv::richtext;

namespace {

// Opens one link prompt over a window of its own and records what the callback delivers. The
// callback holds this object's address, so an instance must stay where it was constructed. Results
// go into a list so that a test can tell no answer, one answer and a repeated answer apart.
struct LinkHarness {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    std::vector<std::optional<QString>> results;
    quint64 route = 0;

    LinkHarness(QSize size, const QString &initial, bool canRemove) {
        window->resize(size);
        window->show();
        pump();
        route = showZorvLinkEditDialog(window.get(), initial, canRemove,
                                       [this](const std::optional<QString> &r) { results.push_back(r); });
        pump();
    }
    static void pump() {
        // Handling one event can queue another, so several rounds run before a test looks at the
        // outcome.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    EditorOverlayHost &host() const { return *EditorOverlayHost::of(window.get()); }
    // Looked up by route on every call, so no form pointer is kept across a close. Content of
    // another type gives null.
    LinkEditForm *form() const { return dynamic_cast<LinkEditForm *>(host().routeContent(route)); }
    bool isSheet() const { return form() && form()->objectName() == QStringLiteral("zorv-link-edit-sheet"); }
    void setField(const QString &text) {
        // Selecting the old address makes the typed keys replace it; without this they would be
        // inserted into the text already there.
        form()->field()->selectAll();
        QTest::keyClicks(form()->field(), text);
    }
};

} // namespace

TEST(LinkEditDialog, ButtonsAndTheDoneKeyGiveTheirResults) {
    enum class Act { apply, enter, remove, cancel, outside, escape };
    struct Case {
        const char *name;
        QSize size;
        QString typed;
        Act act;
        // Three outcomes share this type: nullopt means the prompt was left without a choice, an
        // empty string takes the link off, and other text is the new address. QString compares
        // null and empty as equal, so a blank address and the remove button both match QString().
        std::optional<QString> result;
    };
    const QSize desktop(900, 700), phone(420, 560);
    const Case cases[] = {
        {"apply trims", desktop, "  https://a.example/x y  ", Act::apply, QStringLiteral("https://a.example/x y")},
        {"apply blank", desktop, "   ", Act::apply, QString()},
        {"enter applies", desktop, " b.example ", Act::enter, QStringLiteral("b.example")},
        {"remove", desktop, "kept", Act::remove, QString()},
        {"cancel", desktop, "kept", Act::cancel, std::nullopt},
        {"outside tap", desktop, "kept", Act::outside, std::nullopt},
        {"escape", desktop, "kept", Act::escape, std::nullopt},
        {"sheet apply", phone, " c.example ", Act::apply, QStringLiteral("c.example")},
        {"sheet enter", phone, "d", Act::enter, QStringLiteral("d")},
        {"sheet remove", phone, "d", Act::remove, QString()},
        {"sheet cancel", phone, "d", Act::cancel, std::nullopt},
    };
    for (const Case &c : cases) {
        LinkHarness h(c.size, QStringLiteral("https://old.example"), true);
        ASSERT_NE(h.form(), nullptr) << c.name;
        EXPECT_EQ(h.isSheet(), c.size == phone) << c.name;
        EXPECT_EQ(h.form()->field()->text(), QStringLiteral("https://old.example")) << c.name;
        h.setField(c.typed);
        switch (c.act) {
        case Act::apply: QTest::mouseClick(h.form()->applyButton(), Qt::LeftButton); break;
        case Act::enter: QTest::keyClick(h.form()->field(), Qt::Key_Return); break;
        case Act::remove: QTest::mouseClick(h.form()->removeButton(), Qt::LeftButton); break;
        case Act::cancel: QTest::mouseClick(h.form()->cancelButton(), Qt::LeftButton); break;
        // The click goes to the child under the window's (5, 5), and the same numbers are then
        // read in that child's coordinates. Both name one spot as long as the child starts at the
        // window's origin.
        case Act::outside: QTest::mouseClick(h.window->childAt(5, 5), Qt::LeftButton, {}, QPoint(5, 5)); break;
        case Act::escape: h.host().pop(); break;
        }
        h.pump();
        ASSERT_EQ(h.results.size(), 1u) << c.name;
        EXPECT_EQ(h.results[0], c.result) << c.name;
        EXPECT_FALSE(h.host().contains(h.route)) << c.name;
    }
}

TEST(LinkEditDialog, TextsKeysAndTheRemoveButtonOnlyForExistingLinks) {
    for (const QSize size : {QSize(900, 700), QSize(420, 560)}) {
        LinkHarness without(size, QString(), false);
        EXPECT_EQ(without.form()->removeButton(), nullptr);
        // findChildren searches all levels, so a remove button that was merely hidden would still
        // push the count above 2.
        EXPECT_EQ(without.form()->findChildren<QAbstractButton *>().size(), 2);
        EXPECT_EQ(without.form()->cancelButton()->text(), QStringLiteral("取消"));
        EXPECT_EQ(without.form()->applyButton()->text(), QStringLiteral("应用"));
        EXPECT_EQ(without.form()->field()->placeholderText(), QStringLiteral("https://example.com"));
        // A widget has focus only inside the active window, so the check also passes where the
        // platform activates none. It runs before the second harness shows another window that
        // could take the activation.
        EXPECT_TRUE(without.form()->field()->hasFocus() || !QApplication::activeWindow());
        LinkHarness with(size, QStringLiteral("x"), true);
        ASSERT_NE(with.form()->removeButton(), nullptr);
        EXPECT_EQ(with.form()->removeButton()->text(), QStringLiteral("移除"));
    }
    LinkHarness dialog(QSize(900, 700), QString(), false);
    EXPECT_EQ(dialog.form()->objectName(), QStringLiteral("zorv-link-edit-dialog"));
    EXPECT_EQ(dialog.host().topRouteName(), kLinkEditRouteName);
    // A press on the dialog's own surface does not dismiss it.
    QTest::mouseClick(dialog.form(), Qt::LeftButton, {}, QPoint(4, 4));
    dialog.pump();
    EXPECT_TRUE(dialog.results.empty());
    EXPECT_TRUE(dialog.host().contains(dialog.route));
}

TEST(LinkEditSheet, SitsAboveTheKeyboardAndSwipesAway) {
    // The inset source is static and shared by all sheets, so it has to be put back. Only EXPECT
    // checks stand before the restore; a failing ASSERT there would return early and leave the
    // replacement in force for later tests.
    const auto saved = ZorvLinkEditSheet::keyboardInset;
    ZorvLinkEditSheet::keyboardInset = [] { return 0.0; };
    LinkHarness plain(QSize(420, 560), QString(), false);
    const QRect atRest = plain.form()->geometry();
    // QRect::bottom() is top + height - 1, so adding 1 gives the real lower edge, which must meet
    // the window's height of 560.
    EXPECT_EQ(atRest.bottom() + 1, 560);
    EXPECT_EQ(atRest.width(), 420);

    ZorvLinkEditSheet::keyboardInset = [] { return 200.0; };
    LinkHarness raised(QSize(420, 560), QString(), false);
    const QRect withKeyboard = raised.form()->geometry();
    // The inset makes the sheet taller instead of moving it: a sheet of 180 at rest becomes 380,
    // and the lower edge of its field may then lie at 180 at most.
    EXPECT_EQ(withKeyboard.height(), atRest.height() + 200);
    EXPECT_LE(raised.form()->field()->mapTo(raised.form(), QPoint(0, raised.form()->field()->height())).y(),
              withKeyboard.height() - 200) << "the field stays above the keyboard";
    ZorvLinkEditSheet::keyboardInset = saved;

    // Dragging the sheet down dismisses it with no result.
    QWidget *sheet = plain.form();
    // The drag covers 85 pixels, from y 5 to y 90 in the sheet's own coordinates, with no separate
    // move sent in between.
    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(200, 5));
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(200, 90));
    plain.pump();
    ASSERT_EQ(plain.results.size(), 1u);
    EXPECT_EQ(plain.results[0], std::nullopt);
}
