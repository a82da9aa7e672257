/*
 * Puts the same questions to two layouts of one text, each paired with a service, and takes the
 * answers of the single layout as the expected ones. Plain text and line metrics come first,
 * because the later checks by line index and offset rely on equal counts. Caret queries follow,
 * then seeded random selections, points and bands, and last the pictures. A failed ASSERT ends
 * this comparison but not the calling test, since the macro returns from the function it stands
 * in.
 */
#pragma once
// Compares a text laid out in pieces with one layout of the whole text: everything the editor
// asks of a layout, and the painted pixels.
#include "zorv_richtext/rendering/text_layout_service.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace zorv::richtext::test {

// The text is painted at (2, 2) into an image 4 pixels larger than its rounded-up size, which
// leaves a small margin for ink past the edges. Without the fill the pixels of a new QImage are
// uninitialised, and equal layouts could compare unequal.
inline QImage longTextPicture(const LaidOutText &text, const QRectF &clip = QRectF()) {
    QImage image(QSize(int(std::ceil(text.width())) + 4, int(std::ceil(text.height())) + 4),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    text.draw(&painter, QPointF(2, 2), clip);
    return image;
}

// Everything the editor asks of a layout, compared with one layout of the whole text.
inline void expectSameAsWhole(TextLayoutService &whole, const LaidOutText &whole_, TextLayoutService &pieces,
                       const LaidOutText &pieces_, unsigned seed, const std::string &where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(pieces_.plainText(), whole_.plainText());
    ASSERT_EQ(pieces_.lines().size(), whole_.lines().size());
    for (size_t i = 0; i < whole_.lines().size(); ++i) {
        const TextLineMetrics &a = whole_.lines()[i];
        const TextLineMetrics &b = pieces_.lines()[i];
        ASSERT_EQ(b.start, a.start) << "line " << i;
        ASSERT_EQ(b.length, a.length) << "line " << i;
        ASSERT_DOUBLE_EQ(b.baseline, a.baseline) << "line " << i;
        ASSERT_DOUBLE_EQ(b.height, a.height) << "line " << i;
        ASSERT_DOUBLE_EQ(b.left, a.left) << "line " << i;
        ASSERT_DOUBLE_EQ(b.width, a.width) << "line " << i;
    }
    EXPECT_DOUBLE_EQ(pieces_.width(), whole_.width());
    EXPECT_DOUBLE_EQ(pieces_.height(), whole_.height());
    const int n = whole_.textLength();
    // Runs from one before the text to one past it, so out-of-range offsets must agree too.
    for (int offset = -1; offset <= n + 1; ++offset) {
        ASSERT_EQ(pieces.caretOffset(pieces_, offset), whole.caretOffset(whole_, offset)) << "offset " << offset;
        ASSERT_EQ(pieces.caretHeight(pieces_, offset), whole.caretHeight(whole_, offset)) << "offset " << offset;
        if (offset % 7 == 0) {
            for (const bool down : {false, true})
                ASSERT_EQ(pieces.verticalMoveOffset(pieces_, offset, down, std::nullopt),
                          whole.verticalMoveOffset(whole_, offset, down, std::nullopt))
                    << "offset " << offset;
        }
    }
    std::mt19937 rng(seed);
    for (int i = 0; i < 200; ++i) {
        // The modulus n + 1 lets the end offset n come up and stays 1 for an empty text. Here a
        // may exceed b, which covers reversed selections.
        const int a = int(rng() % unsigned(n + 1));
        const int b = int(rng() % unsigned(n + 1));
        ASSERT_EQ(pieces.selectionBoxes(pieces_, a, b), whole.selectionBoxes(whole_, a, b)) << a << ".." << b;
        // Points reach about 20 pixels beyond the text: a width of 100 gives x from -20 to 119.
        const QPointF point(double(rng() % unsigned(whole_.width() + 40)) - 20,
                            double(rng() % unsigned(whole_.height() + 40)) - 20);
        ASSERT_EQ(pieces.offsetAt(pieces_, point, n), whole.offsetAt(whole_, point, n))
            << point.x() << "," << point.y();
        const double top = double(rng() % unsigned(whole_.height() + 1));
        ASSERT_EQ(pieces.offsetsOfLinesBetween(pieces_, top, top + 50),
                  whole.offsetsOfLinesBetween(whole_, top, top + 50));
    }
    const QImage expected = longTextPicture(whole_);
    ASSERT_TRUE(longTextPicture(pieces_) == expected) << "painted pixels differ";
    // Drawn with a clip, the lines near it come out the same.
    const QRectF clip(0, whole_.height() / 3, whole_.width() + 4, 90);
    QImage clipped = longTextPicture(pieces_, clip);
    ASSERT_TRUE(clipped.copy(clip.toRect()) == expected.copy(clip.toRect())) << "clipped pixels differ";
}

} // namespace zorv::richtext::test
