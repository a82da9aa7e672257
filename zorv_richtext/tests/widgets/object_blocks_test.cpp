// File, callout, embed and divider rows: file sizes, badges, status texts and the failed card;
// the file menu; callout variants and colours, the variant menu and a press anywhere in the
// box; embed chips and pills; a selected divider.
#include "editor_fixtures.h"
#include "widgets/blocks/object_block_renderers.h"
#include "widgets/editor_text_styles.h"
#include "widgets/popup/editor_overlay_host.h"
#include "widgets/popup/editor_popup_menu_kit.h"
#include "widgets/row/block_object_selection_surface.h"
#include "widgets/row/block_semantics.h"
#include "widgets/table/table_grid_metrics.h"
#include "zorv_richtext/inline_node.h"
#include "zorv_richtext/widgets/block_geometry_registry.h"
#include "zorv_richtext/widgets/object_block_action.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace zorv::richtext;
using zorv::Json;

namespace {

// Tests file, callout, embed and divider rows at two levels: plain functions that turn a node, a
// theme or a position into texts, colours or menu entries, and rows built inside an EditorHarness.
// The harness tests fetch a row by its block id, read its geometry and look into a probe struct,
// and compare the fields. A probe is held by value, so after a selection change the tests pump the
// harness and take a new probe. Menu choices are followed to their end: the intent the settings
// callback receives, or the variant in the controller's document.
TEST(FileBlock, SizesTypeLabelsAndStatusTexts) {
    // Values around the unit limits. 1536 / 1024 gives 1.5, while whole results drop the decimal.
    // 1048575 is one byte short of the next unit, so it stays in KB and its 1023.999 rounds up to
    // 1024. TB is the largest unit, so 5 * 1024 TB reads 5120 TB. The LL suffix makes the whole
    // product 64 bits wide; as int it would overflow.
    const std::pair<qint64, const char *> sizes[] = {{1023, "1023 B"},   {1024, "1 KB"},     {1536, "1.5 KB"},
                                                     {10240, "10 KB"},   {1048575, "1024 KB"},
                                                     {5LL * 1024 * 1024 * 1024 * 1024 * 1024, "5120 TB"}};
    for (const auto &[bytes, text] : sizes)
        EXPECT_EQ(formatFileSize(bytes), QString::fromLatin1(text)) << bytes;

    struct LabelCase {
        const char *name, *mime, *label;
    };
    // The part after the last dot of the name comes first, even against a differing MIME type, and
    // is cut to four capitals: markdown gives MARK. Without an extension the MIME subtype is used:
    // svg+xml ends at the plus, vnd.ms-excel loses its dot before the cut and gives VNDM. With
    // neither, or with nothing after the dot, the label is FILE.
    const LabelCase labels[] = {{"report.final.pdf", "text/plain", "PDF"},
                                {"archive.tar.gz", "", "GZ"},
                                {"photo.jpeg?size=2", "", "JPEG"},
                                {"notes.markdown", "", "MARK"},
                                {"README", "image/svg+xml", "SVG"},
                                {"README", "application/vnd.ms-excel", "VNDM"},
                                {"README", "text/plain; charset=utf-8", "PLAI"},
                                {"README", "", "FILE"},
                                {"trailing.", "", "FILE"}};
    for (const LabelCase &c : labels) {
        FileBlockFields fields;
        fields.name = QString::fromLatin1(c.name);
        fields.mimeType = QString::fromLatin1(c.mime);
        EXPECT_EQ(fileTypeLabel(*FileBlockNode::create("f", fields)), QString::fromLatin1(c.label)) << c.name;
    }

    struct StatusCase {
        FileUploadStatus status;
        const char *error, *text;
    };
    // The error text is trimmed before it is joined on. An error of blanks counts as none, so the
    // failed text then ends without the separator dot.
    const StatusCase statuses[] = {{FileUploadStatus::none, "", ""},
                                   {FileUploadStatus::pending, "", "Pending upload"},
                                   {FileUploadStatus::uploading, "", "Uploading"},
                                   {FileUploadStatus::uploaded, "", "Uploaded"},
                                   {FileUploadStatus::failed, "  ", "Upload failed"},
                                   {FileUploadStatus::failed, " disk full ", "Upload failed · disk full"}};
    for (const StatusCase &c : statuses) {
        FileBlockFields fields;
        fields.uploadStatus = c.status;
        fields.uploadError = QString::fromLatin1(c.error);
        // The expected text is read as UTF-8 because of the middle dot, which Latin-1 decoding
        // would split into two characters.
        EXPECT_EQ(fileStatusText(*FileBlockNode::create("f", fields)), QString::fromUtf8(c.text));
    }
}

TEST(FileBlock, TheCardItsFailedLookAndAnUntitledFile) {
    // The failed file has blanks around its MIME type and its error, so the card's subtitle and
    // status also show that both are trimmed. The second file is created without any fields, to
    // reach the fallback texts.
    FileBlockFields failed;
    failed.name = QStringLiteral("季度报告.pdf");
    failed.size = 1536;
    failed.mimeType = QStringLiteral(" application/pdf ");
    failed.uploadStatus = FileUploadStatus::failed;
    failed.uploadError = QStringLiteral(" 网络中断 ");
    test::EditorHarness harness({FileBlockNode::create("f1", failed), FileBlockNode::create("f2"),
                                 test::para("p", "after")},
                                QSize(800, 700));
    const EditorTheme theme = EditorTheme::light();
    const FileBlockRowProbe card = *fileBlockRowProbe(*harness.editor->builtRowNode("f1"));
    EXPECT_EQ(card.badgeLabel, "PDF");
    EXPECT_EQ(card.name, QStringLiteral("季度报告.pdf"));
    EXPECT_EQ(card.subtitle, "application/pdf");
    EXPECT_EQ(card.status, QStringLiteral("Upload failed · 网络中断"));
    EXPECT_EQ(card.size, "1.5 KB");
    EXPECT_TRUE(card.failed);
    EXPECT_EQ(card.statusColor, popupMenuErrorColor(theme));
    EXPECT_NE(card.badgeFill, theme.primaryContainer.value());
    // A failed upload shows in the badge and in the status colour; the border keeps the ordinary
    // table border colour.
    EXPECT_EQ(card.borderColor, tableBorderColor(theme));
    EXPECT_EQ(card.badge.size(), QSizeF(40, 40));

    const FileBlockRowProbe untitled = *fileBlockRowProbe(*harness.editor->builtRowNode("f2"));
    EXPECT_EQ(untitled.name, "Untitled file");
    EXPECT_EQ(untitled.badgeLabel, "FILE");
    // A file without details leaves size and status empty instead of showing a zero size.
    EXPECT_EQ(untitled.size, "");
    EXPECT_EQ(untitled.status, "");
    EXPECT_EQ(fileAccessibleLabel(*FileBlockNode::create("f2")), "untitled file");

    // Selected: the primary border.
    harness.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object("f2", 1, 0)));
    harness.pump();
    EXPECT_EQ(fileBlockRowProbe(*harness.editor->builtRowNode("f2"))->borderColor, theme.primary);
}

