// The kit's thin scroll bars as the user sees them: a 5-wide grey handle with a gap of 1 at
// the outer edge and 2 at the ends, no arrows, a transparent track, darker under the pointer,
// the same under a parent's style sheet, and on the phone's lists and pages.
#include "kit_test_window.h"
#include "thin_scroll_bar_check.h"
#include "features/ai/mobile/chat/full_content/full_content_page.h"
#include "kit/mobile/mobile_touch_scroll.h"
#include "kit/desktop/desktop_transparent.h"
#include "kit/desktop/thin_scroll_bar_style.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

// The handle's grey laid over a ground.
QColor thinOver(const QColor &ground, bool hovered) {
    const QColor handle = ThinScrollBarStyle::handleColor(hovered);
    const double a = handle.alphaF();
    const auto mix = [a](int g, int h) { return int(std::lround(g * (1 - a) + h * a)); };
    return QColor(mix(ground.red(), handle.red()), mix(ground.green(), handle.green()), mix(ground.blue(), handle.blue()));
}

bool thinNear(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

// A scroll area filling a 300 × 300 window on a white ground.
struct ThinRig {
    KitWindow w{QSize(300, 300)};
    QScrollArea *area = new QScrollArea;

    ThinRig(QSize content, const QString &parentSheet = QString()) {
        QPalette pal = w.window.palette();
        pal.setColor(QPalette::Window, Qt::white);
        w.window.setPalette(pal);
        w.window.setAutoFillBackground(true);
        if (!parentSheet.isEmpty())
            w.window.setStyleSheet(parentSheet);
        auto *inner = new QWidget;
        inner->setFixedSize(content);
        area->setWidget(inner);
        makeTransparentScrollArea(area);
        makeThinScrollBars(area);
        area->setParent(&w.window);
        area->setGeometry(0, 0, 300, 300);
        area->show();
        w.settle();
    }
    QImage shot() {
        w.settle();
        return w.window.grab().toImage();
    }
    // The handle's run of pixels along the bar's middle line: first and last, -1 when none.
    std::pair<int, int> handleRun(const QImage &image, QScrollBar *bar) {
        const bool vertical = bar->orientation() == Qt::Vertical;
        const QRect g(bar->mapTo(&w.window, QPoint(0, 0)), bar->size());
        const int line = vertical ? g.left() + 2 : g.top() + 2;
        int first = -1, last = -1;
        const int from = vertical ? g.top() : g.left(), to = vertical ? g.bottom() : g.right();
        for (int i = from; i <= to; ++i) {
            const QColor c = image.pixelColor(vertical ? line : i, vertical ? i : line);
            if (c != QColor(Qt::white)) {
                if (first < 0)
                    first = i - from;
                last = i - from;
            }
        }
        return {first, last};
    }
};

} // namespace

TEST(ThinScrollBars, HandleSizeGapsAndColourAlongBothAxes) {
    struct Case {
        const char *name;
        QSize content;
        Qt::Orientation orientation;
        QString parentSheet;
    };
    const std::vector<Case> cases = {
        {"vertical", QSize(200, 2000), Qt::Vertical, QString()},
        {"horizontal", QSize(2000, 200), Qt::Horizontal, QString()},
        // A sheet on a parent (the app has one) must not bring back the stock bar.
        {"vertical under a sheet", QSize(200, 2000), Qt::Vertical, QStringLiteral("QMenu { border: none; }")},
        {"horizontal under a sheet", QSize(2000, 200), Qt::Horizontal, QStringLiteral("QMenu { border: none; }")},
    };
    for (const Case &c : cases) {
        ThinRig rig(c.content, c.parentSheet);
        QScrollBar *bar = c.orientation == Qt::Vertical ? rig.area->verticalScrollBar() : rig.area->horizontalScrollBar();
        QScrollBar *other = c.orientation == Qt::Vertical ? rig.area->horizontalScrollBar() : rig.area->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << c.name;
        EXPECT_FALSE(other->isVisible()) << c.name;
        const bool vertical = c.orientation == Qt::Vertical;
        EXPECT_EQ(vertical ? bar->width() : bar->height(), 6) << c.name;
        EXPECT_EQ(vertical ? bar->height() : bar->width(), 300) << c.name;
        EXPECT_EQ(vertical ? rig.area->viewport()->width() : rig.area->viewport()->height(), 294) << c.name;

        for (bool atEnd : {false, true}) {
            bar->setValue(atEnd ? bar->maximum() : 0);
            const QImage image = rig.shot();
            const auto [first, last] = rig.handleRun(image, bar);
            // No arrows: the handle runs from 2 past the start, or to 2 before the end.
            if (atEnd)
                EXPECT_EQ(last, 297) << c.name;
            else
                EXPECT_EQ(first, 2) << c.name;
            // The length follows the share of the content in view: 296 × 300 / 2000.
            EXPECT_NEAR(last - first + 1, 44, 1) << c.name << " at end " << atEnd;
            // Across the bar: 5 of handle and a gap of 1 at the outer edge.
            const QPoint origin = bar->mapTo(&rig.w.window, QPoint(0, 0));
            const int along = origin.y() * vertical + origin.x() * !vertical + (first + last) / 2;
            for (int across = 0; across < 6; ++across) {
                const QPoint p = vertical ? QPoint(origin.x() + across, along) : QPoint(along, origin.y() + across);
                const QColor expected = across < 5 ? thinOver(Qt::white, false) : QColor(Qt::white);
                EXPECT_TRUE(thinNear(image.pixelColor(p), expected))
                    << c.name << " across " << across << ": " << image.pixelColor(p).name().toStdString();
            }
            // The track is transparent away from the handle.
            const int away = atEnd ? 20 : 280;
            const QPoint trackAt = vertical ? QPoint(origin.x() + 2, away) : QPoint(away, origin.y() + 2);
            EXPECT_EQ(image.pixelColor(trackAt), QColor(Qt::white)) << c.name;
        }
    }
}

