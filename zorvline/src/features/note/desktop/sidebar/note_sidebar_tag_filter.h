#pragma once
// The note sidebar's tag filter popup: the tags offered, a pending selection
// with a count badge, a case-insensitive search, and "清空" / "取消" / "应用".
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;
class QVBoxLayout;

namespace zorv {

class DesktopButton;
class DesktopSidebarSearchField;
class DesktopText;
class DesktopTextController;

class NoteSidebarTagFilter : public QWidget {
    Q_OBJECT
public:
    static constexpr double width = 320;
    static constexpr double maxListHeight = 250;

    // `onDone` gets the chosen list ("清空": empty, "应用": the pending selection) or none ("取消").
    NoteSidebarTagFilter(QStringList tags, QStringList selected, DesktopTextController *search,
                         std::function<void(std::optional<QStringList>)> onDone, QWidget *parent = nullptr);
    ~NoteSidebarTagFilter() override;

    const QStringList &pending() const { return _pending; }
    // The tags the body lists now (after the search).
    QStringList shownTags() const;
    QString bodyText() const; // "暂无标签", "没有匹配的标签" or ""
    QString badgeText() const;
    double badgeOpacity() const { return _badgeOpacity; }
    DesktopSidebarSearchField *searchField() const { return _field; }
    DesktopButton *clearButton() const { return _clear; }
    DesktopButton *cancelButton() const { return _cancel; }
    DesktopButton *applyButton() const { return _apply; }
    QList<QWidget *> rows() const;
    void toggle(const QString &tag);
    // The popup's height for that many tags.
    static double heightFor(int tagCount);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildBody();
    QStringList _tags;
    QStringList _pending;
    QPointer<DesktopTextController> _search;
    std::function<void(std::optional<QStringList>)> _onDone;
    DesktopText *_badge = nullptr;
    double _badgeOpacity = 0;
    QVariantAnimation *_badgeFade;
    DesktopSidebarSearchField *_field = nullptr;
    QWidget *_bodyHost = nullptr;
    QVBoxLayout *_bodyLayout = nullptr;
    QPointer<QWidget> _body;
    QString _bodyText;
    QStringList _shown;
    DesktopButton *_clear = nullptr;
    DesktopButton *_cancel = nullptr;
    DesktopButton *_apply = nullptr;
};

// Opens the popup under the anchor; the chosen list, or none when cancelled or dismissed.
QCoro::Task<std::optional<QStringList>> showNoteSidebarTagFilter(QWidget *anchor, QStringList tags,
                                                                 QStringList selected);

} // namespace zorv
