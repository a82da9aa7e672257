#pragma once
// The small display-only views of a phone note card: the compact Markdown preview of a
// rich-text note's text (clipped at 96 pixels after the last whole line), and the first video of
// a note. Neither takes pointer input, so a tap reaches the card.
#include "features/note/service/note_card_media_resources.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

class QPainter;
class QTextDocument;

namespace zorv {

class ZorvLineRichTextVideoCardPreview;

// The complete-line clip: a child of `childHeight` shows whole when it fits `maxHeight`;
// otherwise the height is the largest text-line bottom that ends within `maxHeight` (0 when
// none does), clamped to [0, maxHeight].
double mobileCompleteLineClipHeight(double childHeight, const QList<double> &lineBottoms, double maxHeight);

// A note video's height on `width` (the screen width when unbounded): the aspect ratio clamped
// to [1.0, 2.4] (16:9 when absent or not positive), the height clamped to [132, 180].
double mobileNoteVideoPreviewHeight(std::optional<double> width, std::optional<double> aspectRatio,
                                    double screenWidth);

class MobileCompactMarkdownPreview : public QWidget {
    Q_OBJECT
public:
    static constexpr double maxHeight = 96;
    explicit MobileCompactMarkdownPreview(QString markdown, QWidget *parent = nullptr);
    ~MobileCompactMarkdownPreview() override;
    void setMarkdown(const QString &markdown);
    const QString &markdown() const { return _markdown; }

    // The rendered text's full height and the bottoms of its lines at `width` (in order).
    double contentHeight(int width) const;
    QList<double> lineBottoms(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QTextDocument *document() const { return _doc.get(); }

    // A task-list check box: its 20 × 21 box at the current width and whether it is ticked.
    struct TaskBox {
        QRectF box;
        bool checked = false;
    };
    QList<TaskBox> taskBoxes() const;
    // The 18-pixel check icon centred in `box`: a filled box in `primary` with the tick cut out
    // in `ground` when ticked, an outlined box in `muted` when not.
    static void paintTaskBox(QPainter &painter, const QRectF &box, bool checked, const QColor &primary, const QColor &muted,
                             const QColor &ground);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void render();
    void layoutAt(int width) const;

    QString _markdown;
    std::unique_ptr<QTextDocument> _doc;
    // Positions of the task-list blocks, whose boxes the preview draws itself.
    QList<std::pair<int, bool>> _tasks;
    // The text colour the document was made with.
    QColor _renderedText;
    mutable int _laidOutWidth = -1;
};

class MobileNoteVideoPreview : public QWidget {
    Q_OBJECT
public:
    MobileNoteVideoPreview(const NoteCardVideoResource &video, const QString &spaceId, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    ZorvLineRichTextVideoCardPreview *preview() const { return _preview; }
    const NoteCardVideoResource &video() const { return _video; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    NoteCardVideoResource _video;
    ZorvLineRichTextVideoCardPreview *_preview = nullptr;
};

} // namespace zorv
