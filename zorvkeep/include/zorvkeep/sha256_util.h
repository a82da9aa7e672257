#pragma once
// SHA-256 checksums: the text form is 64 lower-case hexadecimal digits, nothing else.
#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace zorvkeep {

class Sha256Util {
public:
    static QString sha256(const QString &text);            // over the UTF-8 bytes
    static QString sha256Bytes(const QByteArray &data);
    static QCoro::Task<QString> sha256File(QString path);
    static QCoro::Task<QByteArray> sha256FileDigest(QString path);
    static QByteArray sha256FileDigestSync(const QString &path); // streamed; throws FileSystemError
    static QString sha256FileSync(const QString &path);
};

// Holds exactly one digest of a streamed computation.
class DigestSink {
public:
    void add(const QByteArray &digest);
    void close();
    const QByteArray &value() const { return _value; }

private:
    std::optional<QByteArray> _digest;
    QByteArray _value;
};

} // namespace zorvkeep
