// The question before a command from another device runs here, on a real window's popup
// layer: what it shows and what each way of closing it answers.
#include "desktop_kit/kit_test_window.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_dialog.h"
#include "kit/desktop/desktop_text.h"
#include "features/ai/ui/device/command_approval_dialog.h"
#include "zorv_ui/popup_overlay.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace zorv;
using namespace zorv::kit_test;

namespace {

// The command's path holds a space and non-ASCII letters, so the quoting in `commandLine` has to
// reach the dialog unchanged. An empty `device` is allowed and stands for a sender without a name.
pilot::DeviceCommandApprovalRequest approvalRequest(QString device) {
    pilot::DeviceCommandApprovalRequest request;
    request.deviceName = std::move(device);
    request.commandLine = QStringLiteral(R"(API_TOKEN=… "/opt/工具/mcp server" --port "two words")");
    request.config = pilot::McpServerConfig::stdio(QStringLiteral("tool"), QStringLiteral("/opt/工具/mcp server"));
    return request;
}

// `*out` stays empty until the question is answered, which lets a test tell "still open" from
// "refused". The request is taken by value so that the coroutine's frame owns it across the wait;
// what `out` points to must outlive the task.
QCoro::Task<> approvalInto(QWidget *context, pilot::DeviceCommandApprovalRequest request, std::optional<bool> *out) {
    const bool approved = co_await askCommandApproval(context, std::move(request));
    *out = approved;
}

QCoro::Task<> callbackInto(pilot::DeviceCommandApprovalRequest request, std::optional<bool> *out) {
    // Held as a local so that the callable lives in the coroutine's frame until its answer
    // arrives.
    const pilot::DeviceClient::CommandApprovalCallback ask = commandApprovalDialogCallback();
    const bool approved = co_await ask(std::move(request));
    *out = approved;
}

QStringList textsOf(QWidget *dialog) {
    QStringList texts;
    for (DesktopText *text : dialog->findChildren<DesktopText *>())
        texts << text->text();
    return texts;
}

} // namespace

TEST(CommandApprovalDialog, ShowsTheDeviceAndTheCommandLineAndOnlyAllowApproves) {
    enum class Closer { allow, refuse, close, barrier };
    const QList<QPair<Closer, bool>> cases = {
        {Closer::allow, true}, {Closer::refuse, false}, {Closer::close, false}, {Closer::barrier, false}};
    for (const auto &[closer, expected] : cases) {
        KitWindow w;
        std::optional<bool> result;
        QCoro::Task<> task = approvalInto(&w.window, approvalRequest(QStringLiteral("书房的电脑 💻")), &result);
        w.settle();
        auto *dialog = shownInPopups<DesktopConfirmDialog>(w.window);
        ASSERT_NE(dialog, nullptr);
        const QStringList texts = textsOf(dialog);
        EXPECT_TRUE(texts.contains(QStringLiteral("允许运行来自其他设备的命令？"))) << texts.join(u'|').toStdString();
        // `contains` on a list matches a whole entry, so device and command must share one text
        // widget, with the line break between them and nothing added.
        EXPECT_TRUE(texts.contains(QStringLiteral("设备: 书房的电脑 💻\n命令: API_TOKEN=… \"/opt/工具/mcp server\" --port \"two words\"")))
            << texts.join(u'|').toStdString();
        EXPECT_EQ(dialog->confirmButton()->settings().label, QStringLiteral("允许"));
        EXPECT_EQ(dialog->cancelButton()->settings().label, QStringLiteral("拒绝"));
        // The picture is taken before the click, while the dialog is still up, and for one closer
        // only, as the four cases open the same dialog.
        if (const char *dir = std::getenv("ZORV_CAPTURE_DIR"); dir && closer == Closer::allow)
            w.window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/command_approval_light.png"));
        switch (closer) {
        case Closer::allow: w.click(dialog->confirmButton()); break;
        case Closer::refuse: w.click(dialog->cancelButton()); break;
        case Closer::close: w.click(dialog->closeButton()); break;
        // A point near the window's corner, which must lie outside the dialog for this click to
        // reach the barrier.
        case Closer::barrier: w.clickAt(QPoint(10, 10)); break;
        }
        // The answer may come after the click has returned. The assertion also guards the
        // dereference below, since an empty optional has no value to read.
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s)) << int(closer);
        EXPECT_EQ(*result, expected) << int(closer);
    }
}

TEST(CommandApprovalDialog, TheCallbackAsksOverTheActiveWindowAndRefusesWithoutOne) {
    {
        std::optional<bool> result;
        // With a null context nobody can click, so the task has to finish by itself with false.
        QCoro::Task<> task = approvalInto(nullptr, approvalRequest(QString()), &result);
        ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(*result);
    }
    KitWindow w(QSize(320, 320), Brightness::dark);
    std::optional<bool> result;
    // No widget is passed here, so finding the dialog in `w.window` shows that the callback chose
    // that window itself.
    QCoro::Task<> task = callbackInto(approvalRequest(QString()), &result);
    w.settle();
    auto *dialog = shownInPopups<DesktopConfirmDialog>(w.window);
    ASSERT_NE(dialog, nullptr);
    // The empty name is replaced by a fallback. The closing line break in the pattern makes sure
    // that nothing follows it on that line.
    EXPECT_TRUE(textsOf(dialog).join(u'|').contains(QStringLiteral("设备: 未知设备\n")));
    // Narrow windows keep the whole dialog and its buttons inside.
    EXPECT_LE(dialog->width(), w.window.width());
    // The window's last column is 319: an 80-wide button starting at 240 ends at 240 + 79 = 319
    // and passes, one starting at 241 fails.
    EXPECT_TRUE(w.window.rect().contains(dialog->confirmButton()->mapTo(&w.window, dialog->confirmButton()->rect().bottomRight())));
    if (const char *dir = std::getenv("ZORV_CAPTURE_DIR"))
        w.window.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/command_approval_320_dark.png"));
    w.click(dialog->confirmButton());
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 3s));
    EXPECT_TRUE(*result);
}