// Maps a point local to the box to global coordinates, then into the viewport, and rounds it to
// whole pixels, the form test::clickViewport takes. The box passed in must be the one the point is
// relative to.
QPoint objectBlocksViewportPoint(test::EditorHarness &harness, const RenderBox &box, const QPointF &local) {
    return harness.editor->viewport()->mapFromGlobal(box.renderBox()->localToGlobal(local)).toPoint();
}

TEST(FileBlock, MenuItemsAndTheirEnabling) {
    struct Case {
        int index, count;
        bool editable;
        std::vector<bool> enabled; // the items in order, dividers left out
    };
    // The first block cannot move up (third flag) and the last of three cannot move down (fourth
    // flag). A read-only editor leaves just the first item, copying the block reference, enabled.
    const Case cases[] = {
        {0, 3, true, {true, true, false, true, true, true, true, true}},
        {2, 3, true, {true, true, true, false, true, true, true, true}},
        {1, 3, false, {true, false, false, false, false, false, false, false}},
    };
    const QStringList labels = {"复制块引用", "创建块副本", "上移块", "下移块",
                                "标记为上传中", "标记为已上传", "标记为失败", "删除块"};
    for (const Case &c : cases) {
        const std::vector<EditorPopupMenuEntry> entries = fileBlockMenuEntries(c.index, c.count, c.editable);
        ASSERT_EQ(entries.size(), 12u);
        int item = 0;
        for (const EditorPopupMenuEntry &entry : entries) {
            // The 12 entries hold 8 items; the others are skipped without raising the counter, so
            // item indexes both labels and the enabled flags. Index 7, the delete item, is the one
            // expected to be destructive.
            if (entry.kind != EditorPopupMenuEntry::Kind::item)
                continue;
            EXPECT_EQ(entry.content.label, labels[item]);
            EXPECT_EQ(entry.content.enabled, c.enabled[size_t(item)]) << item;
            EXPECT_EQ(entry.content.destructive, item == 7);
            ++item;
        }
        // Without this count, a menu with fewer items would still pass the comparisons inside the
        // loop.
        EXPECT_EQ(item, 8);
    }
    // Choosing an item sends its action for the block.
    std::vector<ObjectBlockActionIntent> sent;
    test::EditorHarness harness({test::para("p", "x"), FileBlockNode::create("f")}, QSize(800, 700),
                                [&sent](test::EditorHarness &, ZorvRichTextEditorSettings &s) {
                                    s.onObjectBlockAction = [&sent](const ObjectBlockActionIntent &i) { sent.push_back(i); };
                                });
    // A click on the three-dot button opens the menu.
    BlockRenderNode *file = harness.editor->builtRowNode("f");
    const FileBlockRowProbe probe = *fileBlockRowProbe(*file);
    // The row node is the selection surface that wraps the file card. The probe's menu button is
    // relative to the card, so the click below has to start from the box of the surface's child,
    // not from the row's own box.
    auto *surface = dynamic_cast<BlockObjectSelectionSurface *>(file);
    ASSERT_NE(surface, nullptr);
    test::clickViewport(harness, objectBlocksViewportPoint(harness, *surface->child()->box(), probe.menuButton.center()));
    EditorOverlayHost *host = EditorOverlayHost::existingFor(harness.editor);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->topRouteName(), kEditorPopupMenuRouteName);
    // Closes the menu that the click opened, so that the item looked up below belongs to the menu
    // opened directly by openFileBlockMenu.
    host->pop();
    harness.pump();
    ASSERT_TRUE(openFileBlockMenu(*harness.editor->builtRowNode("f")));
    // The object name ends in the integer value of the action. It is computed from the enum, so
    // renumbering the actions does not break the lookup.
    QWidget *row = harness.window->findChild<QWidget *>(
        QStringLiteral("zorv-richtext-popup-menu-item:action:%1").arg(int(ObjectBlockAction::markFileFailed)));
    ASSERT_NE(row, nullptr);
    // Calls the row's activation handler directly, without a mouse event. The static_cast relies
    // on this object name being given to PopupMenuItemRow widgets.
    static_cast<PopupMenuItemRow *>(row)->onActivated();
    harness.pump();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, ObjectBlockAction::markFileFailed);
    EXPECT_EQ(sent[0].blockIndex, 1);
}

