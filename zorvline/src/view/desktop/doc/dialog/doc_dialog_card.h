#pragma once
// The small dialogs of the document workspace: a card on the background colour
// with the popup-menu shape, a bold title, the content and a row of actions at
// the right; and the yes/no question built on it.
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace zorv {

class DesktopButton;
class DesktopText;

class DocDialogCard : public QWidget {
    Q_OBJECT
public:
    DocDialogCard(const QString &title, QWidget *content, const QList<QWidget *> &actions, QWidget *parent = nullptr);
    DesktopText *titleText() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    DesktopText *_title;
};

enum class DocDialogButtonKind { secondary, primary, danger };
DesktopButton *docDialogButton(const QString &label, DocDialogButtonKind kind, std::function<void()> onPressed);

// Asks with "取消" (false) and the confirm button (true); none when dismissed.
QCoro::Task<std::optional<bool>> showDocConfirmDialog(QWidget *context, QString title, QString text,
                                                      QString confirmLabel = QStringLiteral("删除"),
                                                      DocDialogButtonKind confirmKind = DocDialogButtonKind::danger);

} // namespace zorv
