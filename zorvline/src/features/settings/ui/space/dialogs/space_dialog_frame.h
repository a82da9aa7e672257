#pragma once
// What the space dialogs share: a titled dialog frame of a fixed size around a body that
// each dialog's build() fills, and the texts its content shows.
#include <QString>
#include <QStringList>

class QWidget;

namespace zorv {

// Lays the frame into `dialog` and returns its empty body (a column without margins).
QWidget *mountSpaceDialogFrame(QWidget *dialog, const QString &title, int width, int height);
// The texts of the content's text views in widget order; only the shown ones when asked.
QStringList spaceDialogTexts(const QWidget *content, bool shownOnly = false);

} // namespace zorv