TEST(CalloutBlock, VariantsAndColoursInBothThemes) {
    const EditorTheme light = EditorTheme::light();
    const EditorTheme dark = EditorTheme::dark();
    struct Case {
        const char *variant, *normalized;
        QRgb tint, foreground, border;
    };
    // Colours are written as 0xAARRGGBB. The raw variant goes into both functions, so
    // calloutColors has to normalise too: "WARNING " is trimmed and lower-cased, and an unknown
    // name falls back to info. In the light theme the success and danger tints are translucent,
    // with alphas 0x99 and 0xB3, and the other two are opaque.
    const Case cases[] = {{"WARNING ", "warning", 0xFFFFF8E1, 0xFFC97B00, 0xFFFFE082},
                          {"success", "success", 0x99D6E4E0, 0xFF0E1F1B, 0xFFBCD8D0},
                          {"danger", "danger", 0xB3FFDAD6, 0xFF410002, 0xFFF5B8B0},
                          {"whatever", "info", 0xFFF2F0F7, 0xFF46464F, 0xFFD8D5E2}};
    for (const Case &c : cases) {
        EXPECT_EQ(CalloutBlockNode::normalizeVariant(QString::fromLatin1(c.variant)), QString::fromLatin1(c.normalized));
        const CalloutColors colors = calloutColors(light, QString::fromLatin1(c.variant));
        EXPECT_EQ(colors.tint.rgba(), c.tint) << c.variant;
        EXPECT_EQ(colors.foreground.rgba(), c.foreground) << c.variant;
        EXPECT_EQ(colors.border.rgba(), c.border) << c.variant;
    }
    // Dark: scheme colours, tints at their alphas.
    EXPECT_EQ(calloutColors(dark, "success").tint, withAlpha(dark.tertiaryContainer, 96));
    EXPECT_EQ(calloutColors(dark, "success").border, *dark.tertiary);
    EXPECT_EQ(calloutColors(dark, "warning").tint.alpha(), 104);
    EXPECT_EQ(calloutColors(dark, "warning").border, dark.secondary);
    EXPECT_EQ(calloutColors(dark, "danger").tint.alpha(), 104);
    EXPECT_EQ(calloutColors(dark, "info").tint.alpha(), 96);
    EXPECT_EQ(calloutColors(dark, "info").foreground, *dark.onSurfaceVariant);
    EXPECT_EQ(calloutColors(dark, "info").border, *dark.outlineVariant);
}


