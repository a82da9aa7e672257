#pragma once
// A one-line field with a list of suggestions under it (the code block's language chooser).
// Typing filters the suggestions by substring (case-sensitive); typing a suggestion exactly or
// picking a row reports it. The list is 110 wide with rows of 38, at most 400 high; it sits 4
// below the box, or above the box when it does not fit below. It belongs to the box and goes
// with it.
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zorv::editor {

class AutoSuggestList;

class AutoSuggestBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double kListWidth = 110;
    static constexpr double kRowHeight = 38;
    static constexpr double kMaxHeight = 400;

    struct Settings {
        QStringList items;
        std::function<void(const QString &value)> onChanged;
        std::optional<QString> value; // shown when the box is made
        double width = 110;
    };

    explicit AutoSuggestBox(Settings settings, QWidget *parent = nullptr);
    ~AutoSuggestBox() override;

    QLineEdit *field() const { return _field; }
    // The suggestions the text lets through, in their order (all of them for an empty text).
    QStringList filteredItems() const;
    bool isListShowing() const;
    // The shown list's card and its rows' scroll view (null while hidden).
    QWidget *list() const;
    // The list's rectangle in window coordinates (empty while hidden).
    QRectF listRect() const;
    // Focused or showing its list.
    bool isActive() const;

    void showList();
    void hideList();
    void toggleList();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class AutoSuggestList;
    void textEdited(const QString &text);
    void pick(const QString &value);
    void restyle();
    QRectF boxRect() const; // in window coordinates
    QRectF arrowRect() const;

    Settings _settings;
    QLineEdit *_field;
    QPointer<AutoSuggestList> _list;
    bool _active = false;
};

} // namespace zorv::editor
