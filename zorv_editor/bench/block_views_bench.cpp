// The block views on screen: the first paint of a note of 50 pictures with their decoding on
// workers (the longest frame while they arrive), and renumbering a 5,000-item ordered list
// after one item went in at its top (the numbering of the last item, and the edit to the
// painted frame with the list's end in view).
#include "testsupport/bench_main.h"
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/image_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"
#include "zorv_editor/editor/edit_theme.h"
#include "zorv_editor/entity/zov_text_element.h"
#include "zorv_editor/item_utils.h"
#include "zorv_editor/widgets/zorv_edit_widget.h"
#include "zorv_editor/zorv_assets_file_manager.h"
#include "zorvline_shared/log_util.h"

#include "crdt/crdt.h"
#include "zorvline_shared/process_memory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace zorv::editor;

namespace {

// Pictures as files of a folder, read by id (the read itself on a worker, as the app's).
class BenchPictures : public ZorvAssetsFileManager {
public:
    QTemporaryDir dir;
    std::map<QString, QString> paths;
    explicit BenchPictures(int count) {
        for (int i = 0; i < count; ++i) {
            QImage image(1280, 720, QImage::Format_RGB32);
            QPainter p(&image);
            p.fillRect(image.rect(), QColor::fromHsv((i * 37) % 360, 160, 220));
            p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
            p.end();
            const QString id = QStringLiteral("pic-%1").arg(i);
            const QString path = dir.filePath(id + QStringLiteral(".png"));
            image.save(path, "PNG");
            paths[id] = path;
        }
    }
    QCoro::Task<QString> getRootDir() override { co_return dir.path(); }
    QCoro::Task<std::optional<ZorvAssetsFile>> getFileInfo(QString uuid) override {
        const auto it = paths.find(uuid);
        if (it == paths.end())
            co_return std::nullopt;
        ZorvAssetsFile file;
        file.uuid = uuid;
        file.path = it->second;
        co_return file;
    }
    QCoro::Task<std::optional<QByteArray>> readFile(QString uuid) override {
        const auto it = paths.find(uuid);
        if (it == paths.end())
            co_return std::nullopt;
        QFile file(it->second);
        if (!file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        co_return file.readAll();
    }
    QCoro::Task<> uploadFile(QString, QString) override { co_return; }
    QCoro::Task<std::optional<ZorvAssetsFile>> createFile(QString, QByteArray) override { co_return std::nullopt; }
};

std::string pictureNote(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += i ? "," : "";
        out += R"({"type":"image","level":0,"id":"pic-)" + std::to_string(i) + R"(","file":"","width":1280,"height":720,"showHeight":90})";
    }
    return out + "]";
}

std::string orderedListNote(int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        out += i ? "," : "";
        out += R"({"type":"text","level":0,"itemType":"oli","text":"第 )" + std::to_string(i + 1) + R"( 项"})";
    }
    return out + "]";
}

struct ShownEditor {
    QTemporaryDir copyFolder;
    std::unique_ptr<CopyService> copies = std::make_unique<CopyService>(copyFolder.path());
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<YsEditController> controller;
    std::unique_ptr<QWidget> window;
    ZorvEditWidget *view = nullptr;

    ShownEditor(const std::string &stored, ZorvAssetsFileManager *assets) {
        doc = jsonToYDoc(stored);
        controller = std::make_unique<YsEditController>(copies.get(), doc, assets, QMarginsF(20, 20, 20, 20));
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ZorvEditWidget(controller.get(), EditTheme::light());
        layout->addWidget(view);
        window->resize(1000, 800);
    }
    ~ShownEditor() {
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        controller.reset();
    }
    void show() {
        window->show();
        view->setFocus(Qt::OtherFocusReason);
        while (view->layoutPasses() == 0)
            QCoreApplication::processEvents();
    }
};

// How many laid-out picture blocks show their decoded picture.
int shownPictures(YsEditController &c) {
    int n = 0;
    for (const auto &block : c.blockManager.layoutBlocks)
        if (auto *image = dynamic_cast<ImageBlock *>(block.get()))
            n += image->picture() ? 1 : 0;
    return n;
}

void BM_FirstPaint50Pictures(benchmark::State &state) {
    BenchPictures pictures(50);
    const std::string note = pictureNote(50);
    double longest = 0;
    double first = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MultiSourceFileImage::clearCache();
        auto editor = std::make_unique<ShownEditor>(note, &pictures);
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        editor->show();
        first = std::max(first, timer.nsecsElapsed() / 1e6);
        // Until every shown picture arrived: each turn of the loop with its frame.
        int visible = int(editor->controller->blockManager.layoutBlocks.size());
        while (shownPictures(*editor->controller) < visible) {
            QElapsedTimer frame;
            frame.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            editor->view->viewport()->repaint();
            longest = std::max(longest, frame.nsecsElapsed() / 1e6);
            visible = int(editor->controller->blockManager.layoutBlocks.size());
        }
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["first_frame_ms"] = first;
    state.counters["longest_frame_ms"] = longest;
}
BENCHMARK(BM_FirstPaint50Pictures)->Unit(benchmark::kMillisecond)->Iterations(5);

// The number of the last of 5,000 items after one item went in at the top.
void BM_RenumberLastOf5000(benchmark::State &state) {
    ShownEditor editor(orderedListNote(5000), nullptr);
    editor.show();
    const BlockSlots &blocks = editor.controller->blockManager.blocks;
    int toggled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // One change at the top: the first item becomes a paragraph and back, in turn.
        auto &first = static_cast<ZovTextElement &>(blocks.front()->element());
        first.itemType = (++toggled % 2) ? std::optional<QString>() : std::optional<QString>(QStringLiteral("oli"));
        state.ResumeTiming();
        ItemUtils::calcDynamicBlockListIndex(blocks, int(blocks.size()) - 1);
    }
    const auto &last = static_cast<const ZovTextElement &>(blocks.back()->element());
    state.counters["last_number"] = last.listNumber;
}
BENCHMARK(BM_RenumberLastOf5000)->Unit(benchmark::kMicrosecond);

// Enter at the start of the first item (a new item above it) to the painted frame showing the
// list's end, whose numbers all move by one.
void BM_EnterAtTopOf5000ItemsPainted(benchmark::State &state) {
    ShownEditor editor(orderedListNote(5000), nullptr);
    editor.show();
    YsEditController &c = *editor.controller;
    c.scrollVertical(c.getContentHeight());
    editor.view->viewport()->repaint();
    for (auto _ : state) {
        state.PauseTiming();
        auto p = c.blockManager.blocks.front()->getCursorPosition(TextPosition{0});
        p.blockIndex = 0;
        c.updateCursor(p, false, true);
        state.ResumeTiming();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor.view, &enter);
        editor.view->viewport()->repaint();
        state.PauseTiming();
        c.undo();
        editor.view->viewport()->repaint();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EnterAtTopOf5000ItemsPainted)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    zorv::settleAllocatorBounds();
    zorv::LogUtil::setSink([](const QString &) {});
    return zorv::test::runBenchmarks<QApplication>(argc, argv);
}