TEST(ThinScrollBars, ALongContentKeepsAHandleOfTwentyFour) {
    ThinRig rig(QSize(200, 200000));
    QScrollBar *bar = rig.area->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    const auto [first, last] = rig.handleRun(rig.shot(), bar);
    EXPECT_EQ(last - first + 1, ThinScrollBarStyle::minimumHandleLength);
}

TEST(ThinScrollBars, TheHandleDarkensUnderThePointerAndDragsTheContent) {
    ThinRig rig(QSize(200, 2000));
    QScrollBar *bar = rig.area->verticalScrollBar();
    const QPoint onHandle(296, 20);
    const QPoint onTrack(296, 200);
    rig.w.moveTo(onTrack);
    EXPECT_TRUE(thinNear(rig.shot().pixelColor(onHandle), thinOver(Qt::white, false)));
    rig.w.moveTo(onHandle);
    EXPECT_TRUE(thinNear(rig.shot().pixelColor(onHandle), thinOver(Qt::white, true)))
        << rig.shot().pixelColor(onHandle).name().toStdString();
    rig.w.moveTo(onTrack);
    EXPECT_TRUE(thinNear(rig.shot().pixelColor(onHandle), thinOver(Qt::white, false))) << "back when the pointer leaves";

    // Dragging the handle down by 100 moves the content by 100 × 2000 / 296 or so.
    rig.w.moveTo(onHandle);
    rig.w.pressAt(onHandle);
    for (int dy = 10; dy <= 100; dy += 10)
        QTest::mouseMove(rig.w.handle(), onHandle + QPoint(0, dy));
    rig.w.releaseAt(onHandle + QPoint(0, 100));
    rig.w.settle();
    EXPECT_NEAR(bar->value(), 100 * 1700 / (296 - 44), 12);
    // A click on the track after the handle pages on by a viewport.
    const int dragged = bar->value();
    rig.w.settle();
    rig.w.clickAt(QPoint(296, 250));
    EXPECT_EQ(bar->value(), dragged + bar->pageStep());
}

TEST(ThinScrollBars, ThePhoneListsHaveThemToo) {
    // A phone list that follows the finger has the thin bar, not the stock one with arrows.
    QScrollArea phone;
    EXPECT_FALSE(ThinScrollBarStyle::isApplied(phone.verticalScrollBar()));
    new MobileTouchScroll(&phone);
    EXPECT_TRUE(ThinScrollBarStyle::isApplied(phone.verticalScrollBar()));
    EXPECT_TRUE(phone.verticalScrollBar()->styleSheet().isEmpty()) << "painted, not a style sheet";
    EXPECT_EQ(phone.verticalScrollBar()->sizeHint().width(), 6);

    // A phone page's own scroll area: the full text of a long reply.
    KitWindow w(QSize(390, 400));
    auto *controller = new FullContentController(QStringLiteral("一段很长的回复。\n\n").repeated(60), false, QDateTime::currentDateTime());
    auto *page = new FullContentPage(controller, &w.window);
    controller->setParent(page);
    page->setGeometry(w.window.rect());
    page->show();
    ASSERT_TRUE(test::waitUntil([&] { return page->viewer() != nullptr; }));
    w.settle();
    EXPECT_TRUE(allScrollBarsThin(page));
    QScrollArea *scroll = nullptr;
    for (QWidget *p = page->viewer(); p && !scroll; p = p->parentWidget())
        scroll = qobject_cast<QScrollArea *>(p);
    ASSERT_TRUE(scroll);
    // The viewer shows its measured height once its reading is done (on a worker): wait by time.
    ASSERT_TRUE(test::waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); })) << "the reply is longer than the page";
    EXPECT_EQ(scroll->verticalScrollBar()->width(), ThinScrollBarStyle::thickness);

    // A text box with a style sheet of its own (the phone's spec editor has one) keeps the thin
    // bar: 6 wide, its grey handle at the top.
    KitWindow box(QSize(300, 200));
    QPalette pal = box.window.palette();
    pal.setColor(QPalette::Window, Qt::white);
    box.window.setPalette(pal);
    box.window.setAutoFillBackground(true);
    auto *edit = new QPlainTextEdit(&box.window);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    makeThinScrollBars(edit);
    edit->setPlainText(QStringLiteral("一行\n").repeated(200));
    edit->setGeometry(0, 0, 300, 200);
    edit->show();
    box.settle();
    QScrollBar *bar = edit->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->width(), ThinScrollBarStyle::thickness);
    const QImage image = box.window.grab().toImage();
    const QPoint onHandle = bar->mapTo(&box.window, QPoint(2, ThinScrollBarStyle::endGap + 4));
    EXPECT_TRUE(thinNear(image.pixelColor(onHandle), thinOver(Qt::white, false))) << image.pixelColor(onHandle).name().toStdString();
}

