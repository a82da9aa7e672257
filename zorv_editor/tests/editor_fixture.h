#pragma once
// An edit controller over a real block document, laid out at a fixed view size without a
// view: frames are run by hand (runFrame) and the caret timer is a manual clock.
#include "zorv_editor/copy_service.h"
#include "zorv_editor/doc_utils.h"
#include "zorv_editor/editor/block/text_block.h"
#include "zorv_editor/editor/crdt/ys_edit_controller.h"

#include "crdt/crdt.h"
#include "testsupport/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>
#include <string>

// Runs the rest of a test case on an X server of its own (the real clipboard), or skips it.
#define EDITOR_TEST_ON_X_DISPLAY()                                                                                     \
    switch (zorv::test::runOnXDisplay()) {                                                                             \
    case zorv::test::XDisplayRun::doneElsewhere:                                                                       \
        return;                                                                                                        \
    case zorv::test::XDisplayRun::unavailable:                                                                         \
        GTEST_SKIP() << "no X server";                                                                                 \
    case zorv::test::XDisplayRun::here:                                                                                \
        break;                                                                                                         \
    }

namespace editortest {
using namespace zorv;
using namespace zorv::editor;

// Stored blocks of the note corpus in tests/data/block_notes.
inline std::string corpusNote(const char *name) {
    QFile file(QStringLiteral(ZORV_TEST_DATA_DIR "/block_notes/") + QString::fromLatin1(name) + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return "[]";
    return file.readAll().toStdString();
}

// A timer that ticks only when the test's clock moves.
class ManualClock {
public:
    struct Timer : PeriodicTimer {
        ManualClock *clock = nullptr;
        int period = 0;
        long long next = 0;
        std::function<void()> tick;
        bool live = true;
        Timer() = default;
        Timer(const Timer &) = delete;
        Timer &operator=(const Timer &) = delete;
        // A timer its owner dropped leaves the clock, so no later advance ticks freed memory.
        ~Timer() override {
            if (clock)
                clock->forget(this);
        }
        void cancel() override { live = false; }
    };
    long long now = 0;
    std::vector<Timer *> timers;

    ManualClock() = default;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;
    ~ManualClock() {
        for (Timer *t : timers)
            t->clock = nullptr;
    }

    PeriodicTimerFactory factory() {
        return [this](int period, std::function<void()> tick) {
            auto timer = std::make_unique<Timer>();
            timer->clock = this;
            timer->period = period;
            timer->next = now + period;
            timer->tick = std::move(tick);
            timers.push_back(timer.get());
            return std::unique_ptr<PeriodicTimer>(std::move(timer));
        };
    }
    // Moves the clock, ticking live timers on the way.
    void advance(long long ms) {
        const long long until = now + ms;
        for (;;) {
            Timer *due = nullptr;
            for (Timer *t : timers)
                if (t->live && t->next <= until && (!due || t->next < due->next))
                    due = t;
            if (!due)
                break;
            now = due->next;
            due->next += due->period;
            due->tick();
        }
        now = until;
    }
    void forget(Timer *t) { std::erase(timers, t); }
};

// Lets copies that write their cache on a worker finish, so that nothing resumes after the
// fixture's objects are gone.
inline void drainEditorWork() {
    for (int i = 0; i < 5; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
}

struct EditorFixture {
    // The copy cache of this fixture's editor, in a folder of its own.
    QTemporaryDir copyFolder;
    std::unique_ptr<CopyService> copies = std::make_unique<CopyService>(copyFolder.path());
    std::shared_ptr<crdt::YDoc> doc;
    std::unique_ptr<YsEditController> controller;
    int contentChanged = 0;

    explicit EditorFixture(const std::string &stored, EditOptions options = {}, double width = 600, double height = 800) {
        doc = jsonToYDoc(stored);
        options.onContentChanged = [this] { ++contentChanged; };
        controller = std::make_unique<YsEditController>(copies.get(), doc, nullptr, QMarginsF(0, 0, 0, 0), std::move(options));
        controller->cursorState.timerFactory = [](int, std::function<void()>) {
            struct Idle : PeriodicTimer {
                void cancel() override {}
            };
            return std::unique_ptr<PeriodicTimer>(std::make_unique<Idle>());
        };
        controller->onViewLayout(width, height, QPointF());
        controller->onWidgetInitState(ViewContext());
        layoutAll();
        controller->onFocusChanged(true);
        runFrame();
    }

    ~EditorFixture() {
        drainEditorWork();
        controller.reset();
        drainEditorWork();
    }
    EditorFixture(const EditorFixture &) = delete;
    EditorFixture &operator=(const EditorFixture &) = delete;

    YsEditController &c() { return *controller; }
    YsTree &tree() { return controller->ysTree(); }
    void runFrame() { controller->onFramePainted(); }
    void layoutAll() {
        controller->blockManager.layoutBlockRange(0, controller->blockManager.count() - 1,
                                                  QSizeF(controller->blockMaxWidth(), controller->viewHeight));
    }

    int count() const { return controller->blockManager.count(); }
    std::shared_ptr<crdt::YMap> map(int i) { return tree().blockMap(i); }
    Json blockJson(int i) { return map(i)->toJson(); }
    QString text(int i) {
        const auto t = map(i)->get(QStringLiteral("text")).as<crdt::YText>();
        return t ? t->toString() : QString();
    }
    QString kind(int i) {
        const auto v = map(i)->get(QStringLiteral("type"));
        return v.isString() ? v.toString() : QString();
    }
    QString code(int i) {
        const auto t = map(i)->get(QStringLiteral("code")).as<crdt::YText>();
        return t ? t->toString() : QString();
    }
    Json delta(int i) { return crdt::deltaToJson(map(i)->get(QStringLiteral("text")).as<crdt::YText>()->toDelta()); }
    std::string stored() { return yDocToJsonUtf8(*doc); }

    CursorPosition position(int index, int offset, TextAffinity affinity = TextAffinity::downstream) {
        auto p = controller->blockManager.blocks.at(std::size_t(index))->getCursorPosition(TextPosition{offset, affinity});
        p.blockIndex = index;
        return p;
    }
    // The caret at a place, on both sides.
    void caret(int index, int offset) { controller->updateCursor(position(index, offset), true, true); }
    void select(int i1, int o1, int i2, int o2) { controller->setSelection(position(i1, o1), position(i2, o2)); }
    // The view caret: block index and offset.
    std::pair<int, int> viewCaret() {
        const auto &p = controller->cursorState.cursorPosition();
        if (!p || !p->block)
            return {-1, -1};
        return {controller->blockManager.indexOfBlockByBlock(*p->block), p->offset()};
    }
    std::pair<int, int> docCaret() {
        const auto &cur = tree().cursor;
        if (!cur)
            return {-1, -1};
        return {cur->getBlockIndex().value_or(-1), cur->getTextOffset().value_or(-1)};
    }
    void type(const QString &text) {
        EditingValue v;
        v.text = text;
        controller->onSystemInputText(v, std::nullopt);
        runFrame();
    }
};

} // namespace editortest
