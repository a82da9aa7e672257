// Note cards on drawboards: how stored card data is read (key aliases, status spellings and
// flags, seconds against milliseconds, dates), the stored form, the texts and colours per
// status, the plain text, and taps on a real canvas (a double tap opens the note only with the
// select tool).
#include "testsupport/test_support.h"
#include "parts/editor/drawboard/zorv_draw_note_card_builder.h"
#include "parts/editor/drawboard/zorv_draw_note_card_data.h"
#include "zorv_draw/canvas/canvas_controller.h"
#include "zorv_draw/elements/widget_elements.h"
#include "zorvline_shared/json.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Parses a JSON literal and hands it to fromWidgetData, so the tests that use it start from raw
// stored data rather than from hand-filled fields. The first test checks the fields that come out
// and the form written back by toWidgetData; the second feeds the same kind of record to the text,
// palette and plain text functions. The last one leaves parsing aside: it builds card elements,
// gets their builder from the widget registry and sends pointer events to the views. That test
// swaps the shared openNote hook for a recorder and puts the saved one back at the end.
ZorvDrawNoteCardData noteCardRead(const char *json) { return ZorvDrawNoteCardData::fromWidgetData(Json::parse(json)); }

} // namespace

// Works through a table of raw records first, then the time formats, then the written form.
// Malformed input has to yield a usable status or an empty time, never a failed read.
TEST(DrawboardNoteCard, StoredDataIsReadTolerantly) {
    struct Case {
        const char *json;
        ZorvDrawNoteCardStatus status;
        const char *uuid;
        const char *title;
    };
    using S = ZorvDrawNoteCardStatus;
    // The rows also fix which rule wins. A true flag beats the status text: deleted 1 with status
    // "ready" reads as deleted. Loading beats deleted when both are set, and the string "no"
    // counts as false. An unknown status falls back on the uuid: ready when there is one, missing
    // when there is none. A root that is not an object reads like an empty record.
    const Case cases[] = {
        {R"({"noteId":"  u-1  ","label":"标题"})", S::ready, "u-1", "标题"},
        {R"({"uuid":"u","status":"Not_Found"})", S::missing, "u", ""},
        {R"({"uuid":"u","status":"not-found"})", S::missing, "u", ""},
        {R"({"uuid":"u","status":"NOT FOUND"})", S::missing, "u", ""},
        {R"({"uuid":"u","state":"Pending"})", S::loading, "u", ""},
        {R"({"uuid":"u","status":"Removed"})", S::deleted, "u", ""},
        {R"({"uuid":"u","status":"Failure"})", S::error, "u", ""},
        {R"({"uuid":"u","isDeleted":"no"})", S::ready, "u", ""},
        {R"({"uuid":"u","deleted":1,"status":"ready"})", S::deleted, "u", ""},
        {R"({"uuid":"u","loading":true,"deleted":true})", S::loading, "u", ""},
        {R"({"status":"whatever"})", S::missing, "", ""},
        {R"({"uuid":"u","status":"whatever"})", S::ready, "u", ""},
        {R"({"targetNoteUuid":5,"title":true})", S::ready, "5", "true"},
        {R"([1,2])", S::missing, "", ""},
    };
    for (const Case &c : cases) {
        const ZorvDrawNoteCardData d = noteCardRead(c.json);
        EXPECT_EQ(d.status, c.status) << c.json;
        EXPECT_EQ(d.noteUuid, QString::fromUtf8(c.uuid)) << c.json;
        EXPECT_EQ(d.title, QString::fromUtf8(c.title)) << c.json;
    }
    // Seconds up to ten thousand million, milliseconds above, numbers or digits alike.
    const auto at = [](const char *json) { return noteCardRead(json).updateTime; };
    // 1700000000 is below the limit and is multiplied by 1000, so it meets the millisecond form of
    // the same instant.
    EXPECT_EQ(at(R"({"updateTime":1700000000})"), at(R"({"updateTime":1700000000000})"));
    EXPECT_EQ(at(R"({"updatedAt":"1700000000"})"), at(R"({"updateTime":1700000000000})"));
    // The limit itself still counts as seconds: 10000000000 becomes 10000000000000 ms, while one
    // more is taken as milliseconds unchanged.
    EXPECT_EQ(at(R"({"updateTime":10000000000})")->millisecondsSinceEpoch(), 10000000000000LL);
    EXPECT_EQ(at(R"({"updateTime":10000000001})")->millisecondsSinceEpoch(), 10000000001LL);
    // A date without a time means midnight in local time, not UTC.
    EXPECT_EQ(at(R"({"modifiedTime":"2024-05-01"})"), Moment::local(2024, 5, 1));
    // Unreadable text and a number far beyond any 64-bit time, such as 1e300, both leave the time
    // empty.
    EXPECT_FALSE(at(R"({"updateTime":"next tuesday"})"));
    EXPECT_FALSE(at(R"({"updateTime":1e300})"));

    // Written back: the stored keys, "label" only with a title and "text" only with an excerpt.
    const Json stored = noteCardRead(R"({"noteId":" u-1 ","label":"标题"})").toWidgetData();
    // The alias noteId comes back as noteUuid, trimmed, and the derived status is written out.
    // There is no "text" key here because the excerpt is empty.
    EXPECT_EQ(stored, Json::parse(R"({"noteUuid":"u-1","title":"标题","previewContent":"","noteType":"",
                                     "updateTime":null,"status":"ready","label":"标题"})"));
}