TEST(CalloutBlock, TheRowItsMenuAndAPressAnywhereInTheBox) {
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        // The variant is an unknown name, so the probe below must report info, and the title must
        // match the node's effective title.
        const auto callout = CalloutBlockNode::create("c", InlineList({TextRun::create("提示的正文")}),
                                                      QStringLiteral("Whatever"));
        test::EditorHarness harness({test::para("p", "before"), callout}, QSize(800, 700),
                                    [readOnly](test::EditorHarness &, ZorvRichTextEditorSettings &s) {
                                        s.readOnly = readOnly;
                                    });
        BlockRenderNode *node = harness.editor->builtRowNode("c");
        ASSERT_NE(node, nullptr);
        const CalloutRowProbe probe = *calloutRowProbe(*node);
        EXPECT_EQ(probe.variant, "info");
        EXPECT_EQ(probe.title, callout->effectiveTitle());
        EXPECT_EQ(probe.variantMenuEnabled, !readOnly);
        // The return value tells whether a menu was opened. In the editable pass this call also
        // leaves the menu open, and the block below needs it to find the success item.
        EXPECT_EQ(openCalloutVariantMenu(*node), !readOnly);
        // The variant menu is no text.
        const QPointF menuGlobal = node->box()->renderBox()->localToGlobal(probe.variantMenu.center());
        EXPECT_TRUE(harness.editor->geometryRegistry().isSelectionExcluded(menuGlobal));
        if (!readOnly) {
            QWidget *success = harness.window->findChild<QWidget *>("zorv-richtext-popup-menu-item:success");
            ASSERT_NE(success, nullptr);
            static_cast<PopupMenuItemRow *>(success)->onActivated();
            harness.pump();
            // Read from the controller's document, where the choice has to arrive; the callout is
            // the second block, hence index 1.
            EXPECT_EQ(dynamic_cast<const CalloutBlockNode &>(*harness.controller.document()->blockOrNull(1)).variant(),
                      "success");
            // The variant change goes through the document, so the row is fetched again before its
            // box is used for the click.
            node = harness.editor->builtRowNode("c");
        }
        // A press on the icon, in the padding: the caret goes into the callout's text.
        test::clickViewport(harness, objectBlocksViewportPoint(harness, *node->box(), QPointF(6, 6)));
        ASSERT_TRUE(harness.controller.selection());
        EXPECT_EQ(harness.controller.selection()->extent.blockId, "c");
        EXPECT_EQ(harness.controller.selection()->extent.path, PositionPath::blockText("c"));
    }
}

