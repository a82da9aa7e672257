/*
 * Turns the bytes of one update into structs and deletion ranges, tests whether a document can
 * take them, and integrates them. decodeUpdate cuts the input into nine length-prefixed columns,
 * gives each a decoder with its own position, then walks the structs and pulls each field from its
 * column. Counts, starting clocks and inline content come from the main reader, so reads must
 * follow the order of writing. canApply belongs before applyUpdate, which looks up origins and
 * parents without testing that they exist and moves the content out of the decoded update.
 */
#include "update_decoder.h"

#include <QUrl>

#include <cstring>
#include <stdexcept>

namespace crdt::test {

namespace {

// A cursor over its own byte array. The column decoders wrap one each, so a column that runs dry
// throws instead of reading into its neighbour.
class Reader {
public:
    explicit Reader(QByteArray bytes) : bytes_(std::move(bytes)) {}

    bool hasContent() const { return pos_ < bytes_.size(); }
    std::uint8_t readUint8() {
        if (pos_ >= bytes_.size())
            throw std::runtime_error("unexpected end of update");
        return std::uint8_t(bytes_[pos_++]);
    }
    // Seven bits per byte, lowest group first; a byte below 0x80 ends the number. AC 02 gives 44 +
    // (2 << 7) = 300.
    std::uint64_t readVarUint() {
        std::uint64_t n = 0;
        int shift = 0;
        while (true) {
            auto b = readUint8();
            n |= std::uint64_t(b & 0x7F) << shift;
            shift += 7;
            if (b < 0x80)
                return n;
        }
    }
    // The value and whether its sign bit was set (negative zero included).
    std::pair<std::int64_t, bool> readVarIntSigned() {
        // The first byte holds a continuation bit (0x80), the sign (0x40) and only six value bits,
        // so the second byte is shifted by 6 and not 7. 80 01 gives 1 << 6 = 64, and 43 gives -3.
        auto b = readUint8();
        std::uint64_t n = b & 0x3F;
        bool negative = b & 0x40;
        int shift = 6;
        while (b & 0x80) {
            b = readUint8();
            n |= std::uint64_t(b & 0x7F) << shift;
            shift += 7;
        }
        // The flag is returned separately because -0 equals 0 as an integer. UintOptRleDecoder
        // needs the difference: 40 starts a run of zeros, 00 is a single zero.
        return {negative ? -std::int64_t(n) : std::int64_t(n), negative};
    }
    std::int64_t readVarInt() { return readVarIntSigned().first; }
    QByteArray readBytes(std::uint64_t n) {
        if (pos_ + qsizetype(n) > bytes_.size())
            throw std::runtime_error("unexpected end of update");
        auto out = bytes_.mid(pos_, qsizetype(n));
        pos_ += qsizetype(n);
        return out;
    }
    QByteArray readVarUint8Array() { return readBytes(readVarUint()); }
    QString readVarString() {
        // The length counts percent-encoded bytes, not characters: "é" is stored as %C3%A9 with
        // length 6, becomes two UTF-8 bytes and then one QChar.
        QByteArray encoded = readBytes(readVarUint());
        return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
    }
    // One tag byte selects the type and the payload follows. Arrays and objects recurse, so each
    // element has its own tag, while object keys are bare strings: 118 1 1 'k' 120 is {"k": true}.
    zorv::Json readAnyJson() {
        switch (readUint8()) {
        case 119:
            return readVarString().toStdString();
        case 120:
            return true;
        case 121:
            return false;
        case 123: {
            // The most significant byte comes first. Building an integer before the memcpy keeps
            // the result independent of the host's byte order: 3F F8 and six zero bytes give 1.5.
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | readUint8();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case 125: {
            // A magnitude past the signed range is an unsigned integer.
            const auto [n, negative] = readVarIntSigned();
            // 2^63 with a clear sign bit comes back as a negative signed number; the cast to
            // unsigned restores it.
            if (!negative && n < 0)
                return std::uint64_t(n);
            return n;
        }
        case 126:
            return nullptr;
        case 117: {
            auto out = zorv::Json::array();
            for (auto n = readVarUint(); n > 0; --n)
                out.push_back(readAnyJson());
            return out;
        }
        case 118: {
            auto out = zorv::Json::object();
            for (auto n = readVarUint(); n > 0; --n) {
                auto key = readVarString().toStdString();
                out[key] = readAnyJson();
            }
            return out;
        }
        default:
            throw std::runtime_error("unknown value tag");
        }
    }
    YValue readAny() { return YValue(readAnyJson()); }
    // Leaves the position alone, so it is meant as the last use of a reader.
    QByteArray rest() const { return bytes_.mid(pos_); }

private:
    QByteArray bytes_;
    qsizetype pos_ = 0;
};

// Each run is a value and then its length minus one. The bytes 1 1 2 decode as 1, 1, 2, and
// further reads keep returning 2.
class RleDecoder {
public:
    explicit RleDecoder(QByteArray bytes) : reader_(std::move(bytes)) {}
    std::uint8_t read() {
        if (count_ == 0) {
            s_ = reader_.readUint8();
            // The last run is written without a count. From -1 the counter only moves away from
            // zero, so the final value repeats and the reader is not touched again.
            count_ = reader_.hasContent() ? std::int64_t(reader_.readVarUint()) + 1 : -1;
        }
        --count_;
        return s_;
    }

private:
    Reader reader_;
    std::uint8_t s_ = 0;
    std::int64_t count_ = 0;
};

// The sign bit marks a run: 45 01 is 5 three times, while a plain 05 is a single 5.
class UintOptRleDecoder {
public:
    explicit UintOptRleDecoder(QByteArray bytes) : reader_(std::move(bytes)) {}
    std::int64_t read() {
        if (count_ == 0) {
            auto [v, negative] = reader_.readVarIntSigned();
            if (negative) {
                s_ = -v;
                // A run has at least two values, so the stored count is two less than the real
                // one.
                count_ = std::int64_t(reader_.readVarUint()) + 2;
            } else {
                s_ = v;
                count_ = 1;
            }
        }
        --count_;
        return s_;
    }

private:
    Reader reader_;
    std::int64_t s_ = 0;
    std::int64_t count_ = 0;
};

// Stores differences between neighbours, doubled, with the lowest bit telling whether a count
// follows. For 06 03 00, 6 is a difference of 3 used once, and 3 is a difference of 1 used twice,
// giving 3, 4, 5.
class IntDiffOptRleDecoder {
public:
    explicit IntDiffOptRleDecoder(QByteArray bytes) : reader_(std::move(bytes)) {}
    std::int64_t read() {
        if (count_ == 0) {
            std::int64_t coded = reader_.readVarInt();
            std::int64_t magnitude = coded < 0 ? -coded : coded;
            bool hasCount = magnitude & 1;
            // Halving the magnitude and then restoring the sign rounds towards zero: -7 gives -3,
            // where shifting -7 itself would give -4.
            diff_ = coded < 0 ? -(magnitude >> 1) : (magnitude >> 1);
            count_ = hasCount ? std::int64_t(reader_.readVarUint()) + 2 : 1;
        }
        // The difference applies on every read, not once per run. The sum starts at 0, so the
        // first difference is the first value.
        s_ += diff_;
        --count_;
        return s_;
    }

private:
    Reader reader_;
    std::int64_t s_ = 0;
    std::int64_t diff_ = 0;
    std::int64_t count_ = 0;
};

// All strings of the column are joined into one text, followed by a run-length coded list of their
// lengths.
class StringDecoder {
public:
    explicit StringDecoder(QByteArray bytes) {
        Reader reader(std::move(bytes));
        str_ = reader.readVarString();
        // Must follow readVarString, since the lengths begin where the text ends.
        lengths_ = std::make_unique<UintOptRleDecoder>(reader.rest());
    }
    QString read() {
        auto len = lengths_->read();
        // Lengths count units of the decoded QString, not stored bytes: "abé" with lengths 2 and 1
        // splits into "ab" and "é".
        QString out = str_.mid(pos_, len);
        pos_ += len;
        return out;
    }

private:
    QString str_;
    qsizetype pos_ = 0;
    std::unique_ptr<UintOptRleDecoder> lengths_;
};

} // namespace

DecodedUpdate decodeUpdate(const QByteArray &update) {
    Reader reader(update);
    if (reader.readUint8() != 0)
        throw std::runtime_error("unknown flag");
    // Columns carry no name or tag, so this order is the only thing that tells them apart.
    // Afterwards the main reader stands at the number of clients.
    IntDiffOptRleDecoder keyClocks(reader.readVarUint8Array());
    UintOptRleDecoder clients(reader.readVarUint8Array());
    IntDiffOptRleDecoder leftClocks(reader.readVarUint8Array());
    IntDiffOptRleDecoder rightClocks(reader.readVarUint8Array());
    RleDecoder infos(reader.readVarUint8Array());
    StringDecoder strings(reader.readVarUint8Array());
    RleDecoder parentInfos(reader.readVarUint8Array());
    UintOptRleDecoder typeRefs(reader.readVarUint8Array());
    UintOptRleDecoder lengths(reader.readVarUint8Array());

    DecodedUpdate out;
    for (auto numClients = reader.readVarUint(); numClients > 0; --numClients) {
        auto numStructs = reader.readVarUint();
        std::int64_t client = clients.read();
        // Only the first clock of a client is stored; the later ones follow by adding each
        // struct's length.
        std::int64_t clock = std::int64_t(reader.readVarUint());
        for (; numStructs > 0; --numStructs) {
            DecodedStruct s;
            s.id = ID{client, clock};
            s.info = infos.read();
            // The low five bits of info are the content kind and the high three say which optional
            // fields follow. Kind 0 has no content, so its length has to come from the column.
            if ((s.info & 0x1F) == 0) {
                s.gc = true;
                s.length = lengths.read();
            } else {
                // The clients column is shared by several fields. Per struct it yields the
                // origin's client, then the right origin's, then the parent's, so these blocks
                // cannot be reordered.
                if (s.info & 0x80)
                    s.origin = ID{clients.read(), leftClocks.read()};
                if (s.info & 0x40)
                    s.rightOrigin = ID{clients.read(), rightClocks.read()};
                // Parent and key are written only when there is no origin on either side;
                // otherwise applyUpdate takes them from a neighbour. With info A8 the key bit 0x20
                // is set, yet no key is read because 0x80 is set too.
                bool ownParentInfo = (s.info & 0xC0) == 0;
                if (ownParentInfo) {
                    // 1 means a root type given by name. Otherwise the parent is an item id, whose
                    // clock shares the left clock column.
                    if (parentInfos.read() == 1)
                        s.parentYKey = strings.read();
                    else
                        s.parentId = ID{clients.read(), leftClocks.read()};
                    if (s.info & 0x20)
                        s.parentSub = strings.read();
                }
                switch (s.info & 0x1F) {
                case 1:
                    s.content = std::make_unique<ContentDeleted>(lengths.read());
                    break;
                case 3:
                    s.content = std::make_unique<ContentBinary>(YValue::binary(reader.readVarUint8Array()));
                    break;
                case 4:
                    s.content = std::make_unique<ContentString>(strings.read());
                    break;
                case 5:
                    s.content = std::make_unique<ContentEmbed>(reader.readAny());
                    break;
                case 6: {
                    // The key clock is read and dropped, since the key itself is taken from the
                    // strings column for each format.
                    keyClocks.read();
                    QString key = strings.read();
                    s.content = std::make_unique<ContentFormat>(key, reader.readAny());
                    break;
                }
                case 7: {
                    auto ref = typeRefs.read();
                    std::shared_ptr<AbstractType> type;
                    if (ref == 0)
                        type = std::make_shared<YArray>();
                    else if (ref == 1)
                        type = std::make_shared<YMap>();
                    else if (ref == 2)
                        type = std::make_shared<YText>();
                    else
                        throw std::runtime_error("unknown type reference");
                    s.content = std::make_unique<ContentType>(type);
                    break;
                }
                case 8: {
                    // The number of values is in the lengths column, but the values themselves lie
                    // inline in the main reader.
                    YValueList values;
                    for (auto n = lengths.read(); n > 0; --n)
                        values.push_back(reader.readAny());
                    s.content = std::make_unique<ContentAny>(std::move(values));
                    break;
                }
                default:
                    throw std::runtime_error("unsupported content");
                }
                s.length = s.content->length();
            }
            clock += s.length;
            out.structs.push_back(std::move(s));
        }
    }
    for (auto numClients = reader.readVarUint(); numClients > 0; --numClients) {
        std::int64_t client = std::int64_t(reader.readVarUint());
        std::int64_t dsCurVal = 0;
        for (auto numRanges = reader.readVarUint(); numRanges > 0; --numRanges) {
            // Ranges are stored as the gap since the previous range's end and the length minus
            // one. The pairs 1 0 and 2 0 give clock 1, length 1, then clock 2 + 2 = 4, length 1.
            std::int64_t clock = dsCurVal + std::int64_t(reader.readVarUint());
            std::int64_t length = std::int64_t(reader.readVarUint()) + 1;
            dsCurVal = clock + length;
            out.deletions.push_back({client, DeleteItem{clock, length}});
        }
    }
    return out;
}

bool canApply(const YDoc &doc, const DecodedUpdate &update) {
    // Clocks the update itself adds, per client.
    StateVector state = doc.store.getStateVector();
    auto known = [&](const ID &id) { return id.clock < state.value(id.client, 0); };
    for (const auto &s : update.structs) {
        // Inequality refuses both a gap and structs the document already has, so the same update
        // is not accepted twice.
        if (s.id.clock != state.value(s.id.client, 0))
            return false;
        if (s.origin && !known(*s.origin))
            return false;
        if (s.rightOrigin && !known(*s.rightOrigin))
            return false;
        if (s.parentId && !known(*s.parentId))
            return false;
        // Raised only after the checks, so a struct may refer to units of earlier structs in the
        // update but not to itself or later ones.
        state.set(s.id.client, s.id.clock + s.length);
    }
    // Runs after all structs because an update may delete units it brings along. A range (1, 1)
    // needs a state of at least 2.
    for (const auto &[client, range] : update.deletions)
        if (range.clock + range.length > state.value(client, 0))
            return false;
    return true;
}

void applyUpdate(YDoc &doc, DecodedUpdate &update, const Origin &origin) {
    doc.transact(
        [&](Transaction &transaction) {
            StructStore &store = doc.store;
            for (auto &s : update.structs) {
                if (s.gc) {
                    store.addStruct(new GC(s.id, s.length));
                    continue;
                }
                Item *left = nullptr;
                Item *right = nullptr;
                bool missingParent = false;
                if (s.origin) {
                    // Split so that a struct ends exactly at the origin.
                    if (s.origin->clock + 1 < store.getState(s.origin->client))
                        store.getItemCleanStart(transaction, ID{s.origin->client, s.origin->clock + 1});
                    auto *found = store.getItem(*s.origin);
                    left = found->asItem();
                    // A neighbour that is not an Item has no parent to pass on, so the struct
                    // cannot be placed.
                    missingParent |= left == nullptr;
                }
                if (s.rightOrigin) {
                    auto *found = store.getItemCleanStart(transaction, *s.rightOrigin);
                    right = found->asItem();
                    missingParent |= right == nullptr;
                }
                AbstractType *parent = nullptr;
                std::optional<QString> parentSub = s.parentSub;
                if (s.parentYKey) {
                    parent = doc.get<AbstractType>(*s.parentYKey).get();
                } else if (s.parentId) {
                    auto *holder = store.getItem(*s.parentId)->asItem();
                    if (holder && holder->content->kind == ContentKind::Type)
                        parent = static_cast<ContentType *>(holder->content.get())->type.get();
                } else if (!missingParent) {
                    // At least one side is set here: decodeUpdate leaves both parent fields empty
                    // only when an origin was read, and a failed lookup has set missingParent.
                    Item *neighbour = left ? left : right;
                    parent = neighbour->parent;
                    parentSub = neighbour->parentSub;
                }
                // A struct that cannot be placed still takes up its clock range as a GC; otherwise
                // the client's next struct would no longer continue the list.
                if (!parent || missingParent) {
                    store.addStruct(new GC(s.id, s.length));
                    continue;
                }
                // Moving the content empties the decoded struct, so each replica needs its own
                // decoded update.
                auto *item = new Item(std::move(s.content), s.id, left, s.origin, parent, parentSub, right, s.rightOrigin);
                item->integrate(transaction);
            }
            // Deletions come after the structs, as they may cover units integrated just above.
            for (const auto &[client, range] : update.deletions) {
                auto *structs = store.structsOf(client);
                StructStore::iterateStructs(transaction, *structs, range.clock, range.length, [&](AbstractStruct *s) {
                    // Units already deleted here, or held by a struct that is not an Item, are
                    // passed over, so overlapping deletions do no harm.
                    if (auto *item = s->asItem(); item && !item->deleted())
                        item->deleteItem(transaction);
                });
            }
        },
        origin);
}

} // namespace crdt::test
