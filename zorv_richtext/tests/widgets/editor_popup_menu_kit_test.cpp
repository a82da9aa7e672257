// The editor's popup-menu look: colours by brightness, the rules of a menu row, dividers,
// the inline toolbar layout, and the holder that closes open editor menus.
#include "widgets/editor_fixtures.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

namespace zorv::richtext {
namespace {

// Checks the menu kit from its plain functions up to live menus in a window. The first tests cover
// colours, the look that a PopupMenuItemContent yields for a theme, row measuring and painting,
// divider trimming and toolbar layout without an overlay host. The last two push the entries of
// sampleMenu() as routes on a harness window's EditorOverlayHost and then click rows or dismiss
// the menus. The dismissal holder is static state that remembers one host at a time, so a test
// that registers menus should leave it empty for the next.
TEST(EditorPopupMenuKit, ColoursFollowTheThemesBrightness) {
    struct Case {
        const char *name;
        // A function pointer lets one loop run all five colour functions against both themes.
        QColor (*color)(const EditorTheme &);
        QRgb light, dark;
    };
    const Case cases[] = {
        {"surface", minimalMenuSurfaceColor, 0xFFF8F9FA, 0xFF292A2D},
        {"border", minimalMenuBorderColor, 0xFFDADCE0, 0xFF4A4C50},
        {"divider", minimalMenuDividerColor, 0xFFE9ECEF, 0xFF383A3E},
        {"hover", minimalMenuHoverColor, 0xFFF1F3F4, 0xFF34363A},
        {"selected", minimalMenuSelectedColor, 0xFFE8EAED, 0xFF3C4043},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.color(EditorTheme::light()).rgba(), c.light) << c.name;
        EXPECT_EQ(c.color(EditorTheme::dark()).rgba(), c.dark) << c.name;
    }
    EXPECT_EQ(popupMenuShadowColor(EditorTheme::dark()), QColor(0, 0, 0, 30));
    const PopupMenuShape shape = popupMenuShape(EditorTheme::dark());
    EXPECT_EQ(shape.radius, 10);
    EXPECT_EQ(shape.borderWidth, 1);
    // The same value as the dark border in the table above: the shape takes its border from the
    // theme too.
    EXPECT_EQ(shape.borderColor.rgba(), 0xFF4A4C50u);
}

TEST(EditorPopupMenuKit, RowRules) {
    const EditorTheme theme = EditorTheme::light();
    // The theme colour is optional and is dereferenced unchecked, so the light theme has to set
    // it.
    const QColor muted = *theme.onSurfaceVariant;
    const QColor error = popupMenuErrorColor(theme);
    // The three flags are the input; label, icon and weight are what look() must answer for them.
    struct Case {
        const char *name;
        bool enabled, selected, destructive;
        QColor label, icon;
        int weight;
    };
    const Case cases[] = {
        {"plain", true, false, false, theme.onSurface, muted, 500},
        {"selected", true, true, false, theme.onSurface, theme.onSurface, 600},
        {"destructive", true, false, true, error, error, 500},
        // Disabled wins over destructive: muted at alpha 110, never the error colour.
        {"disabled destructive", false, false, true, QColor(muted.red(), muted.green(), muted.blue(), 110),
         QColor(muted.red(), muted.green(), muted.blue(), 110), 500},
    };
    for (const Case &c : cases) {
        PopupMenuItemContent content;
        content.icon = QStringLiteral("delete_outlined");
        content.label = QStringLiteral("删除");
        content.enabled = c.enabled;
        content.selected = c.selected;
        content.destructive = c.destructive;
        const PopupMenuItemContent::Look look = content.look(theme);
        EXPECT_EQ(look.labelColor, c.label) << c.name;
        EXPECT_EQ(look.iconColor, c.icon) << c.name;
        EXPECT_EQ(look.labelWeight, c.weight) << c.name;
        // The check mark takes the place of the row's own icon while the row is selected.
        EXPECT_EQ(look.icon, c.selected ? QStringLiteral("check") : QStringLiteral("delete_outlined")) << c.name;
        EXPECT_EQ(look.background, c.selected ? minimalMenuSelectedColor(theme) : QColor(Qt::transparent)) << c.name;
    }
    // A selected row with a toolbar icon name shows the toolbar set's check.
    PopupMenuItemContent named;
    named.iconName = QStringLiteral("table");
    named.selected = true;
    EXPECT_EQ(named.look(theme).iconName, QStringLiteral("check"));
    // Clearing the flag brings the old name back, so look() must not overwrite the content it
    // reads.
    named.selected = false;
    EXPECT_EQ(named.look(theme).iconName, QStringLiteral("table"));
}

TEST(EditorPopupMenuKit, ALongLabelEndsInAnEllipsisOnOneRowOfBoundedWidth) {
    PopupMenuItemContent content;
    content.label = QStringLiteral("一个非常非常长的菜单项标签，远远超过标签的最大宽度，一定会被截断");
    content.trailingText = QStringLiteral("Ctrl+D");
    PopupMenuItemRow row(content, EditorTheme::light());
    EXPECT_TRUE(row.shownLabel().endsWith(QChar(0x2026)));
    // Measured with the row's own font, so the limit of 212 holds for the text with its ellipsis,
    // whatever font is installed.
    EXPECT_LE(QFontMetricsF(row.labelFont()).horizontalAdvance(row.shownLabel()), 212.0);
    EXPECT_EQ(row.sizeHint().height(), 32);
    EXPECT_LE(row.sizeHint().width(), 312);
    content.label = QStringLiteral("复制");
    // The hint is dropped because it would add to the width checked below.
    content.trailingText.reset();
    PopupMenuItemRow shortRow(content, EditorTheme::light());
    EXPECT_EQ(shortRow.shownLabel(), QStringLiteral("复制"));
    // Expected exactly, whatever the font: a row this short gets a minimum width instead of one
    // that follows its text.
    EXPECT_EQ(shortRow.sizeHint().width(), 176);
}

// The columns of a painted row that hold ink (anything away from the white it was drawn on).
std::vector<bool> inkColumns(QWidget &row) {
    QImage image(row.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // With DrawChildren alone, render() leaves out the widget's window background, which could
    // otherwise fill the white image and count as ink.
    row.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    std::vector<bool> ink(size_t(image.width()), false);
    // Each column is scanned down to its first pixel with a grey value under 200; fainter
    // antialiased edges do not count as ink.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height() && !ink[size_t(x)]; ++y)
            ink[size_t(x)] = qGray(image.pixel(x, y)) < 200;
    return ink;
}

TEST(EditorPopupMenuKit, TrailingHintsLineUpAtTheRowsEndInAColumn) {
    const EditorTheme theme = EditorTheme::light();
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    // Without margins each row is as wide as the column, which the fixed positions below rely on.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The middle item has no hint, to show that such a row does not disturb the alignment of the
    // others.
    const std::pair<QString, std::optional<QString>> items[] = {
        {QStringLiteral("复制"), QStringLiteral("Ctrl+C")},
        {QStringLiteral("复制块引用"), std::nullopt},
        {QStringLiteral("全选文档里的内容"), QStringLiteral("Ctrl+Shift+A")},
    };
    std::vector<PopupMenuItemRow *> rows;
    for (const auto &[label, trailing] : items) {
        PopupMenuItemContent content;
        content.icon = QStringLiteral("content_copy");
        content.label = label;
        content.trailingText = trailing;
        rows.push_back(new PopupMenuItemRow(content, theme));
        // The layout hands the row to the column widget as its parent, so the raw pointers in rows
        // are not deleted by the test.
        layout->addWidget(rows.back());
    }
    // Lets show() run the layout without a window appearing on the screen.
    column.setAttribute(Qt::WA_DontShowOnScreen);
    // The height of 96 gives three rows of 32.
    column.resize(260, 96);
    column.show();
    QApplication::processEvents();
    EXPECT_TRUE(rows[1]->trailingTextRect().isEmpty());
    for (PopupMenuItemRow *row : {rows[0], rows[2]}) {
        const QString name = row->content().label;
        ASSERT_EQ(row->width(), 260) << name.toStdString();
        const QRectF trailing = row->trailingTextRect();
        // The row is 260 wide and the end inset is 10, so each hint ends at 250 however long it
        // is.
        EXPECT_DOUBLE_EQ(trailing.right(), 250) << name.toStdString();
        // The label's rectangle is one pixel wider than the space it takes, and the gap is 18: a
        // label ending at 101 lets the hint start at 118 or later.
        EXPECT_GE(trailing.left(), row->labelRect().right() - 1 + 18) << name.toStdString();
        // The painted hint ends at the end inset, and the gap after the label stays empty.
        const std::vector<bool> ink = inkColumns(*row);
        // Stays at -1 when nothing was painted, which then fails the lower bound.
        int last = -1;
        for (int x = 0; x < int(ink.size()); ++x)
            if (ink[size_t(x)])
                last = x;
        // A glyph may end a little before its advance width, so up to 4 pixels are allowed before
        // the inset.
        EXPECT_GE(last, 250 - 4) << name.toStdString();
        EXPECT_LE(last, 250) << name.toStdString();
        // The range starts 2 pixels after the label and stops short of the hint, so antialiased
        // edges are not taken for ink in the gap.
        for (int x = int(row->labelRect().right()) + 2; x < int(trailing.left()) - 1; ++x)
            EXPECT_FALSE(ink[size_t(x)]) << name.toStdString() << " at " << x;
    }
    // Too narrow for both: the label stays whole, the hint starts the gap after it and is cut.
    rows[2]->setFixedWidth(220);
    QApplication::processEvents();
    const QRectF cut = rows[2]->trailingTextRect();
    EXPECT_EQ(rows[2]->shownLabel(), QStringLiteral("全选文档里的内容"));
    // The hint may have no room at all, depending on the font, and then there is no position to
    // check.
    if (!cut.isEmpty()) {
        EXPECT_DOUBLE_EQ(cut.left(), rows[2]->labelRect().right() - 1 + 18);
        // The fixed width is now 220, so the same end inset of 10 puts the limit at 210.
        EXPECT_DOUBLE_EQ(cut.right(), 210);
    }
}

TEST(EditorPopupMenuKit, DividersAreTrimmed) {
    // Sets only the value, as trimming is judged by the order of items and dividers alone.
    auto item = [](QString value) {
        EditorPopupMenuEntry entry;
        entry.value = std::move(value);
        return entry;
    };
    using E = EditorPopupMenuEntry;
    // Covers each case at once: the leading and trailing dividers go, and the two in the middle
    // become one.
    const std::vector<E> entries{E::divider(), item("a"), E::divider(), E::divider(), item("b"), E::divider()};
    QStringList kinds;
    for (const E &e : trimmedMenuDividers(entries))
        kinds << (e.kind == E::Kind::divider ? QStringLiteral("-") : e.value);
    EXPECT_EQ(kinds, (QStringList{"a", "-", "b"}));
    // With no item to separate, nothing is left.
    EXPECT_TRUE(trimmedMenuDividers({E::divider(), E::divider()}).empty());
}

TEST(EditorPopupMenuKit, AnInlineToolbarSitsAboveTheContentFlushWithItsEnd) {
    const BlockFloatingToolbarLayout plain = blockFloatingToolbarLayout(600, QSizeF(300, 100), std::nullopt);
    // The content is only 300 wide but is stretched to the 600 available.
    EXPECT_EQ(plain.content, QRectF(0, 0, 600, 100));
    const BlockFloatingToolbarLayout with = blockFloatingToolbarLayout(600, QSizeF(300, 100), QSizeF(200, 36));
    // Flush with the end: 600 - 200 = 400 for the left edge.
    EXPECT_EQ(*with.toolbar, QRectF(400, 0, 200, 36));
    // The content starts below the toolbar's 36 plus a gap of 6, so at 42; with its height of 100
    // the total is 142.
    EXPECT_EQ(with.content, QRectF(0, 42, 600, 100));
    EXPECT_EQ(with.size, QSizeF(600, 142));
    // Unbounded or not-a-number widths keep the content's own width; a wider toolbar is cut.
    EXPECT_EQ(blockFloatingToolbarLayout(INFINITY, QSizeF(300, 100), std::nullopt).content.width(), 300);
    EXPECT_EQ(blockFloatingToolbarLayout(NAN, QSizeF(300, 100), std::nullopt).content.width(), 300);
    EXPECT_EQ(blockFloatingToolbarLayout(150, QSizeF(300, 100), QSizeF(200, 36)).toolbar->width(), 150);
    // A negative width is handled like an unbounded one.
    EXPECT_EQ(blockFloatingToolbarLayout(-5, QSizeF(300, 100), std::nullopt).content.width(), 300);
}

// Gives a menu with a header, a plain, a selected, a destructive and a disabled row, so that one
// capture shows all the kinds.
std::vector<EditorPopupMenuEntry> sampleMenu() {
    std::vector<EditorPopupMenuEntry> entries;
    auto add = [&](QString value, QString label, QString icon, bool enabled = true, bool selected = false,
                   bool destructive = false, std::optional<QString> trailing = std::nullopt) {
        EditorPopupMenuEntry e;
        e.value = std::move(value);
        e.content.label = std::move(label);
        e.content.icon = std::move(icon);
        e.content.enabled = enabled;
        e.content.selected = selected;
        e.content.destructive = destructive;
        e.content.trailingText = std::move(trailing);
        entries.push_back(std::move(e));
    };
    entries.push_back(EditorPopupMenuEntry::header(QStringLiteral("图片")));
    add("copy", "复制", "content_copy_outlined", true, false, false, QStringLiteral("Ctrl+C"));
    add("left", "左对齐", "format_align_left", true, true);
    entries.push_back(EditorPopupMenuEntry::divider());
    add("delete", "删除图片", "delete_outlined", true, false, true);
    add("deleteOff", "删除（不可用）", "delete_outlined", false, false, true);
    return entries;
}

TEST(EditorPopupMenuKit, MenusShowInTheWindowAndAnswerTheChosenItem) {
    for (const bool dark : {false, true}) {
        test::EditorHarness harness(test::editorParagraphs(3), QSize(600, 400));
        EditorOverlayHost &host = *harness.editor->overlayHost();
        QStringList chosen;
        int closed = 0;
        EditorPopupMenuOptions options;
        options.position = QPoint(40, 30);
        options.theme = dark ? EditorTheme::dark() : EditorTheme::light();
        options.onSelected = [&](const QString &value) { chosen << value; };
        options.onClosed = [&] { ++closed; };
        const quint64 id = showEditorPopupMenu(host, sampleMenu(), options);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(host.topRouteName(), QStringLiteral("zorv-richtext-popup-menu"));
        QCoreApplication::processEvents();
        // The image is in window coordinates, so with the menu at (40, 30) and a pixel ratio of 1
        // the sampled point (44, 90) is 4 pixels inside its left edge, beside the rows' text.
        const QImage shot = harness.window->grab().toImage();
        const QString name = dark ? QStringLiteral("zorv_richtext_popup_menu_dark.png") : QStringLiteral("zorv_richtext_popup_menu_light.png");
        // The picture is for viewing only; the test does not check whether saving worked.
        shot.save(QDir::current().absoluteFilePath(name));
        // The surface colour is in the capture, inside the menu.
        EXPECT_EQ(shot.pixel(40 + 4, 30 + 60) | 0xFF000000u, minimalMenuSurfaceColor(options.theme).rgba());

        // A disabled row answers nothing; an enabled one closes the menu and answers its value.
        auto *disabled = host.routeContent(id)->findChild<PopupMenuItemRow *>(QStringLiteral("zorv-richtext-popup-menu-item:deleteOff"));
        // A row's object name is a fixed prefix plus the entry's value, which is how a test finds
        // one row in the menu.
        auto *copy = host.routeContent(id)->findChild<PopupMenuItemRow *>(QStringLiteral("zorv-richtext-popup-menu-item:copy"));
        ASSERT_TRUE(disabled && copy);
        // The disabled row has to come first, because the click on the enabled one closes the menu
        // that holds both rows.
        for (PopupMenuItemRow *row : {disabled, copy}) {
            const QPoint p(10, 10);
            QMouseEvent pressEvent(QEvent::MouseButtonPress, p, row->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, {});
            // The release passes NoButton as the held buttons, since the left button is no longer
            // down by then.
            QMouseEvent releaseEvent(QEvent::MouseButtonRelease, p, row->mapToGlobal(p), Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(row, &pressEvent);
            QApplication::sendEvent(row, &releaseEvent);
        }
        // One answer after two clicks: the disabled row added nothing and did not close the menu,
        // or the second click would have had no effect.
        EXPECT_EQ(chosen, QStringList{QStringLiteral("copy")});
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(host.canPop());
    }
}

TEST(EditorPopupMenuDismissal, ClosesNestedMenusButNotTheDialogUnderThemAndKeepsANewerRegistration) {
    test::EditorHarness harness(test::editorParagraphs(3), QSize(600, 400));
    EditorOverlayHost &host = *harness.editor->overlayHost();
    auto *dialog = new QWidget;
    dialog->setGeometry(100, 100, 200, 150);
    host.push(dialog, {QStringLiteral("zorv-richtext-image-description-dialog"), false, QColor(0, 0, 0, 80), {}});
    EditorPopupMenuOptions options;
    options.registerForDismissal = true;
    showEditorPopupMenu(host, sampleMenu(), options);
    showEditorPopupMenu(host, sampleMenu(), options);
    // The dialog and two menus; opening the second menu does not replace the first.
    EXPECT_EQ(host.routeCount(), 3);
    EXPECT_EQ(EditorPopupMenuDismissal::registeredHost(), &host);
    // Closes menu routes from the top down and stops at the first route that is not a menu, which
    // is the dialog.
    EditorPopupMenuDismissal::dismiss();
    EXPECT_EQ(host.routeNames(), QStringList{QStringLiteral("zorv-richtext-image-description-dialog")});
    EXPECT_EQ(EditorPopupMenuDismissal::registeredHost(), nullptr);
    // Nothing registered, or a host without menus on top: nothing closes.
    EditorPopupMenuDismissal::dismiss();
    EditorPopupMenuDismissal::dismissFrom(&host);
    EXPECT_EQ(host.routeCount(), 1);

    // A menu of another window registers after this one: closing this one keeps that one.
    test::EditorHarness other(test::editorParagraphs(2), QSize(400, 300));
    const quint64 first = showEditorPopupMenu(host, sampleMenu(), options);
    showEditorPopupMenu(*other.editor->overlayHost(), sampleMenu(), options);
    // The holder now names the other window's host, so removing this menu must clear the
    // registration only if it is still its own.
    host.remove(first);
    EXPECT_EQ(EditorPopupMenuDismissal::registeredHost(), other.editor->overlayHost());
    EditorPopupMenuDismissal::dismiss();
    // One dismissal after the removal reaches the newer menu, which shows that its registration
    // was still usable.
    EXPECT_FALSE(other.editor->overlayHost()->canPop());
    // A menu that does not register leaves the holder alone.
    options.registerForDismissal = false;
    showEditorPopupMenu(host, sampleMenu(), options);
    // The menu is open but opted out, so a later dismiss() would not find it through the holder.
    EXPECT_EQ(EditorPopupMenuDismissal::registeredHost(), nullptr);
}

} // namespace
} // namespace zorv::richtext