TEST(ThinScrollBars, TheHandleShowsThePixelsOfItsRoundedShapeAtEveryLengthAndPlace) {
    // The handle is drawn from kept pictures; it must show what filling its rounded shape shows,
    // on an opaque and a translucent ground, at the bar's offset inside a window, in both colours.
    struct Ground {
        const char *name;
        QImage::Format format;
    };
    const std::vector<Ground> grounds = {{"opaque", QImage::Format_RGB32},
                                         {"translucent", QImage::Format_ARGB32_Premultiplied}};
    const auto paintGround = [](QImage &image) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixelColor(x, y, QColor((x * 37) % 256, (y * 11) % 256, ((x + y) * 5) % 256,
                                                 image.hasAlphaChannel() ? 60 + (y * 3) % 196 : 255));
    };
    int compared = 0;
    for (const Ground &ground : grounds) {
        for (Qt::Orientation orientation : {Qt::Vertical, Qt::Horizontal}) {
            const bool vertical = orientation == Qt::Vertical;
            for (int barLength : {20, 31, 300, 901, 2400}) {
                for (int position : {0, 1, 37, 100}) {
                    for (bool hovered : {false, true}) {
                        QStyleOptionSlider bar;
                        bar.orientation = orientation;
                        bar.rect = vertical ? QRect(0, 0, ThinScrollBarStyle::thickness, barLength)
                                            : QRect(0, 0, barLength, ThinScrollBarStyle::thickness);
                        bar.minimum = 0;
                        bar.maximum = 100;
                        bar.pageStep = 50;
                        bar.sliderPosition = bar.sliderValue = position;
                        bar.subControls = QStyle::SC_All;
                        bar.activeSubControls = hovered ? QStyle::SC_ScrollBarSlider : QStyle::SC_None;
                        bar.state = QStyle::State_Enabled | (hovered ? QStyle::State_MouseOver : QStyle::State_None);
                        ThinScrollBarStyle *style = ThinScrollBarStyle::instance();
                        const QRect handle =
                            style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, nullptr);
                        ASSERT_FALSE(handle.isEmpty());
                        // The bar sits at an offset in its window, as a widget's painter has it.
                        const QPoint offset(3, 7);
                        QImage drawn(bar.rect.size() + QSize(10, 14), ground.format);
                        paintGround(drawn);
                        QImage expected = drawn.copy();
                        {
                            QPainter p(&drawn);
                            p.translate(offset);
                            style->drawComplexControl(QStyle::CC_ScrollBar, &bar, &p, nullptr);
                        }
                        {
                            QPainter p(&expected);
                            p.translate(offset);
                            p.setRenderHint(QPainter::Antialiasing);
                            p.setPen(Qt::NoPen);
                            p.setBrush(ThinScrollBarStyle::handleColor(hovered));
                            p.drawRoundedRect(QRectF(handle), ThinScrollBarStyle::handleRadius,
                                              ThinScrollBarStyle::handleRadius);
                        }
                        ++compared;
                        if (drawn == expected)
                            continue;
                        int differing = 0;
                        QPoint firstAt;
                        for (int y = 0; y < drawn.height(); ++y)
                            for (int x = 0; x < drawn.width(); ++x)
                                if (drawn.pixel(x, y) != expected.pixel(x, y) && differing++ == 0)
                                    firstAt = QPoint(x, y);
                        ADD_FAILURE() << ground.name << (vertical ? " vertical" : " horizontal") << " bar " << barLength
                                      << " at " << position << (hovered ? " hovered" : "") << ": " << differing
                                      << " pixels differ, first at " << firstAt.x() << "," << firstAt.y() << " handle "
                                      << handle.y() << "+" << handle.height();
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 2 * 2 * 5 * 4 * 2);
}
