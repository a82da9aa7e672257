#pragma once
// Path pieces and names of asset files.
#include <QCoro/QCoroTask>
#include <QString>

class QUrl;

namespace zorv::editor {

struct FileUtils {
    // The last segment of a path; "\" and "/" both separate.
    static QString getFileName(const QString &path);
    // The last segment's text from its first "." on, dot included ("a/b.tar.gz"
    // gives ".tar.gz"); "" without a dot. Only doubled backslashes separate here.
    static QString getFileSuffix(const QString &path);

    // True for one safe path segment: not empty, not "." or "..", no "/", "\" or NUL.
    static bool isSafeFileName(const QString &name);
    // True for the 36-character text form of a uuid (either letter case).
    static bool isUuidText(const QString &text);
    // A suffix as a plain extension: "." and 1 to 10 letters or digits. The
    // suffix itself when it is one, else its last dotted part when that is
    // one (".tar.gz" gives ".gz"), else "".
    static QString plainExtension(const QString &suffix);

    // Opens a file with its default application, a folder in the file browser;
    // a path the system cannot open is only reported on the console.
    static QCoro::Task<> openFile(QString path);
    static QCoro::Task<> openFolder(QString path);
    // The "file" URL of a local path (made absolute), each segment encoded on its own.
    static QUrl localFileUrl(const QString &path);
};

struct UuidUtils {
    // A new time-based (version 1) uuid in the standard lower-case text form.
    static QString v1();
};

} // namespace zorv::editor
