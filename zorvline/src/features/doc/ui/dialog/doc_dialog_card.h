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

// The content of a dialog at its preferred size when the window has room, smaller in a small
// window (down to 160 wide), never larger. Without a preferred height it is as high as its
// layout asks.
class DocDialogContent : public QWidget {
    Q_OBJECT
public:
    explicit DocDialogContent(int preferredWidth, std::optional<int> preferredHeight = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;

private:
    int _preferredWidth;
    std::optional<int> _preferredHeight;
};

enum class DocDialogButtonKind { secondary, primary, danger };
DesktopButton *docDialogButton(const QString &label, DocDialogButtonKind kind, std::function<void()> onPressed);

// Asks with "取消" (false) and the confirm button (true); none when dismissed.
QCoro::Task<std::optional<bool>> showDocConfirmDialog(QWidget *context, QString title, QString text,
                                                      QString confirmLabel = QStringLiteral("删除"),
                                                      DocDialogButtonKind confirmKind = DocDialogButtonKind::danger);

} // namespace zorv
