#include "testsupport/child_mode_run.h"
#include "testsupport/test_support.h"
#include "tree_helpers.h"
#include "zorv_html/replaced_element.h"
#include "zorvline_shared/lazy_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace zorv::html;

namespace {

// Pages on which the system's HTML parser fails one of its own assertions, one per place.
struct AbortingPage {
    const char* where;
    const char* html;
};
const AbortingPage abortingPages[] = {
    {"handle_in_body",
     "<math id=\"98\"><tr><mi><nobr><select></select><td><caption id=\"323\"><select/><input id=\"386\"></body>t"},
    {"close_current_cell", "<math><table/><math><td><mi>tt<select></select></table><select/><caption/>t"},
    {"node_qualified_tag_is", "<table><math><select><mi>t<select><td><font>"},
};

bool failsToParse(const char* html)
{
    try {
        HtmlDocument::parse(QByteArray(html));
    } catch (const HtmlParseError&) {
        return true;
    }
    return false;
}

// A small page parses and lexes as usual: its text and its bold run are there.
bool parsesNormally()
{
    const auto root = test::lex(QStringLiteral("<p>Hello <b>world</b> &amp; more</p>"));
    const StyledElement* bold = test::find(*root, QStringLiteral("b"));
    if (!bold || bold->children.size() != 1 || bold->style->fontWeight != 700)
        return false;
    const auto* text = dynamic_cast<const TextContentElement*>(bold->children.front().get());
    const StyledElement* p = test::find(*root, QStringLiteral("p"));
    const auto* last = p ? dynamic_cast<const TextContentElement*>(p->children.back().get()) : nullptr;
    return text && text->text == QStringLiteral("world") && last && last->text == QStringLiteral(" & more");
}

void withoutCoreDump()
{
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// Parses the aborting pages and a normal page over and over until the process ends.
void parseForever()
{
    for (;;) {
        for (const AbortingPage& page : abortingPages)
            (void)failsToParse(page.html);
        (void)parsesNormally();
    }
}

// Child modes: each ends its process in a way the parent checks.
const char* const kAbortAfterContained = "abort-after-contained";
const char* const kAbortBesideParses = "abort-beside-parses";
const char* const kSignalFromOutside = "abort-signal-from-outside";
const char* const kHandlerBefore = "abort-handler-before";

const zorv::test::ChildMode abortAfterContained(kAbortAfterContained, [] {
    withoutCoreDump();
    if (!failsToParse(abortingPages[0].html))
        return 3;
    std::abort();  // outside the parse: must end the process
});

const zorv::test::ChildMode abortBesideParses(kAbortBesideParses, []() -> int {
    withoutCoreDump();
    std::thread(parseForever).detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::abort();  // this thread parses nothing: the parsing thread must not take it
});

const zorv::test::ChildMode signalFromOutside(kSignalFromOutside, [] {
    withoutCoreDump();
    // This thread blocks the signal, so it reaches the parsing thread, most likely in a parse.
    sigset_t abortOnly;
    sigemptyset(&abortOnly);
    sigaddset(&abortOnly, SIGABRT);
    pthread_sigmask(SIG_BLOCK, &abortOnly, nullptr);
    std::thread worker([abortOnly] {
        pthread_sigmask(SIG_UNBLOCK, &abortOnly, nullptr);
        parseForever();
    });
    worker.detach();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGABRT);
    std::this_thread::sleep_for(std::chrono::seconds(20));
    return 4;
});

void exitFromHandlerBefore(int, siginfo_t*, void*)
{
    _exit(42);
}

const zorv::test::ChildMode handlerBefore(kHandlerBefore, [] {
    withoutCoreDump();
    struct sigaction action {};
    action.sa_sigaction = exitFromHandlerBefore;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
    if (!failsToParse(abortingPages[1].html) || !parsesNormally())
        return 3;
    std::abort();  // goes to the handler installed before the first parse
});

struct ChildEnd {
    QProcess::ExitStatus status;
    int code;
    QString output;
};

ChildEnd runChild(const char* mode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {zorv::test::ChildMode::argument(mode)});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    return {child.exitStatus(), child.exitCode(), QString::fromUtf8(child.readAll())};
}

