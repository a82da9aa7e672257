// The employee detail kit: the click-to-edit text saves only a changed, trimmed text and
// ends every attempt, the switch reports without flipping, rows leave out what is empty,
// and badges take their tone's colours.
#include "testsupport/test_support.h"
#include "kit/theme/desktop_theme_context.h"
#include "features/ai/ui/employee/employee_tab/employee_detail_style.h"
#include "kit/desktop/desktop_button.h"
#include "kit/desktop/desktop_layout_tokens.h"
#include "kit/desktop/desktop_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace zorv;

namespace {

// Records what a field reports back: saved collects the texts handed to onSave in order, ended
// counts the onEditEnd calls. Both callbacks capture the probe's address, so it must not be copied
// or moved once make has run.
struct InlineFieldProbe {
    QStringList saved;
    int ended = 0;
    // The parent is passed on as the Qt parent, so a caller keeps a bare pointer and deletes
    // nothing. With no placeholder given, an empty field shows its built-in hint, which the second
    // test reads as 点击编辑.
    InlineEditField *make(QWidget *parent, const QString &value, int maxLines = 1) {
        auto *f = new InlineEditField({.label = QStringLiteral("名称"),
                                       .value = value,
                                       .placeholder = std::nullopt,
                                       .maxLines = maxLines,
                                       .onSave = [this](const QString &t) { saved << t; },
                                       .onEditEnd = [this] { ++ended; }},
                                      parent);
        return f;
    }
};

} // namespace

TEST(EmployeeDetailKit, TheInlineFieldSavesOnlyAChangedTrimmedTextAndEndsEveryAttempt) {
    struct Case {
        const char *value;
        const char *typed;
        QStringList saved;
    };
    // An empty saved list and a list holding one empty string mean different things: {} says
    // onSave did not run, {""} says it ran once with an empty text. The second row trims to the
    // old value and so counts as unchanged, while the third trims to 翻译专家 and is saved in that
    // form.
    const Case cases[] = {
        {"翻译助手", "翻译助手", {}},                      // untouched
        {"翻译助手", "  翻译助手 ", {}},                   // only blanks around the old value
        {"翻译助手", "  翻译专家  ", {"翻译专家"}},        // trimmed
        {"翻译助手", "", {""}},                            // cleared: the caller decides
        {"", "新描述", {"新描述"}},
    };
    // Host, probe and field are new for each row, so ended starts from 0 and no row sees a text
    // saved by another.
    for (const Case &c : cases) {
        QWidget host;
        InlineFieldProbe probe;
        InlineEditField *f = probe.make(&host, QString::fromUtf8(c.value));
        host.show();
        EXPECT_FALSE(f->isEditing());
        f->startEditing();
        ASSERT_TRUE(f->isEditing());
        // The editor is checked after startEditing because the steps below dereference it. With
        // maxLines at 1 it is a line edit; the six-line field further down has a text edit
        // instead.
        ASSERT_TRUE(f->lineEdit());
        EXPECT_EQ(f->editText(), QString::fromUtf8(c.value)) << "editing starts from the value";
        f->setEditText(QString::fromUtf8(c.typed));
        // Emitting the signal directly stands in for the Return key, so this test needs neither
        // keyboard focus nor an active window.
        Q_EMIT f->lineEdit()->returnPressed();
        EXPECT_FALSE(f->isEditing());
        EXPECT_EQ(probe.saved, c.saved) << c.typed;
        // The count is 1 for the unchanged rows too: an attempt that saves nothing still has to
        // tell its owner that editing is over.
        EXPECT_EQ(probe.ended, 1);
        // A second trigger after the first (the focus loss after the check button) saves nothing more.
        f->save();
        // save() on a field that is no longer editing must do nothing. If it ran the end again,
        // ended would be 2 here and an owner would handle the same attempt twice.
        EXPECT_EQ(probe.ended, 1);
    }
}

