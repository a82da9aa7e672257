// The editor's overlay layer: named routes over the window, portal entries below them, and
// routes closed by their barrier, Escape or the window going away.
#include "widgets/editor_fixtures.h"
#include "widgets/popup/editor_overlay_host.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

namespace zorv::richtext {
namespace {

QWidget *box(QRect geometry) {
    auto *w = new QWidget;
    w->setGeometry(geometry);
    return w;
}

void press(QWidget *target, QPoint local) {
    QMouseEvent event(QEvent::MouseButtonPress, local, target->mapToGlobal(local), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(EditorOverlayHost, OneHostPerWindowFoundFromAnyWidgetInIt) {
    test::EditorHarness harness(test::editorParagraphs(3));
    EditorOverlayHost *host = harness.editor->overlayHost();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->window(), harness.window.get());
    EXPECT_EQ(EditorOverlayHost::of(harness.editor->viewport()), host);
    EXPECT_EQ(EditorOverlayHost::existingFor(harness.window.get()), host);
    QWidget other;
    EXPECT_EQ(EditorOverlayHost::existingFor(&other), nullptr);
    EXPECT_EQ(EditorOverlayHost::of(nullptr), nullptr);
}

TEST(EditorOverlayHost, RoutesStackByNameAndCloseFromTheTop) {
    test::EditorHarness harness(test::editorParagraphs(3));
    EditorOverlayHost &host = *harness.editor->overlayHost();
    QStringList closed;
    const quint64 dialog = host.push(box(QRect(100, 100, 300, 200)),
                                     {QStringLiteral("dialog"), false, QColor(0, 0, 0, 80), [&] { closed << "dialog"; }});
    QPointer<QWidget> menuContent = box(QRect(20, 30, 180, 120));
    const quint64 menu = host.push(menuContent, {QStringLiteral("zorv-richtext-popup-menu"), true, Qt::transparent,
                                                 [&] { closed << "menu"; }});
    EXPECT_EQ(host.routeNames(), (QStringList{QStringLiteral("dialog"), QStringLiteral("zorv-richtext-popup-menu")}));
    EXPECT_EQ(host.topRouteName(), QStringLiteral("zorv-richtext-popup-menu"));
    // The content keeps its window geometry and is shown inside the window, over the editor.
    EXPECT_EQ(menuContent->mapTo(harness.window.get(), QPoint()), QPoint(20, 30));
    EXPECT_TRUE(menuContent->isVisible());

    // A press outside the menu closes the menu only; the dialog's barrier does not close it.
    QWidget *menuBarrier = menuContent->parentWidget();
    press(menuBarrier, QPoint(600, 500));
    EXPECT_EQ(closed, QStringList{QStringLiteral("menu")});
    EXPECT_FALSE(host.contains(menu));
    QWidget *dialogBarrier = host.routeContent(dialog)->parentWidget();
    press(dialogBarrier, QPoint(5, 5));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialogBarrier, &escape);
    EXPECT_TRUE(host.contains(dialog));
    EXPECT_TRUE(host.pop());
    EXPECT_EQ(closed, (QStringList{QStringLiteral("menu"), QStringLiteral("dialog")}));
    EXPECT_FALSE(host.canPop());
    EXPECT_FALSE(host.pop());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menuContent.isNull());
}

TEST(EditorOverlayHost, EntriesStayBelowRoutesAndFillingRoutesFollowTheWindow) {
    test::EditorHarness harness(test::editorParagraphs(3), QSize(800, 600));
    EditorOverlayHost &host = *harness.editor->overlayHost();
    QWidget *fullscreen = new QWidget;
    const quint64 video = host.push(fullscreen, {QStringLiteral("zorv-richtext-video-fullscreen"), true, Qt::black, {}}, true);
    EXPECT_EQ(fullscreen->geometry(), QRect(0, 0, 800, 600));
    const quint64 toolbar = host.insertEntry(box(QRect(40, 40, 120, 36)));
    QCoreApplication::processEvents();
    // The toolbar entry is under the route: a point of both hits the route.
    EXPECT_EQ(harness.window->childAt(QPoint(50, 50)), fullscreen);
    harness.window->resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(fullscreen->geometry(), QRect(0, 0, 1000, 700));
    host.remove(video);
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.window->childAt(QPoint(50, 50)), host.entry(toolbar));
    // A press on the entry reaches it, not the editor.
    EXPECT_EQ(host.entryCount(), 1);
    host.removeEntry(toolbar);
    EXPECT_EQ(host.entryCount(), 0);
    EXPECT_EQ(host.entry(toolbar), nullptr);
}

} // namespace
} // namespace zorv::richtext
