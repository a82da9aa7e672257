#pragma once
#include "zorv_richtext/shared_list.h"
#include "zorv_richtext/text_attributes.h"
#include "zorvline_shared/json.h"

#include <QString>
#include <memory>

namespace zorv::richtext {

class InlineNode;
class TextRun;
class InlineEmbed;
using InlinePtr = std::shared_ptr<const InlineNode>;
using InlineList = SharedList<InlinePtr>;

// A piece of a text block's content: a run of text or an embed. Immutable; held as
// shared pointers to const, and equal only to itself.
class InlineNode {
public:
    virtual ~InlineNode() = default;
    const TextAttributes &attributes() const { return _attributes; }
    virtual bool isTextRun() const = 0;
    // Text runs give their text; an embed gives " " for a formula and U+FFFC otherwise.
    virtual QString plainText() const = 0;
    // Offsets count UTF-16 units of run text; an embed counts one.
    virtual int length() const = 0;
    virtual InlinePtr copy() const = 0;

    const TextRun *asTextRun() const;
    const InlineEmbed *asEmbed() const;

protected:
    explicit InlineNode(TextAttributes attributes) : _attributes(std::move(attributes)) {}

private:
    TextAttributes _attributes;
};

class TextRun final : public InlineNode {
    struct Key {};

public:
    TextRun(Key, QString text, TextAttributes attributes) : InlineNode(std::move(attributes)), _text(std::move(text)) {}
    static std::shared_ptr<const TextRun> create(QString text, TextAttributes attributes = {});

    const QString &text() const { return _text; }
    bool isTextRun() const override { return true; }
    QString plainText() const override { return _text; }
    int length() const override { return int(_text.size()); }
    InlinePtr copy() const override;

private:
    QString _text;
};

class InlineEmbed final : public InlineNode {
    struct Key {};

public:
    InlineEmbed(Key, QString embedType, std::shared_ptr<const Json> data, TextAttributes attributes);
    // data must be a JSON object (null gives an empty map).
    static std::shared_ptr<const InlineEmbed> create(QString embedType, Json data = Json::object(),
                                                     TextAttributes attributes = {});
    // Keeps the very same data map (a null or non-object one gives an empty map).
    static std::shared_ptr<const InlineEmbed> create(QString embedType, std::shared_ptr<const Json> data,
                                                     TextAttributes attributes);

    const QString &embedType() const { return _embedType; }
    const Json &data() const { return *_data; }
    const std::shared_ptr<const Json> &sharedData() const { return _data; }
    // The same type and attributes with other data.
    std::shared_ptr<const InlineEmbed> copyWith(Json data) const;
    // The data with the trimmed source under every formula key.
    std::shared_ptr<const InlineEmbed> copyWithFormulaText(const QString &source) const;
    // The trimmed embed type, "custom" when that is empty.
    QString normalizedEmbedType() const;
    bool isFormula() const;
    bool isTextRun() const override { return false; }
    QString plainText() const override;
    int length() const override { return 1; }
    // A copy with a new data map of the same entries.
    InlinePtr copy() const override;

private:
    QString _embedType;
    std::shared_ptr<const Json> _data;
};

// Neighbouring text runs with equal attributes joined into one (the earlier run's
// attributes); returns the very same list when nothing was joined. Empty runs stay.
InlineList mergeAdjacentTextRuns(const InlineList &content);

// The plain text of inline content: the nodes' plain texts concatenated.
QString inlinePlainText(const InlineList &content);

// The first of the data keys "text", "latex", "value", "formula" whose value, as text,
// is not blank (returned trimmed); empty when there is none.
QString formulaSource(const Json &data);
// A copy of the data with the trimmed source stored under "text", "latex", "value" and
// "formula"; every other key stays where it was.
Json formulaDataWithText(const Json &data, const QString &source);

} // namespace zorv::richtext
