#pragma once

#include "zorvline_shared/ordered_map.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace zorv::html {

// The kind of one value term of a CSS declaration.
enum class CssTermKind {
    Number,      // text: the number as written ("12", "1.5")
    Length,      // px, cm, mm, in, pt, pc; text: the number without its unit
    Em,          // text: the number of ems
    Rem,         // text: the number of rems
    Percentage,  // text: the number without "%"
    HexColor,    // text: the characters after "#"
    Function,    // text: the name; arguments: source text from the first argument to ")" inclusive
    Url,         // text: the URL
    Keyword,     // any other literal: identifiers, strings (unquoted), values in other units ("2vw")
    Operator,    // commas, slashes and other delimiters; not a literal
};

// Terms are views into the text that was read (CssSource), not copies of it.
struct CssTerm {
    CssTermKind kind = CssTermKind::Keyword;
    QStringView text;
    QStringView arguments;

    bool isLiteral() const { return kind != CssTermKind::Operator; }
};

using CssTermList = std::vector<CssTerm>;

// Property name to its terms, in order of first appearance.
using CssDeclarationMap = OrderedMap<QString, CssTermList>;

struct CssDeclaration {
    QString property;
    CssTermList terms;
    bool important = false;
};

struct CssRule {
    QString selector;
    std::vector<CssDeclaration> declarations;
};

struct CssStyleSheet {
    std::vector<CssRule> rules;
};

// The text a sheet is read from: terms and tokens are views into it. Names, strings and URLs
// written with escapes are the one case that needs text of its own; it is kept here too.
class CssSource {
public:
    explicit CssSource(const QString& text);

    const QString& text() const { return m_text; }
    // Keeps an unescaped piece for as long as the source lives.
    QStringView keep(QString piece);

private:
    QString m_text;
    std::deque<QString> m_unescaped;  // a deque: adding never moves what views point into
};

// What reading a sheet hands its rules and declarations to, one at a time.
class CssDeclarationSink {
public:
    virtual ~CssDeclarationSink() = default;
    virtual void beginRule(const QString& selector) = 0;
    // Declarations that are not wanted are checked for errors only, not turned into terms.
    virtual bool wants(QStringView property) const = 0;
    virtual void declaration(CssDeclaration declaration) = 0;
    virtual void endRule() = 0;
};

// Reads a style sheet of rules and their declarations into the sink, as it goes. The messages
// are non-empty when the text is malformed; see css_declaration_parser.cpp for what counts.
QStringList readCssStyleSheet(CssSource& source, CssDeclarationSink& sink);

struct CssParseResult {
    std::shared_ptr<CssSource> source;  // what the terms point into
    CssStyleSheet sheet;
    QStringList messages;
};

// Parses a whole style sheet of rules and their declarations.
CssParseResult parseCssStyleSheet(const QString& text);

// Collects the declarations of a sheet per selector.
class DeclarationVisitor : public CssDeclarationSink {
public:
    using PropertyFilter = bool (*)(QStringView property);

    // Collects every rule, or only the rules of `selector` and of those the properties that
    // `keep` accepts (what nothing reads is then not collected at all).
    DeclarationVisitor() = default;
    DeclarationVisitor(QString selector, PropertyFilter keep);

    OrderedMap<QString, CssDeclarationMap> getDeclarations(const CssStyleSheet& sheet);
    void visitDeclaration(CssDeclaration declaration);
    void visitExpressions(CssTermList expressions);

    void beginRule(const QString& selector) override;
    bool wants(QStringView property) const override;
    void declaration(CssDeclaration declaration) override { visitDeclaration(std::move(declaration)); }
    void endRule() override;
    OrderedMap<QString, CssDeclarationMap> takeResult() { return std::move(m_result); }

private:
    QString m_onlySelector;
    PropertyFilter m_keep = nullptr;
    bool m_keepingRule = true;
    OrderedMap<QString, CssDeclarationMap> m_result;
    CssDeclarationMap m_collected;
    QString m_selector;
    QString m_currentProperty;
};

}  // namespace zorv::html
