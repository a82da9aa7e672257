#pragma once
// A note as a Markdown file that other programs open with its pictures: the note's title is
// the first heading, and each picture of the note is written into the folder
// "<the file's stem>.assets" beside the file and linked by its path there, so that the file
// and its folder read the same anywhere (and imported again, give the pictures back). Web
// pictures stay addresses; a picture that cannot be found keeps the source it has.
//
//   NoteMarkdownExport markdown(document, title, resolver, spaceId);
//   if (!markdown.isBlank()) co_await markdown.write(chosenPath);
#include "features/note/ui/detail/pdf/export_pdf_dialog.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace zorv::richtext {
class RichTextDocument;
}

namespace zorv {

class NoteMarkdownExport {
public:
    // The resolver maps a picture to a local path, a data URI or an address (the PDF
    // export's); local files are taken only from the folders of the space.
    NoteMarkdownExport(std::shared_ptr<const richtext::RichTextDocument> document, QString title,
                       ExportPdfImageResolver imageResolver, QString spaceId);

    // The note writes no Markdown of its own (blank): there is nothing to export.
    bool isBlank() const { return _blank; }

    // The folder the pictures of a file at `path` go to: its stem and ".assets", beside it.
    static QString pictureFolderOf(const QString &path);
    // Finds every picture (blocks, inline pictures, table cells, callouts) and asks the
    // resolver for each in document order, awaiting each; then, on a worker, writes them into
    // the folder beside `path` (never over another file: a name that other bytes hold gets
    // "-2", "-3", ...) and the Markdown at `path`, whole or not at all. The number of pictures
    // written. Throws with the reason.
    QCoro::Task<int> write(QString path) const;

private:
    std::shared_ptr<const richtext::RichTextDocument> _document; // with the title heading
    bool _blank = true;
    ExportPdfImageResolver _imageResolver;
    QString _spaceId;
};

} // namespace zorv
