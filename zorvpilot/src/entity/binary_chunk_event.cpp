#include "zorvpilot/entity/binary_chunk_event.h"

#include <algorithm>
#include <limits>

namespace zorv::pilot {

namespace {

constexpr char kChunkMarker0 = 0x01;
constexpr char kChunkMarker1 = 0x02;

bool hasChunkMarker(QByteArrayView frame) {
    return frame.size() >= 2 && frame[0] == kChunkMarker0 && frame[1] == kChunkMarker1;
}

// The 32-bit big-endian length at `offset`; the caller made sure the four bytes exist.
std::int64_t chunkLengthAt(QByteArrayView frame, qsizetype offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | std::uint8_t(frame[offset + i]);
    return std::int64_t(v);
}

void appendChunkLength(QByteArray &out, std::uint32_t v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

} // namespace

BinaryChunkEvent::BinaryChunkEvent(QString requestId, QByteArray frame, qsizetype payloadOffset, bool isLast)
    : _requestId(std::move(requestId)), _frame(std::move(frame)),
      _payloadOffset(std::clamp<qsizetype>(payloadOffset, 0, _frame.size())), _isLast(isLast) {}

QString BinaryChunkEvent::toString() const {
    return QStringLiteral("BinaryChunkEvent(requestId: ") + _requestId + QStringLiteral(", dataLen: ") +
           QString::number(payload().size()) + QStringLiteral(", isLast: ") +
           (_isLast ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

QByteArray encodeBinaryChunkFrame(const QString &targetDeviceId, const QString &requestId, QByteArrayView payload,
                                  bool isLast) {
    const QByteArray target = targetDeviceId.toUtf8();
    const QByteArray request = requestId.toUtf8();
    constexpr auto kMax = std::int64_t(std::numeric_limits<std::uint32_t>::max());
    if (target.size() > kMax || request.size() > kMax)
        throw BinaryChunkFrameError("binary chunk frame: id longer than a 32-bit length");
    QByteArray out;
    out.reserve(11 + target.size() + request.size() + payload.size());
    out.append(kChunkMarker0).append(kChunkMarker1);
    appendChunkLength(out, std::uint32_t(target.size()));
    out.append(target);
    appendChunkLength(out, std::uint32_t(request.size()));
    out.append(request);
    out.append(char(isLast ? 1 : 0));
    out.append(payload);
    return out;
}

std::optional<BinaryChunkEvent> decodeBinaryChunkFrame(const QByteArray &frame) {
    if (frame.size() <= 10 || !hasChunkMarker(frame))
        return std::nullopt;
    // Every offset is worked out in 64 bits and checked against the frame before use.
    const std::int64_t size = frame.size();
    const std::int64_t targetLength = chunkLengthAt(frame, 2);
    const std::int64_t requestLengthAt = 6 + targetLength;
    if (requestLengthAt + 4 > size)
        throw BinaryChunkFrameError("binary chunk frame: target id length points past the end");
    const std::int64_t requestLength = chunkLengthAt(frame, qsizetype(requestLengthAt));
    const std::int64_t flagAt = requestLengthAt + 4 + requestLength;
    if (flagAt + 1 > size)
        throw BinaryChunkFrameError("binary chunk frame: request id length points past the end");
    const QString requestId =
        QString::fromUtf8(frame.constData() + requestLengthAt + 4, qsizetype(requestLength));
    const bool isLast = (std::uint8_t(frame[qsizetype(flagAt)]) & 1) != 0;
    return BinaryChunkEvent(requestId, frame, qsizetype(flagAt + 1), isLast);
}

std::optional<QString> binaryChunkFrameTarget(QByteArrayView frame) {
    if (frame.size() <= 5 || !hasChunkMarker(frame))
        return std::nullopt;
    const std::int64_t targetLength = chunkLengthAt(frame, 2);
    if (6 + targetLength > std::int64_t(frame.size()))
        return std::nullopt;
    return QString::fromUtf8(frame.data() + 6, qsizetype(targetLength));
}

} // namespace zorv::pilot
