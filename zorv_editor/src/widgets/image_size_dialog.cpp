#include "zorv_editor/widgets/image_size_dialog.h"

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
#include <optional>

namespace zorv::editor {

namespace {

// Halves away from zero.
QString imageSizeRounded(double value) { return QString::number(qint64(std::round(value))); }

std::optional<double> imageSizeParse(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace

QDialog *showImageSizeAdjustmentDialog(QWidget *parent, int naturalWidth, int naturalHeight,
                                       const std::function<void(double, double)> &onApply, double shownWidth,
                                       double shownHeight, std::optional<double> givenPixelRatio) {
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("ImageSizeAdjustmentDialog"));
    dialog->setWindowTitle(QStringLiteral("调整图片大小"));
    dialog->setMinimumWidth(400);
    // A picture without a size keeps a square ratio rather than dividing by zero.
    const double ratio = naturalWidth > 0 && naturalHeight > 0 ? double(naturalWidth) / naturalHeight : 1.0;
    double pixelRatio = givenPixelRatio.value_or(parent ? parent->devicePixelRatioF() : 1.0);
    if (!(pixelRatio > 0))
        pixelRatio = 1;
    auto *layout = new QVBoxLayout(dialog);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(16);
    auto *width = new QLineEdit(imageSizeRounded(shownWidth));
    auto *height = new QLineEdit(imageSizeRounded(shownHeight));
    width->setObjectName(QStringLiteral("width"));
    height->setObjectName(QStringLiteral("height"));
    width->setPlaceholderText(QStringLiteral("宽度 (dp)"));
    height->setPlaceholderText(QStringLiteral("高度 (dp)"));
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
    keep->setObjectName(QStringLiteral("keepRatio"));
    keep->setChecked(true);
    layout->addSpacing(16);
    layout->addWidget(keep);
    auto *natural = new QHBoxLayout;
    auto *naturalText = new QLabel(QStringLiteral("原始尺寸: ") + imageSizeRounded(naturalWidth / pixelRatio) + QStringLiteral(" × ") +
                                   imageSizeRounded(naturalHeight / pixelRatio));
    naturalText->setObjectName(QStringLiteral("naturalSize"));
    natural->addWidget(naturalText);
    natural->addStretch(1);
    auto *reset = new QPushButton(QStringLiteral("重置为原始尺寸"));
    reset->setObjectName(QStringLiteral("reset"));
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
    cancel->setObjectName(QStringLiteral("cancel"));
    apply->setObjectName(QStringLiteral("apply"));
    apply->setDefault(true);
    layout->addWidget(buttons);

    auto syncing = std::make_shared<bool>(false);
    QObject::connect(width, &QLineEdit::textEdited, dialog, [=](const QString &text) {
        if (*syncing || !keep->isChecked() || text.isEmpty())
            return;
        if (const std::optional<double> value = imageSizeParse(text)) {
            *syncing = true;
            height->setText(imageSizeRounded(*value / ratio));
            *syncing = false;
        }
    });
    QObject::connect(height, &QLineEdit::textEdited, dialog, [=](const QString &text) {
        if (*syncing || !keep->isChecked() || text.isEmpty())
            return;
        if (const std::optional<double> value = imageSizeParse(text)) {
            *syncing = true;
            width->setText(imageSizeRounded(*value * ratio));
            *syncing = false;
        }
    });
    QObject::connect(keep, &QCheckBox::toggled, dialog, [=](bool on) {
        if (!on)
            return;
        if (const std::optional<double> value = imageSizeParse(width->text()))
            height->setText(imageSizeRounded(*value / ratio));
    });
    QObject::connect(reset, &QPushButton::clicked, dialog, [=] {
        width->setText(imageSizeRounded(naturalWidth / pixelRatio));
        height->setText(imageSizeRounded(naturalHeight / pixelRatio));
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(apply, &QPushButton::clicked, dialog, [=] {
        const std::optional<double> w = imageSizeParse(width->text());
        const std::optional<double> h = imageSizeParse(height->text());
        if (!w || !h) {
            // Shown in the dialog itself, which stays open.
            error->setText(QStringLiteral("请输入有效的数字"));
            error->show();
            return;
        }
        const auto callback = onApply;
        dialog->accept();
        if (callback)
            callback(*w, *h);
    });
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

} // namespace zorv::editor