TEST(DrawboardNoteCard, TextsColoursAndPlainTextFollowTheStatus) {
    struct Case {
        const char *json;
        const char *title;
        const char *preview;
        const char *footer;
        quint32 accent;
    };
    // A blank title such as " " counts as no title. Loading keeps a stored title but replaces the
    // excerpt. The note type picks the accent only for a ready card: the deleted mindmap is grey,
    // not 0x6D5BD0.
    const Case cases[] = {
        {R"({"uuid":"u","title":" ","previewContent":""})", "未命名笔记", "暂无摘要", "未记录更新时间", 0x2563EB},
        {R"({"uuid":"u","noteType":"mindmap","title":"图","previewContent":"摘"})", "图", "摘", "未记录更新时间", 0x6D5BD0},
        {R"({"uuid":"u","noteType":"drawboard","title":"板"})", "板", "暂无摘要", "未记录更新时间", 0xB85C00},
        {R"({"uuid":"u","status":"loading","title":"有标题","previewContent":"有摘要"})", "有标题", "正在加载笔记内容", "正在加载", 0x6B7280},
        {R"({"uuid":"u","status":"loading"})", "正在加载笔记", "正在加载笔记内容", "正在加载", 0x6B7280},
        {R"({"uuid":"u","status":"deleted","noteType":"mindmap"})", "笔记已删除", "目标笔记已删除", "目标已删除", 0x6B7280},
        {R"({"uuid":"u","status":"missing"})", "笔记不可用", "目标笔记不存在或无权访问", "目标不存在", 0x6B7280},
        {R"({"uuid":"u","status":"error"})", "笔记加载失败", "笔记内容暂时无法加载", "加载失败", 0x6B7280},
    };
    for (const Case &c : cases) {
        const ZorvDrawNoteCardData d = noteCardRead(c.json);
        EXPECT_EQ(ZorvDrawNoteCardTexts::displayTitle(d), QString::fromUtf8(c.title)) << c.json;
        EXPECT_EQ(ZorvDrawNoteCardTexts::displayPreview(d), QString::fromUtf8(c.preview)) << c.json;
        EXPECT_EQ(ZorvDrawNoteCardTexts::footer(d), QString::fromUtf8(c.footer)) << c.json;
        // The mask drops the alpha byte, since the table holds plain RGB values.
        EXPECT_EQ(ZorvDrawNoteCardPalette::forData(d).accent.rgb() & 0xFFFFFF, c.accent) << c.json;
    }
    EXPECT_EQ(ZorvDrawNoteCardTexts::previewUnavailableLabel(noteCardRead(R"({"uuid":"u","status":"deleted"})")),
              QStringLiteral("目标笔记已删除，暂不可预览"));
    // Only the beginning is compared, down to the minute, so the check does not depend on what may
    // follow.
    EXPECT_TRUE(ZorvDrawNoteCardTexts::footer(noteCardRead(R"({"uuid":"u","updateTime":"2026-12-18T09:30:00"})"))
                    .startsWith(QStringLiteral("更新 2026-12-18 09:30")));
    // Plain text: title and excerpt, never the status texts.
    EXPECT_EQ(extractZorvDrawNoteCardPlainText(Json::parse(R"({"title":" A ","previewContent":"B"})")), QStringLiteral("A\nB"));
    EXPECT_EQ(extractZorvDrawNoteCardPlainText(Json::parse(R"({"status":"deleted"})")), QString());
    // A new card at (0, 0).
    const auto card = createZorvDrawNoteCardElement(QPointF(0, 0), QStringLiteral("c"), QStringLiteral("richtext"), QStringLiteral("u"),
                                                    QStringLiteral("摘要"), QStringLiteral("标题"), std::nullopt, 4);
    // The given point is the centre of the card: a size of 320 x 188 puts the edges at 160 and 94
    // on either side of it.
    EXPECT_EQ(card->worldRect().left, -160);
    EXPECT_EQ(card->worldRect().top, -94);
    EXPECT_EQ(card->worldRect().right, 160);
    EXPECT_EQ(card->worldRect().bottom, 94);
    EXPECT_EQ(card->zIndex(), 4);
}

