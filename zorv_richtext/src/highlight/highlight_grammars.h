#pragma once
// The tables of the highlighter's languages: which lexer runs and its comment, string and
// word lists.
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace zorv::richtext::highlight {

struct Grammar {
    enum class Mode { plain, code, xml, yaml, ini, markdown, css };
    Mode mode = Mode::code;
    QStringList lineComments;
    std::vector<std::pair<QString, QString>> blockComments;
    QString stringQuotes;       // characters that open a string; '`' strings span lines
    QSet<QString> stringPrefixes; // letters right before a quote that belong to the string
    bool tripleQuotes = false;   // """ and '''
    bool multilineStrings = false;
    bool noEscapes = false;      // single-quoted strings take no backslash escapes
    bool stringKeys = false;     // a string followed by ':' is a key
    bool caseInsensitive = false;
    bool hashPreprocessor = false;
    bool annotations = false;    // @name
    bool dollarVariables = false;
    bool dollarInIdentifiers = false;
    bool dashInIdentifiers = false;
    bool rubySymbols = false;
    bool lifetimes = false;      // 'a
    bool commentNeedsWordStart = false;
    bool typesByCapital = false; // Capitalised words are types
    QSet<QString> keywords;
    QSet<QString> literals;
    QSet<QString> types;
    QSet<QString> builtIns;
    QSet<QString> functionIntroducers;
    QSet<QString> classIntroducers;
};

// In registration order: "plaintext", "dart", … "ini".
std::vector<std::pair<QString, Grammar>> builtInGrammars();

} // namespace zorv::richtext::highlight
