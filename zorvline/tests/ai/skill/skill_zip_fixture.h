/*
 * Builds a zip archive in memory and can write it to a path. rawZipBytes walks the entries once,
 * putting a local header, the name and the data into one buffer and a matching directory record
 * into another, then joins the two and closes with the end record. Names, modes and sizes go in as
 * given, with no check, so a test can describe archives an ordinary zip tool would refuse to make.
 * The timestamp is fixed, so equal entries give equal bytes.
 */
#pragma once
// Zip archives written byte by byte, so a test can store any entry name (a leading "/",
// "..", NUL, control characters), unix modes (links, executables) and broken checksums.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>

namespace zorv::test {

struct RawZipEntry {
    QByteArray name;
    QByteArray data;
    std::uint32_t unixMode = 0100644; // regular file
    bool breakChecksum = false;
};

inline std::uint32_t rawZipCrc32(const QByteArray &bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // Through uint8_t, or a byte of 0x80 and above could sign-extend and spoil the upper bits.
        crc ^= std::uint8_t(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Low byte first, as zip wants: 0x0800 goes out as 00 08.
inline void rawZipPut16(QByteArray &out, std::uint32_t v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

inline void rawZipPut32(QByteArray &out, std::uint32_t v) {
    rawZipPut16(out, v & 0xFFFF);
    rawZipPut16(out, v >> 16);
}

// Stored (uncompressed) entries, UTF-8 names, made on unix.
inline QByteArray rawZipBytes(const QList<RawZipEntry> &entries) {
    QByteArray out, central;
    for (const RawZipEntry &e : entries) {
        const std::uint32_t offset = std::uint32_t(out.size());
        // Both headers get the flipped value, so they agree with each other and disagree with the
        // data.
        const std::uint32_t crc = rawZipCrc32(e.data) ^ (e.breakChecksum ? 0x1u : 0u);
        auto common = [&](QByteArray &to) {
            rawZipPut16(to, 20);     // version needed
            rawZipPut16(to, 0x0800); // UTF-8 names
            rawZipPut16(to, 0);      // stored
            rawZipPut16(to, 0);      // time
            rawZipPut16(to, 0x21);   // 1980-01-01
            rawZipPut32(to, crc);
            rawZipPut32(to, std::uint32_t(e.data.size()));
            rawZipPut32(to, std::uint32_t(e.data.size()));
            rawZipPut16(to, std::uint32_t(e.name.size()));
            rawZipPut16(to, 0); // extra
        };
        rawZipPut32(out, 0x04034b50);
        common(out);
        out.append(e.name);
        out.append(e.data);

        rawZipPut32(central, 0x02014b50);
        rawZipPut16(central, (3u << 8) | 20u); // made on unix
        common(central);
        rawZipPut16(central, 0); // comment
        rawZipPut16(central, 0); // disk
        rawZipPut16(central, 0); // internal attributes
        // The mode sits in the upper half of the external attributes: 0100644 is 0x81A4 and
        // becomes 0x81A40000.
        rawZipPut32(central, e.unixMode << 16);
        rawZipPut32(central, offset);
        central.append(e.name);
    }
    // Taken before the directory is appended; afterwards the size would point past it.
    const std::uint32_t centralOffset = std::uint32_t(out.size());
    out.append(central);
    rawZipPut32(out, 0x06054b50);
    rawZipPut16(out, 0);
    rawZipPut16(out, 0);
    rawZipPut16(out, std::uint32_t(entries.size()));
    rawZipPut16(out, std::uint32_t(entries.size()));
    rawZipPut32(out, std::uint32_t(central.size()));
    rawZipPut32(out, centralOffset);
    rawZipPut16(out, 0);
    return out;
}

inline bool writeRawZip(const QString &path, const QList<RawZipEntry> &entries) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = rawZipBytes(entries);
    return file.write(bytes) == bytes.size();
}

} // namespace zorv::test
