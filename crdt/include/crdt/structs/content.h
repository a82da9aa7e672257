/*
 * Gives an item its payload, with one class per kind behind a common interface, so that item code
 * can measure, split, merge, copy and write content without knowing the kind. The base class
 * describes a single countable unit that refuses to merge and needs no work when integrated,
 * deleted or collected; a kind overrides only what differs. Any, String and Deleted can span
 * several units, and for that reason they override length, splice and mergeWith together.
 */
#pragma once
// The eight kinds of item content.
#include "crdt/utils/y_doc_options.h"
#include "crdt/y_value.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace crdt {

// Forward declarations are enough because these types appear here only behind pointers, references
// and smart pointers. Including item.h instead would be circular, as it includes this header.
class AbstractType;
class Item;
class StructStore;
class Transaction;
class UpdateEncoderV2;
class YDoc;

// The kind numbers are the content references of the update format.
enum class ContentKind : std::uint8_t {
    Deleted = 1,
    Binary = 3,
    String = 4,
    Embed = 5,
    Format = 6,
    Type = 7,
    Any = 8,
    Doc = 9,
};

class IContentEx {
public:
    explicit IContentEx(ContentKind kind) : kind(kind) {}
    virtual ~IContentEx() = default;

    // Fixed for the life of the object. Item keeps its own copy of the kind beside its links, so
    // an item changes kind by getting new content through setContent.
    const ContentKind kind;

    int ref() const { return int(kind); }
    // Counted in clocks, not bytes. An item at clock 10 with 3 units covers clocks 10 to 12, and
    // the next struct of that client starts at 13.
    virtual std::int64_t length() const { return 1; }
    // False for formats and deleted runs, which still take up clocks but yield no values from
    // getContent.
    virtual bool countable() const { return true; }
    virtual YValueList getContent() const = 0;
    virtual std::unique_ptr<IContentEx> copy() const = 0;
    // Keeps units [0, offset) and returns the rest.
    virtual std::unique_ptr<IContentEx> splice(std::int64_t offset);
    // The default refuses, so two neighbouring items with such content stay separate.
    virtual bool mergeWith(IContentEx *right) { return false; }
    virtual void integrate(Transaction &transaction, Item *item) {}
    virtual void deleteContent(Transaction &transaction) {}
    virtual void gc(StructStore &store) {}
    virtual void write(UpdateEncoderV2 &encoder, std::int64_t offset) const = 0;
};

class ContentAny final : public IContentEx {
public:
    explicit ContentAny(YValueList content) : IContentEx(ContentKind::Any), content(std::move(content)) {}
    YValueList content;
    // Each value is one unit, so splice can cut between values but not inside one.
    std::int64_t length() const override { return std::int64_t(content.size()); }
    YValueList getContent() const override { return content; }
    std::unique_ptr<IContentEx> copy() const override;
    std::unique_ptr<IContentEx> splice(std::int64_t offset) override;
    bool mergeWith(IContentEx *right) override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

class ContentString final : public IContentEx {
public:
    explicit ContentString(QString str) : IContentEx(ContentKind::String), str(std::move(str)) {}
    QString str;
    // QString counts UTF-16 code units, so a character outside the basic plane takes two: an "a"
    // followed by one such character has length 3. Offsets for splice use the same count.
    std::int64_t length() const override { return str.size(); }
    YValueList getContent() const override;
    std::unique_ptr<IContentEx> copy() const override;
    std::unique_ptr<IContentEx> splice(std::int64_t offset) override;
    bool mergeWith(IContentEx *right) override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

class ContentType final : public IContentEx {
public:
    explicit ContentType(std::shared_ptr<AbstractType> type) : IContentEx(ContentKind::Type), type(std::move(type)) {}
    // Shared ownership, because callers may still hold the type after its item has been collected.
    std::shared_ptr<AbstractType> type;
    YValueList getContent() const override;
    std::unique_ptr<IContentEx> copy() const override;
    void integrate(Transaction &transaction, Item *item) override;
    void deleteContent(Transaction &transaction) override;
    // A shared type has an item list of its own, and this is the one kind that overrides the
    // collection step.
    void gc(StructStore &store) override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

class ContentDoc final : public IContentEx {
public:
    explicit ContentDoc(std::shared_ptr<YDoc> doc);
    std::shared_ptr<YDoc> doc;
    YDocOptions docOptions;
    YValueList getContent() const override;
    std::unique_ptr<IContentEx> copy() const override;
    void integrate(Transaction &transaction, Item *item) override;
    void deleteContent(Transaction &transaction) override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

class ContentFormat final : public IContentEx {
public:
    ContentFormat(QString key, YValue value) : IContentEx(ContentKind::Format), key(std::move(key)), value(std::move(value)) {}
    QString key;
    YValue value;
    // The length stays at the default 1, so a marker uses up one clock without adding a value that
    // readers can see.
    bool countable() const override { return false; }
    YValueList getContent() const override { return {}; }
    std::unique_ptr<IContentEx> copy() const override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

class ContentEmbed final : public IContentEx {
public:
    explicit ContentEmbed(YValue embed) : IContentEx(ContentKind::Embed), embed(std::move(embed)) {}
    YValue embed;
    YValueList getContent() const override { return {embed}; }
    std::unique_ptr<IContentEx> copy() const override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

class ContentBinary final : public IContentEx {
public:
    explicit ContentBinary(YValue content) : IContentEx(ContentKind::Binary), content(std::move(content)) {}
    YValue content; // a byte array value; copies share the bytes
    YValueList getContent() const override { return {content}; }
    std::unique_ptr<IContentEx> copy() const override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

class ContentDeleted final : public IContentEx {
public:
    explicit ContentDeleted(std::int64_t len) : IContentEx(ContentKind::Deleted), len(len) {}
    // The number of clocks covered is all that remains of the values. A deleted run of 5 units
    // keeps length 5, so the ids of the units after it do not shift.
    std::int64_t len;
    std::int64_t length() const override { return len; }
    bool countable() const override { return false; }
    YValueList getContent() const override { return {}; }
    std::unique_ptr<IContentEx> copy() const override;
    // Splitting only divides the count: a run of 5 cut at offset 2 keeps 2 and returns 3.
    std::unique_ptr<IContentEx> splice(std::int64_t offset) override;
    bool mergeWith(IContentEx *right) override;
    void integrate(Transaction &transaction, Item *item) override;
    void write(UpdateEncoderV2 &encoder, std::int64_t offset) const override;
};

// The content kind for a value given to a shared type.
std::unique_ptr<IContentEx> contentForValue(const YValue &value);

} // namespace crdt
