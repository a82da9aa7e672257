// The phone's employee avatar square: its face is painted once per look and shared, so the
// painting must follow the look: the employee's name, the square's size and its font.
#include "features/ai/mobile/employee/mobile_employee_parts.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace zorv;

namespace {

// Avatars side by side on an opaque ground, each painted as the window paints it.
struct AvatarRow {
    QWidget host;
    QHBoxLayout *box = new QHBoxLayout(&host);
    AvatarRow() {
        host.setAutoFillBackground(true);
        box->setContentsMargins(4, 4, 4, 4);
        box->setSpacing(4);
        host.resize(300, 80);
        host.show();
    }
    QWidget *add(const QString &name, int size) {
        QWidget *a = mobile_employee::avatar(name, std::nullopt, size, 10);
        box->addWidget(a, 0, Qt::AlignTop);
        return a;
    }
    QImage face(QWidget *avatar) {
        QCoreApplication::processEvents();
        return host.grab().toImage().copy(avatar->geometry());
    }
};

} // namespace

TEST(MobileEmployeeAvatarTest, TheSharedFaceFollowsTheNameTheSizeAndTheFont) {
    AvatarRow row;
    QWidget *first = row.add(QStringLiteral("审查员"), 32);
    QWidget *same = row.add(QStringLiteral("审查员"), 32);
    QWidget *other = row.add(QStringLiteral("写作助手"), 32);
    QWidget *larger = row.add(QStringLiteral("审查员"), 40);
    QWidget *latin = row.add(QStringLiteral("Reviewer"), 32);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row.host));

    const QImage face = row.face(first);
    ASSERT_FALSE(face.isNull());
    EXPECT_EQ(row.face(first), face) << "painted again, the face changed";
    EXPECT_EQ(row.face(same), face) << "one employee, one face";
    EXPECT_NE(row.face(other), face) << "another employee took this one's face";
    // The larger square is filled to its right edge, not with the smaller one's face.
    const QImage large = row.face(larger);
    ASSERT_EQ(large.size(), QSize(40, 40));
    EXPECT_NE(large.pixel(37, 20), row.host.grab().toImage().pixel(row.host.width() - 2, row.host.height() - 2));

    // Another font draws the initial anew.
    const QImage plain = row.face(latin);
    QFont font = latin->font();
    font.setFamily(QStringLiteral("DejaVu Serif"));
    font.setItalic(true);
    latin->setFont(font);
    latin->update();
    EXPECT_NE(row.face(latin), plain) << "a font change kept the old face";
    EXPECT_EQ(row.face(same), face);
}
