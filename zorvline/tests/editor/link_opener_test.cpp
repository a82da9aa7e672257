/*
 * Feeds link texts to an opener built from two callbacks, one launching a URL in a given mode and
 * one showing a toast, and records what each receives. The first test settles which texts become
 * an address at all, the second what happens when launching fails: the external application is
 * tried first, then the platform default, then a toast reports the failure. Every case gets a
 * fresh recorder and opener, so counts do not carry over.
 */
#include "parts/editor/richtext/zorv_line_rich_text_link_opener.h"
#include "zorv_richtext/document_position.h"
#include "testsupport/test_support.h"

#include <gtest/gtest.h>

using namespace zorv;
using Mode = ZorvLineRichTextLinkOpener::LaunchMode;

namespace {

struct LinkLaunches {
    // In the order of the attempts, so the size also tells whether a second mode was tried.
    std::vector<std::pair<QString, Mode>> calls;
    QStringList toasts;
};

TEST(LinkOpener, OpensOnlyHttpAddressesAndRefusesTheRest) {
    struct Case {
        QString text;
        std::optional<QString> opened; // none: refused with "链接地址无效"
    };
    // Blanks around the text are dropped and a missing scheme becomes https. Scheme and host are
    // lowercased while the path keeps its case. "host:8080" reads as a scheme named host and is
    // refused, and "https:/only/a/path" is refused for having no host.
    const std::vector<Case> cases = {
        {QStringLiteral(" example.com/docs?q=1 "), QStringLiteral("https://example.com/docs?q=1")},
        {QStringLiteral("//cdn.example.com/a"), QStringLiteral("https://cdn.example.com/a")},
        {QStringLiteral("HTTPS://Example.com/Path"), QStringLiteral("https://example.com/Path")},
        {QStringLiteral("http://example.com"), QStringLiteral("http://example.com")},
        {QStringLiteral("mailto:someone@example.com"), std::nullopt},
        {QStringLiteral("file:///etc/passwd"), std::nullopt},
        {QStringLiteral("javascript:alert(1)"), std::nullopt},
        {QStringLiteral("host:8080"), std::nullopt},
        {QStringLiteral("https:/only/a/path"), std::nullopt},
        {QStringLiteral("   "), std::nullopt},
    };
    for (const Case &c : cases) {
        LinkLaunches seen;
        ZorvLineRichTextLinkOpener opener(
            [&seen](const QUrl &url, Mode mode) {
                seen.calls.emplace_back(url.toString(QUrl::FullyEncoded), mode);
                return true;
            },
            [&seen](const QString &text) { seen.toasts << text; });
        zorv::test::LogCapture log;
        // The position does not influence the result; it only shows up in the log line of a
        // refused link.
        const richtext::DocumentPosition position = richtext::DocumentPosition::text(QStringLiteral("b1"), 3, 7);
        const bool opened = opener.open(c.text, &position);
        EXPECT_EQ(opened, c.opened.has_value()) << c.text.toStdString();
        if (c.opened) {
            ASSERT_EQ(seen.calls.size(), 1u) << c.text.toStdString();
            EXPECT_EQ(seen.calls.front().first, *c.opened);
            // The launcher reports success at once, so the default mode is never tried.
            EXPECT_EQ(seen.calls.front().second, Mode::externalApplication);
            EXPECT_TRUE(seen.toasts.isEmpty());
        } else {
            // A refused text must not reach the launcher, and the user gets exactly one toast.
            EXPECT_TRUE(seen.calls.empty()) << c.text.toStdString();
            EXPECT_EQ(seen.toasts, QStringList{QStringLiteral("链接地址无效")}) << c.text.toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("富文本链接地址无效: \"") + c.text + QStringLiteral("\", position: ")));
            EXPECT_TRUE(log.contains(QStringLiteral("blockId: b1")));
        }
    }
}

TEST(LinkOpener, FallsBackToTheDefaultLaunchAndReportsFailures) {
    struct Case {
        const char *what;
        std::function<bool(Mode)> launch;
        bool opened;
        QStringList toasts;
        int launches;
    };
    // A false from the launcher moves on to the next mode, hence two launches. An exception ends
    // the attempts after one, does not leave open(), and gives the same toast as two refusals.
    const std::vector<Case> cases = {
        {"external fails, default succeeds", [](Mode m) { return m == Mode::platformDefault; }, true, {}, 2},
        {"both fail", [](Mode) { return false; }, false, {QStringLiteral("无法打开链接")}, 2},
        {"the launcher throws",
         [](Mode) -> bool { throw std::runtime_error("no handler"); }, false, {QStringLiteral("无法打开链接")}, 1},
    };
    for (const Case &c : cases) {
        LinkLaunches seen;
        ZorvLineRichTextLinkOpener opener(
            [&](const QUrl &url, Mode mode) {
                // Recorded before launching, so an attempt that throws is counted as well.
                seen.calls.emplace_back(url.toString(), mode);
                return c.launch(mode);
            },
            [&seen](const QString &text) { seen.toasts << text; });
        EXPECT_EQ(opener.open(QStringLiteral("example.com")), c.opened) << c.what;
        EXPECT_EQ(seen.toasts, c.toasts) << c.what;
        EXPECT_EQ(int(seen.calls.size()), c.launches) << c.what;
    }
}

} // namespace