TEST(EmployeeDetailKit, TheInlineFieldShowsThePlaceholderAndFollowsNewValuesOnlyWhileNotEditing) {
    QWidget host;
    InlineFieldProbe probe;
    // This field carries no callbacks, as only its shown and edited texts are read; the plain one
    // next to it differs in having no placeholder of its own.
    auto *f = new InlineEditField({.label = QStringLiteral("描述"), .value = QString(), .placeholder = QStringLiteral("点击添加描述")}, &host);
    auto *plain = probe.make(&host, QString());
    host.show();
    EXPECT_EQ(f->shownText(), QStringLiteral("点击添加描述"));
    EXPECT_EQ(plain->shownText(), QStringLiteral("点击编辑"));
    f->setValue(QStringLiteral("一行描述"));
    EXPECT_EQ(f->shownText(), QStringLiteral("一行描述"));
    f->startEditing();
    f->setEditText(QStringLiteral("正在输入"));
    // The same call that changed the shown text a few lines up must leave the open editor alone,
    // otherwise a refresh from outside would wipe what the user is typing.
    f->setValue(QStringLiteral("外部的新值"));
    EXPECT_EQ(f->editText(), QStringLiteral("正在输入")) << "the user's text stays while editing";

    // A multi-line field edits in a text box of at least three lines; the check button saves.
    InlineFieldProbe prompt;
    // A maxLines of 6 is what switches the editor from lineEdit() to textEdit().
    InlineEditField *p = prompt.make(&host, QStringLiteral("第一行"), 6);
    p->startEditing();
    ASSERT_TRUE(p->textEdit());
    // The bound is worked out from the editor's own font, so it holds at any font size: with a
    // line spacing of 20 the box must be at least 60 high.
    EXPECT_GE(p->textEdit()->minimumHeight(), p->textEdit()->fontMetrics().lineSpacing() * 3);
    p->setEditText(QStringLiteral("第一行\n第二行\n"));
    ASSERT_TRUE(p->saveButton());
    p->saveButton()->click();
    // Trimming takes the newline at the end and keeps the one between the two lines, so the text
    // arrives as two lines in a single save.
    EXPECT_EQ(prompt.saved, QStringList{QStringLiteral("第一行\n第二行")});
}

TEST(EmployeeDetailKit, LeavingTheFieldSaves) {
    // Real focus changes need a window that can become active. The test body runs in the here case
    // alone; doneElsewhere returns without checking anything in this process, and unavailable is
    // shown as a skip, not as a pass.
    switch (test::runOnXDisplay()) {
    case test::XDisplayRun::unavailable: GTEST_SKIP() << "needs an X display (the test command runs one)";
    case test::XDisplayRun::doneElsewhere: return;
    case test::XDisplayRun::here: break;
    }
    QWidget host;
    host.resize(400, 100);
    InlineFieldProbe probe;
    InlineEditField *f = probe.make(&host, QStringLiteral("旧名"));
    // A second widget in the same window gives the focus somewhere to go; it sits at y 60 to stay
    // clear of the field.
    auto *other = new QLineEdit(&host);
    other->move(0, 60);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    f->startEditing();
    // Wait until the editor really holds the focus. If it had not arrived yet, moving it to the
    // other widget would take nothing away from the field and no save would follow.
    ASSERT_TRUE(test::waitUntil([&] { return f->lineEdit() && f->lineEdit()->hasFocus(); }));
    f->setEditText(QStringLiteral("新名"));
    other->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return !f->isEditing(); }));
    EXPECT_EQ(probe.saved, QStringList{QStringLiteral("新名")});
    // One loss of focus is one attempt, so a single end is reported along with the single save.
    EXPECT_EQ(probe.ended, 1);
}

