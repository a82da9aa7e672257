// The costs of skills and the skill shop: a 50 MB package of 5,000 files extracted on a
// worker (with the longest pause of the UI loop meanwhile), a page of 20 shop cards
// painted, and a search keystroke over 1,000 global skills (the filter alone, and with
// the list panel rebuilt).
#include "features/ai/service/skill_package/skill_package.h"
#include "testsupport/bench_main.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_controller.h"
#include "features/ai/desktop/employee/skill_tab/skill_tab_view.h"
#include "features/ai/desktop/skill_shop/skill_shop_view.h"
#include "kit/desktop/desktop_sidebar_controls.h"
#include "zorvline_shared/process_memory.h"
#include "zorvline_shared/zip_archive.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <benchmark/benchmark.h>

using namespace zorv;

namespace {

// Made at the first call and removed with its contents at the end of the process; the package and
// the extracted folder share it.
QTemporaryDir &skillBenchDir() {
    static QTemporaryDir dir;
    return dir;
}

// 5,000 files of 10 KB of random bytes (they do not compress): a package of about 50 MB.
const QString &skillBenchPackage() {
    // The package is built once, at the first call, and later calls return the same path. The
    // extraction case calls this before its loop, so the building is not timed.
    static const QString path = [] {
        const QString zip = skillBenchDir().filePath(QStringLiteral("big-skill.zip"));
        ZipWriter writer(zip);
        writer.addBytes(QStringLiteral("SKILL.md"), QByteArray("# big"));
        // A fixed seed gives the same bytes in every run.
        QRandomGenerator random(7);
        for (int i = 0; i < 5000; ++i) {
            // The buffer can start uninitialised because the fill covers it: 10,240 bytes are
            // 2,560 values of four bytes.
            QByteArray bytes(10 * 1024, Qt::Uninitialized);
            random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
            writer.addBytes(QStringLiteral("ref/%1/file-%2.bin").arg(i / 100).arg(i), bytes);
        }
        // The archive is committed before its path is handed out, so callers get a finished file.
        writer.commit();
        return zip;
    }();
    return path;
}

void BM_ExtractPackage50MB5000Files(benchmark::State &state) {
    const QString zip = skillBenchPackage();
    const QString root = skillBenchDir().filePath(QStringLiteral("skills/folder"));
    double worstGap = 0;
    for (auto _ : state) {
        // Both paths are captured by value, so the worker has its own copies.
        QFuture<QString> job = QtConcurrent::run([zip, root] { return SkillPackage::extractInto(zip, root, QStringLiteral("big")); });
        // The UI loop keeps turning meanwhile: a 1 ms timer, and the longest gap between its turns.
        QTimer tick;
        QElapsedTimer since;
        since.start();
        double gap = 0;
        // Each turn compares the time since the last one with the longest so far, then starts
        // again: turns at 1, 2 and 9 ms leave a gap of 7. About 1 ms is therefore the best
        // possible figure.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            gap = std::max(gap, since.nsecsElapsed() / 1e6);
            since.restart();
        });
        tick.start(1);
        while (!job.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tick.stop();
        // result() also rethrows an exception from the worker, so a failure of that kind does not
        // pass unnoticed.
        benchmark::DoNotOptimize(job.result());
        // The longest gap over all iterations is reported, not an average.
        worstGap = std::max(worstGap, gap);
    }
    state.counters["ui_gap_ms"] = worstGap;
    state.counters["MB"] = double(QFileInfo(zip).size()) / (1 << 20);
}
// The extraction runs on another thread, so elapsed time is used; the CPU time of the benchmark
// thread would leave that work out.
BENCHMARK(BM_ExtractPackage50MB5000Files)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The texts and numbers depend on the index, so the cards differ from each other: item 19 has 19 ×
// 997 = 18,943 downloads.
SkillShopItem skillBenchItem(int i) {
    SkillShopItem item;
    item.id = i;
    item.name = QStringLiteral("技能 %1 · pdf-tools-%1").arg(i);
    item.description = QStringLiteral("读取 PDF 并整理成笔记，支持表格、图片与 emoji 📄✨，第 %1 个技能的描述会很长很长，超过两行时截断。").arg(i);
    item.status = QStringLiteral("published");
    item.author = QStringLiteral("测试作者");
    SkillShopAttachment a;
    a.id = i;
    a.downloadCount = i * 997;
    item.attachments = {a};
    return item;
}