TEST(EmbedBlock, ChipTitlePillsAndTheSelectedCard) {
    Json six = Json::object();
    // Six keys against four expected pills show the cut-off: k5 and k6 are dropped. k2 holds a
    // string among numbers, and its pill shows the bare word without JSON quotes.
    for (int i = 1; i <= 6; ++i)
        six["k" + std::to_string(i)] = i == 2 ? Json("two") : Json(i);
    // A type of blanks gives the chip CUSTOM, and the padded fallback text becomes the trimmed
    // title. An empty data object gives no pills.
    test::EditorHarness harness({test::para("p", "x"), BlockEmbedNode::create("e1", "  ", Json::object(), " 说明 "),
                                 BlockEmbedNode::create("e2", "chart", six)},
                                QSize(800, 700));
    const EmbedRowProbe blank = *embedRowProbe(*harness.editor->builtRowNode("e1"));
    EXPECT_EQ(blank.chip, "CUSTOM");
    EXPECT_EQ(blank.title, QStringLiteral("说明"));
    EXPECT_TRUE(blank.pills.isEmpty());
    EXPECT_EQ(blank.outline, QColor(0xFFCFCBE0u));
    const EmbedRowProbe chart = *embedRowProbe(*harness.editor->builtRowNode("e2"));
    EXPECT_EQ(chart.chip, "CHART");
    EXPECT_EQ(chart.pills, QStringList({"k1: 1", "k2: two", "k3: 3", "k4: 4"}));
    EXPECT_FALSE(chart.toolbar);
    // Offset 1 is the position after the object. A collapsed selection there still counts as
    // selecting the card, just as offset 0 does for the file and divider rows.
    harness.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object("e2", 2, 1)));
    harness.pump();
    const EmbedRowProbe selected = *embedRowProbe(*harness.editor->builtRowNode("e2"));
    EXPECT_TRUE(selected.selected);
    EXPECT_EQ(selected.outline, EditorTheme::light().primary);
    // The toolbar rectangle is there just for a selected card, so it is asserted before it is
    // read. It ends 16 short of the card's right edge.
    ASSERT_TRUE(selected.toolbar);
    EXPECT_NEAR(selected.toolbar->right(), selected.card.right() - 16, 0.01);
}

TEST(DividerBlock, ASelectedDividerGrowsInsideItsBorder) {
    test::EditorHarness harness({test::para("p", "x"), DividerBlockNode::create("d")}, QSize(800, 700));
    const DividerRowProbe plain = *dividerRowProbe(*harness.editor->builtRowNode("d"));
    EXPECT_FALSE(plain.selected);
    EXPECT_DOUBLE_EQ(plain.height, 25.6 * 2 + 6);
    EXPECT_DOUBLE_EQ(plain.line.top() - plain.shell.top(), 2.5);
    EXPECT_EQ(plain.dot.size(), QSizeF(6, 6));
    harness.controller.setSelection(DocumentSelection::collapsed(DocumentPosition::object("d", 1, 0)));
    harness.pump();
    const DividerRowProbe selected = *dividerRowProbe(*harness.editor->builtRowNode("d"));
    EXPECT_TRUE(selected.selected);
    // Selecting adds 8 on each side, so the height grows by 16 to 73.2. The line moves in by the
    // same 8: its left is 8 from the shell and its top 8 + 2.5 = 10.5.
    EXPECT_DOUBLE_EQ(selected.height, plain.height + 16);
    EXPECT_DOUBLE_EQ(selected.line.left() - selected.shell.left(), 8);
    EXPECT_DOUBLE_EQ(selected.line.top() - selected.shell.top(), 8 + 2.5);
    EXPECT_EQ(dividerLineColor(EditorTheme::light()), QColor(0xFFE4E1EEu));
    EXPECT_EQ(dividerLineColor(EditorTheme::dark()), *EditorTheme::dark().outlineVariant);
}

} // namespace