TEST(DrawboardNoteCard, APressSelectsTheCardAndADoubleTapOpensTheNoteOnlyWithTheSelectTool) {
    // The registry lookup below finds a builder for the card's widget type only once the module is
    // registered.
    registerZorvDrawNoteCardModule();
    QStringList opened;
    auto saved = ZorvDrawNoteCardBuilder::openNote;
    ZorvDrawNoteCardBuilder::openNote = [&](const QString &uuid) { opened << uuid; };
    draw::CanvasController canvas;
    const auto ready = createZorvDrawNoteCardElement(QPointF(0, 0), QStringLiteral("ready"), QStringLiteral("richtext"),
                                                     QStringLiteral("u-ready"), QString(), QStringLiteral("甲"), std::nullopt, 1);
    // The deleted card is the ready one with its data read, its status changed and the result
    // written back, so the two differ in status alone.
    ZorvDrawNoteCardData deletedData = ZorvDrawNoteCardData::fromWidgetData(ready->widgetData());
    deletedData.status = ZorvDrawNoteCardStatus::deleted;
    draw::CanvasWidgetElement::Changes changes;
    changes.widgetData = deletedData.toWidgetData();
    const auto deleted = ready->copyWith(changes);
    // Only the ready card is placed on the canvas; the deleted copy goes straight to the builder
    // in the loop.
    canvas.replaceElements({ready});
    auto builder = draw::WidgetElementRegistry::getBuilder(ZorvDrawNoteCardData::widgetType);
    ASSERT_TRUE(builder);
    draw::CanvasWidgetBuildContext context;
    context.controller = &canvas;
    struct Case {
        QString tool;
        std::shared_ptr<const draw::CanvasWidgetElement> element;
        int opens;
    };
    for (const Case &c : {Case{QStringLiteral("select"), ready, 1}, Case{QStringLiteral("pen"), ready, 0},
                          Case{QStringLiteral("select"), deleted, 0}}) {
        opened.clear();
        canvas.setTool(c.tool);
        // Starting with nothing selected, the selection checked after the first tap must come from
        // that tap.
        canvas.deselectAll();
        // A fresh view per case keeps a tap from one case from pairing with a tap of the next.
        auto view = builder->build(*c.element, context);
        view->pointerPress(0, QPointF(10, 10));
        view->pointerRelease(0, QPointF(10, 10));
        // One tap selects under the pen as well, and for a deleted card too; only opening depends
        // on tool and status.
        EXPECT_EQ(canvas.state().selectedIds, QSet<QString>{c.element->id()});
        // The second tap at the same point completes the double tap. The list was cleared for this
        // case, so its size is the number of opens: 1 for select on the ready card, otherwise 0.
        view->pointerPress(0, QPointF(10, 10));
        view->pointerRelease(0, QPointF(10, 10));
        EXPECT_EQ(opened.size(), c.opens) << c.tool.toStdString();
        // Every detail paints.
        QImage image(320, 188, QImage::Format_ARGB32);
        // From a transparent start, any alpha at (160, 2), just inside the middle of the top edge,
        // was painted by the view.
        image.fill(Qt::transparent);
        QPainter p(&image);
        view->paint(p, QSizeF(320, 188));
        p.end();
        EXPECT_NE(image.pixelColor(160, 2).alpha(), 0);
    }
    // The recorder holds a reference to the local list, so the hook must not keep it once this
    // test returns.
    ZorvDrawNoteCardBuilder::openNote = saved;
}