// In a process of its own (libgumbo, once had, stays): libgumbo is not mapped before the first
// parse; while it is missing a parse is the parser's error, naming the library; then it parses.
const char* const kParseWithoutGumbo = "parse-without-gumbo";
const zorv::test::ChildMode parseWithoutGumbo(kParseWithoutGumbo, [] {
    QTextStream out(stdout);
    QFile maps(QStringLiteral("/proc/self/maps"));
    out << "mapped before " << (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libgumbo")) << Qt::endl;
    zorv::LazyLibrary::setMissingForTests("libgumbo.so.1", true);
    for (const char* html : {"<p>Hello</p>", "no tags at all"}) {
        try {
            HtmlDocument::parseFragment(QByteArray(html));
            out << "missing: parsed" << Qt::endl;
        } catch (const HtmlParseError& e) {
            out << "missing: " << e.what() << Qt::endl;
        }
    }
    zorv::LazyLibrary::setMissingForTests("libgumbo.so.1", false);
    out << "back: parses " << parsesNormally() << Qt::endl;
    return 0;
});

}  // namespace

TEST(ParserAbort, WithoutLibgumboAParseIsTheParsersErrorNamingIt)
{
    const std::optional<QString> output = zorv::test::childModeOutput(kParseWithoutGumbo);
    ASSERT_TRUE(output);
    const QString &said = *output;
    EXPECT_TRUE(said.contains(QStringLiteral("mapped before 0"))) << said.toStdString();
    EXPECT_EQ(said.count(QStringLiteral("missing: libgumbo.so.1 cannot be opened")), 2) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("back: parses 1"))) << said.toStdString();
}

TEST(ParserAbort, PagesThatFailTheParsersAssertionsGiveAParseErrorTwiceAndNormalPagesStillParse)
{
    ASSERT_TRUE(parsesNormally());
    for (const AbortingPage& page : abortingPages) {
        SCOPED_TRACE(page.where);
        EXPECT_TRUE(failsToParse(page.html));
        EXPECT_TRUE(failsToParse(page.html));
        EXPECT_TRUE(parsesNormally());
    }
    // The error is the parser's error, whichever way the text comes in.
    EXPECT_THROW(test::lex(QString::fromUtf8(abortingPages[0].html)), HtmlParseError);
}

TEST(ParserAbort, AFailedParseLeavesNoMemoryBehind)
{
    // About 100 KB of page before the failing part: the parser has built a large tree by then.
    QByteArray html;
    while (html.size() < 100 * 1024)
        html += "<p class=\"c\" style=\"color:red\">Some <b>bold</b> and <a href=\"x\">linked</a> text.</p>";
    html += abortingPages[2].html;
    ASSERT_TRUE(failsToParse(html.constData()));
    // Blocks in use, those of their own mapping included.
    const auto heapInUse = [] {
        const struct mallinfo2 heap = mallinfo2();
        return heap.uordblks + heap.hblkhd;
    };
    const size_t before = heapInUse();
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(failsToParse(html.constData()));
    // Each abandoned tree is over a megabyte: 200 of them would show.
    EXPECT_LT(heapInUse(), before + 4 * 1024 * 1024);
}

TEST(ParserAbort, ParsesOnSeveralThreadsAtOnceFailAndSucceedEachOnTheirOwn)
{
    const int threads = 4;
    const int rounds = 50;
    std::atomic<int> contained{0};
    std::atomic<int> normal{0};
    std::latch start(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < rounds; ++round) {
                // Threads take the pages in different orders, so an abort on one thread meets
                // normal parses, and aborts, on the others.
                const AbortingPage& page = abortingPages[(round + t) % std::size(abortingPages)];
                if (failsToParse(page.html))
                    ++contained;
                if (parsesNormally())
                    ++normal;
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(contained.load(), threads * rounds);
    EXPECT_EQ(normal.load(), threads * rounds);
}

TEST(ParserAbort, AbortsOutsideAParseStillEndTheProcess)
{
    struct Case {
        const char* mode;
        const char* what;
    };
    const Case cases[] = {
        {kAbortAfterContained, "abort() after a contained one"},
        {kAbortBesideParses, "abort() on a thread beside parsing ones"},
        {kSignalFromOutside, "SIGABRT sent to the process while a thread parses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildEnd end = runChild(c.mode);
        EXPECT_EQ(end.status, QProcess::CrashExit) << end.output.toStdString();
        EXPECT_EQ(end.code, SIGABRT) << end.output.toStdString();
    }

    // A SIGABRT handler installed before the first parse still gets the aborts it should.
    const ChildEnd end = runChild(kHandlerBefore);
    EXPECT_EQ(end.status, QProcess::NormalExit);
    EXPECT_EQ(end.code, 42) << end.output.toStdString();
}
