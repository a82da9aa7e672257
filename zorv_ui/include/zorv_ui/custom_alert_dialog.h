#pragma once
// The frame of an alert dialog: a card with a title, a content and a bar of
// actions, centred in the area it is given (the modal layer over the window)
// with an outer inset of 40 left and right and 24 top and bottom, at least 280
// wide (unless the area is narrower). The title's and content's side insets
// shrink as the text scale grows. When first shown, the focus goes to the
// first widget of the content that takes it (the rename dialog's text field).
#include <QList>
#include <QMargins>
#include <QWidget>

namespace zorv::ui {

struct CustomAlertDialogSettings {
    QWidget *title = nullptr;
    QWidget *content = nullptr;
    QList<QWidget *> actions;
    // The text scale factor of the surroundings (1 = normal).
    double textScaleFactor = 1.0;
};

class CustomAlertDialog : public QWidget {
    Q_OBJECT
public:
    using Settings = CustomAlertDialogSettings;
    static constexpr QMargins outerInset{40, 24, 40, 24};
    static constexpr int minWidth = 280;
    static constexpr double cornerRadius = 4;
    static constexpr int actionSpacing = 8;

    explicit CustomAlertDialog(Settings settings, QWidget *parent = nullptr);

    // s = 1 − (2/3)·(min(max(t, 1), 2) − 1): 1 up to t = 1, a third from t = 2.
    static double insetScale(double textScale);
    // The title's text style (headline small, 24 px) and the content's (body medium, 14 px).
    static QFont titleFont();
    static QFont contentFont();

    QWidget *card() const;
    QWidget *titleBox() const { return _titleBox; }
    QWidget *contentBox() const { return _contentBox; }
    QWidget *actionsBar() const;
    QRect cardRect() const;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Card;
    class ActionsBar;
    void placeCard();

    Settings _settings;
    Card *_card;
    QWidget *_titleBox = nullptr;
    QWidget *_contentBox = nullptr;
    ActionsBar *_actionsBar;
    bool _focusedOnce = false;
};

} // namespace zorv::ui