TEST(EmployeeDetailKit, TheToggleReportsTheOppositeWithoutFlippingByItself) {
    QWidget host;
    QList<bool> reported;
    auto *t = new EmployeeDetailToggle(false, [&](bool v) { reported << v; }, &host);
    host.show();
    EXPECT_EQ(t->size(), QSize(32, 18));
    EXPECT_EQ(t->accessibleName(), QStringLiteral("启用")) << "a reader names the switch in the user's words";
    QTest::mouseClick(t, Qt::LeftButton);
    QTest::mouseClick(t, Qt::LeftButton);
    // The switch reports the opposite of its current value and leaves that value alone: it is
    // false at both clicks, so both report true. Whoever owns the switch has to call setValue once
    // the change is accepted.
    EXPECT_EQ(reported, (QList<bool>{true, true})) << "pressed twice without a rebuild: the same value twice";
    EXPECT_FALSE(t->value());
    // The colour is copied while the switch is off, so it can still be compared after setValue
    // changes the track.
    const QColor off = t->trackColor();
    t->setValue(true);
    EXPECT_EQ(t->trackColor(), DesktopLayoutTokens::primaryColor(currentDesktopTheme()));
    EXPECT_NE(off, t->trackColor());
    // The track colour is checked right after setValue, but the knob is waited for. The comparison
    // is exact, so the knob has to end on 1.0 itself and not merely close to it.
    ASSERT_TRUE(test::waitUntil([&] { return t->knobPosition() == 1.0; }));
}

TEST(EmployeeDetailKit, RowsLeaveOutWhatIsEmptyAndBadgesTakeTheirTone) {
    // The rows are made without a parent, so the test deletes them itself. An empty subtitle must
    // leave out the label altogether; an empty label would still be found by name.
    QWidget *bare = EmployeeDetailStyle::listRow(QStringLiteral("本机设备"), QStringLiteral("monitor"), QString());
    EXPECT_FALSE(bare->findChild<DesktopText *>(QStringLiteral("listRowSubtitle")));
    EXPECT_FALSE(bare->findChild<QWidget *>(QStringLiteral("listRowTrailing")));
    EXPECT_GE(bare->minimumHeight(), 52);
    QWidget *full = EmployeeDetailStyle::listRow(QStringLiteral("本机设备"), QStringLiteral("monitor"), QStringLiteral("linux · 127.0.0.1"),
                                                 {.trailing = {new QWidget}});
    ASSERT_TRUE(full->findChild<DesktopText *>(QStringLiteral("listRowSubtitle")));
    EXPECT_TRUE(full->findChild<QWidget *>(QStringLiteral("listRowTrailing")));
    delete bare;
    delete full;

    auto *child = new QWidget;
    child->setObjectName(QStringLiteral("given"));
    QWidget *row = EmployeeDetailStyle::fieldRow(QStringLiteral("名称"), {.child = child, .value = QStringLiteral("值")});
    // Finding the widget by name also shows that it became a descendant of the row, so deleting
    // the row frees it as well.
    EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("given")));
    EXPECT_FALSE(row->findChild<DesktopText *>(QStringLiteral("fieldRowValue"))) << "a child wins over a value";
    delete row;

    const DesktopTheme &c = currentDesktopTheme();
    struct Case {
        EmployeeBadgeTone tone;
        QColor text;
    };
    // The expected colours are read from the current theme, so the table holds whichever theme is
    // active. Primary and good share one text colour on purpose of the table: a change to either
    // tone alone fails its own row.
    const Case tones[] = {
        {EmployeeBadgeTone::primary, DesktopLayoutTokens::primaryStrongColor(c)},
        {EmployeeBadgeTone::good, DesktopLayoutTokens::primaryStrongColor(c)},
        {EmployeeBadgeTone::muted, DesktopLayoutTokens::neutralMutedColor(c)},
        {EmployeeBadgeTone::folder, DesktopLayoutTokens::amberColor(c)},
        {EmployeeBadgeTone::warn, DesktopLayoutTokens::roseColor(c)},
    };
    for (const Case &t : tones)
        EXPECT_EQ(EmployeeDetailStyle::badgeColors(c, t.tone).text, t.text) << int(t.tone);
    QWidget *online = EmployeeDetailStyle::statusBadge(true);
    QWidget *offline = EmployeeDetailStyle::statusBadge(false);
    // statusBadge returns a plain QWidget, so its text and tone are read as Qt properties. An
    // offline badge is muted and does not use the warning tone.
    EXPECT_EQ(online->property("text").toString(), QStringLiteral("在线"));
    EXPECT_EQ(offline->property("text").toString(), QStringLiteral("离线"));
    EXPECT_EQ(offline->property("tone").toInt(), int(EmployeeBadgeTone::muted));
    delete online;
    delete offline;
}
