// The phone main page's costs at 390 × 844 with its four tabs built: a switch to a built tab
// until the window is painted again, and a font-size step (the app font's pixel size, as the
// theme sets it) until the page and its four tabs are re-styled and painted.
#include "testsupport/bench_main.h"
#include "shell/mobile/mobile_main_page.h"
#include "kit/slots/mobile_main_slots.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// A tab's list as a phone tab shows one: 40 rows of a title and a line under it.
QWidget *mobileBenchTab(const QString &name, QWidget *parent) {
    auto *tab = new QWidget(parent);
    auto *box = new QVBoxLayout(tab);
    box->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    for (int i = 0; i < 40; ++i) {
        auto *row = new QWidget;
        auto *column = new QVBoxLayout(row);
        column->addWidget(new QLabel(name + QStringLiteral(" 第 %1 条：关于季度计划的长标题").arg(i)));
        column->addWidget(new QLabel(QStringLiteral("2025-03-12 09:30 · 工作 · 读书笔记")));
        rows->addWidget(row);
    }
    scroll->setWidget(list);
    box->addWidget(scroll);
    return tab;
}

// The notes and documents tabs' controllers with nothing to show: the page needs them to build
// those tabs' views.
class MobileBenchNotes : public ui::MvcController, public MobileNoteTabSource {
public:
    using ui::MvcController::MvcController;
    ui::ChangeNotifier *changes() override { return this; }
    QStringList tagList() const override { return {}; }
    QStringList selectedTags() const override { return {}; }
    void toggleTag(const QString &) override {}
    QMap<QDate, int> dayCounts() const override { return {}; }
    std::optional<QDate> selectedDate() const override { return std::nullopt; }
    void updateSelectDate(const QDate &) override {}
    void jumpToTop() override {}
    int segment() const override { return 0; }
    MobileListTabSource *taskController() const override { return nullptr; }
};

struct MobileBenchPage {
    QWidget window;
    MobileMainPage *page = nullptr;
    QImage frame{390, 844, QImage::Format_ARGB32_Premultiplied};

    MobileBenchPage() {
        mobileNoteControllerFactory = [](QObject *owner) -> MobileNoteTabSource * { return new MobileBenchNotes(owner); };
        mobileDocControllerFactory = [](QObject *owner) -> MobileListTabSource * { return new MobileBenchNotes(owner); };
        mobileMessageTabBuilder = [](QWidget *parent) { return mobileBenchTab(QStringLiteral("消息"), parent); };
        mobileMeTabBuilder = [](QWidget *parent) { return mobileBenchTab(QStringLiteral("我的"), parent); };
        mobileNoteTabBuilder = [](MobileNoteTabSource *, QWidget *parent) { return mobileBenchTab(QStringLiteral("笔记"), parent); };
        mobileDocTabBuilder = [](MobileListTabSource *, QWidget *parent) { return mobileBenchTab(QStringLiteral("文档"), parent); };
        auto *controller = new MobileMainController(false);
        page = new MobileMainPage(controller, &window);
        controller->setParent(page);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(page);
        window.resize(390, 844);
        window.show();
        settle();
        // Every tab built once, back on the first.
        for (int tab : {1, 2, 3, 0})
            switchTo(tab);
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    // A tap's work: the index changes, the page rebuilds in the next turn, the window paints.
    void switchTo(int tab) {
        page->mainController()->setIndex(tab);
        settle();
        window.render(&frame);
    }
};

void BM_MobileMainSwitchToABuiltTab(benchmark::State &state) {
    MobileBenchPage bench;
    int tab = 0;
    for (auto _ : state) {
        tab = (tab + 1) % 4;
        bench.switchTo(tab);
        benchmark::DoNotOptimize(bench.frame.constBits());
    }
}
BENCHMARK(BM_MobileMainSwitchToABuiltTab)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_MobileMainFontSizeStepWithFourTabs(benchmark::State &state) {
    MobileBenchPage bench;
    const QFont base = QApplication::font();
    bool larger = false;
    for (auto _ : state) {
        // One step of the theme's font size (16 ↔ 17): the app font's pixel size 14 ↔ 15.
        larger = !larger;
        QFont f = base;
        f.setPixelSize(larger ? 15 : 14);
        QApplication::setFont(f);
        bench.settle();
        bench.window.render(&bench.frame);
        benchmark::DoNotOptimize(bench.frame.constBits());
    }
    QApplication::setFont(base);
}
BENCHMARK(BM_MobileMainFontSizeStepWithFourTabs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

} // namespace

int main(int argc, char **argv) { return zorv::test::runBenchmarks<QApplication>(argc, argv); }
