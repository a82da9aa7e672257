/*
 * Runs a modal form in which the user types a display width and height for an image and gets both
 * numbers back through a callback. The two fields keep each other in proportion while the checkbox
 * is on, and a reset button puts back the natural size in logical pixels. The signal handlers
 * share the locals of one function by reference, which holds because exec() blocks until the
 * dialog is done.
 */
#include "zorv_mindmap/widgets/image_size_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zorv::mindmap {

namespace {

// Halves away from zero.
QString imageSizeRounded(double value) { return QString::number(qint64(std::round(value))); }

// Empty or non-numeric text gives nullopt, never 0, so a caller can tell a typed zero from a
// missing number. The surrounding blanks are trimmed first.
std::optional<double> imageSizeParse(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

void showImageSizeAdjustmentDialog(QWidget *parent, int naturalWidth, int naturalHeight,
                                   const std::function<void(double, double)> &onApply, double shownWidth,
                                   double shownHeight) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("MindImageSizeDialog"));
    dialog.setWindowTitle(QStringLiteral("调整图片大小"));
    dialog.setMinimumWidth(400);
    // Width over height of the natural image, so 800 × 600 gives 1.333 and a typed width of 400
    // sets the height to 300. A natural height of 0 or less falls back to 1.0 and avoids the
    // division.
    const double ratio = naturalHeight > 0 ? double(naturalWidth) / naturalHeight : 1.0;
    // The natural size counts image pixels while the fields hold logical units: at a ratio of 2,
    // an 800-pixel width is offered as 400.
    const double pixelRatio = parent ? parent->devicePixelRatioF() : 1.0;
    auto *layout = new QVBoxLayout(&dialog);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(16);
    auto *width = new QLineEdit(imageSizeRounded(shownWidth));
    auto *height = new QLineEdit(imageSizeRounded(shownHeight));
    width->setObjectName(QStringLiteral("width"));
    height->setObjectName(QStringLiteral("height"));
    width->setPlaceholderText(QStringLiteral("宽度 (dp)"));
    height->setPlaceholderText(QStringLiteral("高度 (dp)"));
    // The validator is parented to its field and goes with it. It restrains typing, but a field
    // can still be empty, so the apply handler parses again.
    width->setValidator(new QIntValidator(0, 1'000'000, width));
    height->setValidator(new QIntValidator(0, 1'000'000, height));
    auto *widthColumn = new QVBoxLayout;
    widthColumn->addWidget(new QLabel(QStringLiteral("宽度 (dp)")));
    widthColumn->addWidget(width);
    auto *heightColumn = new QVBoxLayout;
    heightColumn->addWidget(new QLabel(QStringLiteral("高度 (dp)")));
    heightColumn->addWidget(height);
    fields->addLayout(widthColumn, 1);
    fields->addLayout(heightColumn, 1);
    layout->addLayout(fields);
    auto *keep = new QCheckBox(QStringLiteral("保持宽高比"));
    keep->setChecked(true);
    layout->addSpacing(16);
    layout->addWidget(keep);
    auto *natural = new QHBoxLayout;
    natural->addWidget(new QLabel(QStringLiteral("原始尺寸: ") + imageSizeRounded(naturalWidth / pixelRatio) +
                                  QStringLiteral(" × ") + imageSizeRounded(naturalHeight / pixelRatio)));
    natural->addStretch(1);
    auto *reset = new QPushButton(QStringLiteral("重置为原始尺寸"));
    reset->setFlat(true);
    natural->addWidget(reset);
    layout->addSpacing(8);
    layout->addLayout(natural);
    auto *error = new QLabel;
    error->setObjectName(QStringLiteral("error"));
    error->setStyleSheet(QStringLiteral("color: #D32F2F"));
    error->hide();
    layout->addWidget(error);
    auto *buttons = new QDialogButtonBox;
    QPushButton *cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    QPushButton *apply = buttons->addButton(QStringLiteral("应用"), QDialogButtonBox::AcceptRole);
    apply->setDefault(true);
    layout->addWidget(buttons);

    bool syncing = false;
    // textEdited fires for the user's typing and not for setText(), so writing the other field
    // here does not start its handler.
    QObject::connect(width, &QLineEdit::textEdited, &dialog, [&](const QString &text) {
        if (syncing || !keep->isChecked() || text.isEmpty())
            return;
        if (const std::optional<double> value = imageSizeParse(text)) {
            syncing = true;
            height->setText(imageSizeRounded(*value / ratio));
            syncing = false;
        }
    });
    QObject::connect(height, &QLineEdit::textEdited, &dialog, [&](const QString &text) {
        if (syncing || !keep->isChecked() || text.isEmpty())
            return;
        if (const std::optional<double> value = imageSizeParse(text)) {
            syncing = true;
            width->setText(imageSizeRounded(*value * ratio));
            syncing = false;
        }
    });
    // Turning the ratio back on takes the width as given and recomputes the height; a width that
    // does not parse leaves the height alone.
    QObject::connect(keep, &QCheckBox::toggled, &dialog, [&](bool on) {
        if (!on)
            return;
        if (const std::optional<double> value = imageSizeParse(width->text()))
            height->setText(imageSizeRounded(*value / ratio));
    });
    // Both fields are set from the natural size directly, whatever the checkbox says, so no
    // rounding error passes from one to the other.
    QObject::connect(reset, &QPushButton::clicked, &dialog, [&] {
        width->setText(imageSizeRounded(naturalWidth / pixelRatio));
        height->setText(imageSizeRounded(naturalHeight / pixelRatio));
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, &dialog, [&] {
        const std::optional<double> w = imageSizeParse(width->text());
        const std::optional<double> h = imageSizeParse(height->text());
        // Either field failing keeps the dialog open with the message, and onApply is not called.
        if (!w || !h) {
            // Shown in the dialog: the toast overlay belongs to a later layer.
            error->setText(QStringLiteral("请输入有效的数字"));
            error->show();
            return;
        }
        // Hides the dialog before the callback runs; exec() returns only after this handler has
        // finished, so the captured locals are still alive in onApply.
        dialog.accept();
        if (onApply)
            onApply(*w, *h);
    });
    dialog.exec();
}

} // namespace zorv::mindmap