// One page of 20 cards (four columns of 290 × 180) painted into a 1200 × 800 image.
void BM_ShopPageOf20CardsPaint(benchmark::State &state) {
    QList<SkillShopCard *> cards;
    for (int i = 0; i < 20; ++i) {
        auto *card = new SkillShopCard;
        card->resize(290, SkillShopCard::kHeight);
        // The two conditions mix the card states: card 0 has both flags, 5, 10 and 15 only the
        // first, 7 and 14 only the second.
        card->setItem(skillBenchItem(i), i % 5 == 0, i % 7 == 0, 0.42);
        cards.append(card);
    }
    // One image is reused, so its allocation is not timed; each iteration starts by painting it
    // white.
    QImage page(1200, 800, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        page.fill(Qt::white);
        QPainter p(&page);
        for (int i = 0; i < cards.size(); ++i)
            cards[i]->render(&p, QPoint(20 + (i % 4) * 296, 20 + (i / 4) * 196), QRegion(), QWidget::DrawChildren);
        p.end();
        benchmark::DoNotOptimize(page.constBits());
    }
    // The cards have no parent widget, so they must be deleted by hand.
    qDeleteAll(cards);
}
BENCHMARK(BM_ShopPageOf20CardsPaint)->Unit(benchmark::kMillisecond);

// The tab's list with 1,000 skills of its own (no database).
class BenchSkillTab : public SkillTabController {
public:
    // Fills the inherited lists directly. Two skills in three have a description; those whose
    // index divides by 3 have none, so the filter meets both kinds.
    explicit BenchSkillTab(int count) {
        for (int i = 0; i < count; ++i) {
            pilot::GlobalSkillEntity s = SkillPackage::folderSkillRecord(
                QStringLiteral("skill-%1 写作").arg(i), i % 3 ? std::optional<QString>(QStringLiteral("读取 PDF 第 %1 份").arg(i)) : std::nullopt,
                QStringLiteral("/s/%1").arg(i));
            _allSkills.append(s);
        }
        // With no keyword yet, everything is shown.
        _shownSkills = _allSkills;
    }
};

void BM_SearchKeystrokeOver1000Skills(benchmark::State &state) {
    BenchSkillTab tab(1000);
    const bool withPanel = state.range(0) == 1;
    DesktopTextController search;
    // Declared after tab and search, whose addresses the panel is given, so it is destroyed before
    // them.
    std::unique_ptr<SkillListPanel> panel;
    if (withPanel) {
        panel = std::make_unique<SkillListPanel>(&tab, &search);
        panel->resize(300, 800);
    }
    int i = 0;
    // Neighbouring keywords differ, so each step is a real change. "写作" is in every name, while
    // "skill-9" is in 111 of them (9, 90 to 99 and 900 to 999), so wide and narrow results
    // alternate.
    const QStringList keys = {QStringLiteral("pdf"), QStringLiteral("p"), QStringLiteral("写作"), QStringLiteral("skill-9")};
    for (auto _ : state) {
        tab.setSearchKeyword(keys[i++ % keys.size()]);
        benchmark::DoNotOptimize(tab.shownSkills().size());
    }
    state.SetLabel(withPanel ? "filter and list panel" : "filter");
}
BENCHMARK(BM_SearchKeystrokeOver1000Skills)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    return zorv::test::runBenchmarks<QApplication>(argc, argv);
}
