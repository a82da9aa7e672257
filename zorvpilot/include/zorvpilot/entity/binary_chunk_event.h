#pragma once
// One chunk of a streamed file in a WebSocket binary message, addressed to one device:
//   01 02 | T (u32 BE) | target id (T bytes UTF-8) | R (u32 BE) | request id (R bytes) | flag | payload
// The flag's bit 0 marks the last chunk of the request.
#include "zorvpilot/entity/lan_record_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace zorv::pilot {

// Largest WebSocket message either side of the hub connection accepts.
inline constexpr std::int64_t kLanMaxMessageBytes = 64LL * 1024 * 1024;
// The chunk size of streamed file reads unless a request names another.
inline constexpr std::int64_t kLanDefaultChunkBytes = 64 * 1024;

class BinaryChunkEvent {
public:
    // The payload is a view on `frame` from `payloadOffset` to its end (no copy).
    BinaryChunkEvent(QString requestId, QByteArray frame, qsizetype payloadOffset, bool isLast);
    BinaryChunkEvent(QString requestId, QByteArray payload, bool isLast)
        : BinaryChunkEvent(std::move(requestId), std::move(payload), 0, isLast) {}

    const QString &requestId() const { return _requestId; }
    QByteArrayView payload() const { return QByteArrayView(_frame).sliced(_payloadOffset); }
    bool isLast() const { return _isLast; }
    QString toString() const;

private:
    QString _requestId;
    QByteArray _frame;
    qsizetype _payloadOffset;
    bool _isLast;
};

// Builds one frame; throws BinaryChunkFrameError when an id does not fit its 32-bit length.
QByteArray encodeBinaryChunkFrame(const QString &targetDeviceId, const QString &requestId, QByteArrayView payload,
                                  bool isLast);

// The receiving client's read: nothing for a frame of 10 bytes or fewer or without the
// marker; a length that points past the end throws BinaryChunkFrameError (checked before
// anything is copied).
std::optional<BinaryChunkEvent> decodeBinaryChunkFrame(const QByteArray &frame);

// The hub's look at the head only: the target id, or nothing when the frame has 5 bytes or
// fewer, lacks the marker or does not hold the whole target id. The id may be empty.
std::optional<QString> binaryChunkFrameTarget(QByteArrayView frame);

} // namespace zorv::pilot
