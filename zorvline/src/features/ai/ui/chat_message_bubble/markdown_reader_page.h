#pragma once
// The reader of a text file of this device, read as Markdown, in a large dialog: a header
// with the file name, a copy of the raw text and a close button, and the rendered document
// below. Pictures and other resources the text names are never loaded.
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>

class QFrame;
class QLabel;
class QStackedLayout;


namespace zorv {

class MarkdownContentViewerView;
class MarkdownViewerController;

// The three states of a reader's content: loading, an error, the text.
class MarkdownContentLoader : public QWidget {
    Q_OBJECT
public:
    MarkdownContentLoader(QString filePath, QString fileName, QWidget *parent = nullptr);
    ~MarkdownContentLoader() override;

    bool isLoading() const { return _loading; }
    const std::optional<QString> &error() const { return _error; }
    const std::optional<QString> &content() const { return _content; }
    // The rendered document and its controller; none until content shows.
    MarkdownContentViewerView *viewer() const;
    MarkdownViewerController *viewerController() const;
    // Loading again, as "重试" does.
    void retry();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> _loadContent();
    void rebuild();

    QString _filePath;
    QString _fileName;
    std::optional<QString> _content;
    bool _loading = true;
    std::optional<QString> _error;
    QPointer<MarkdownViewerController> _controller; // made on the first paint with content
    QPointer<MarkdownContentViewerView> _viewer;
    QWidget *_shown = nullptr;
};

class MarkdownReaderPage : public QDialog {
    Q_OBJECT
public:
    // Files above this are not read: the reader and "存到笔记" show "文件过大，无法预览".
    static constexpr std::int64_t kReadLimit = std::int64_t(5) << 20;

    MarkdownReaderPage(QString fileName, QString filePath, QWidget *parent = nullptr);

    // Opens the dialog over the context's window; completes when it is closed.
    static QCoro::Task<> showAsDialog(QWidget *context, QString fileName, QString filePath);
    // The whole file as UTF-8 text, read on a worker; throws "文件不存在", "文件过大，无法预览"
    // or the reason it cannot be read or decoded.
    static QCoro::Task<QString> readText(QString path);

    MarkdownContentLoader *loader() const { return _loader; }
    QWidget *_buildDialogHeader();

private:
    QCoro::Task<> copyRawText();
    void restyle();

    QString _fileName;
    QString _filePath;
    MarkdownContentLoader *_loader = nullptr;
    QFrame *_surface = nullptr;
    QWidget *_header = nullptr;
};

} // namespace zorv
