#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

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

struct CssTerm {
    CssTermKind kind = CssTermKind::Keyword;
    QString text;
    QString arguments;

    bool isLiteral() const { return kind != CssTermKind::Operator; }
};

using CssTermList = std::vector<CssTerm>;

// A map that keeps the order in which keys were first inserted.
template <typename Value>
class InsertionOrderedMap {
public:
    Value* find(const QString& key)
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    const Value* find(const QString& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &m_entries[*it].second;
    }
    // Sets the value; a key that exists keeps its position.
    Value& insert(const QString& key, Value value)
    {
        if (Value* existing = find(key)) {
            *existing = std::move(value);
            return *existing;
        }
        m_index.insert(key, m_entries.size());
        m_entries.emplace_back(key, std::move(value));
        return m_entries.back().second;
    }
    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }
    bool isEmpty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<std::pair<QString, Value>> m_entries;
    QHash<QString, size_t> m_index;
};

// Property name to its terms, in order of first appearance.
using CssDeclarationMap = InsertionOrderedMap<CssTermList>;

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

struct CssParseResult {
    CssStyleSheet sheet;
    // Non-empty when the text is malformed; see css_declaration_parser.cpp for what counts.
    QStringList messages;
};

// Parses a style sheet of rules and their declarations.
CssParseResult parseCssStyleSheet(const QString& text);

// Collects the declarations of a sheet per selector.
class DeclarationVisitor {
public:
    InsertionOrderedMap<CssDeclarationMap> getDeclarations(const CssStyleSheet& sheet);
    void visitDeclaration(const CssDeclaration& declaration);
    void visitExpressions(const CssTermList& expressions);

private:
    InsertionOrderedMap<CssDeclarationMap> m_result;
    CssDeclarationMap m_collected;
    QString m_selector;
    QString m_currentProperty;
};

}  // namespace zorv::html
