// Syntax checks of the two rule forms that no consumer runs here: the SAS
// data step and the Visual Basic procedure. Each is a small recursive
// descent over the subset of the language that the writers use; it returns
// "" for a text that parses, else what it met and where. Beyond the
// grammar the checks know one rule of each language that the writers must
// keep: a SAS condition names only variables read by the input statement,
// and Visual Basic's IsNull is asked only of a Variant parameter (no other
// type holds Null).
#pragma once

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace rules_syntax {

// Turns generated rule text into a flat token list and walks it with one of two parsers that share
// a cursor and a condition grammar. sas_error and vb_error tokenize first and start the parser
// only if that succeeds; both stages write to the same error string, which stays empty for text
// that parses. Each parser supplies its own relation() and fills its table of declared names from
// the program header before it reads a statement, because conditions look names up there.
struct token {
    std::string text; // identifiers and keywords upper-cased
    char kind;        // 'n' name, '9' number, 's' string, 'd' date or time literal, 'p' punctuation, '\n' line end
    int line;
};

// Tokens of either language: names, numbers, strings quoted with q (the
// quote doubled inside), SAS date and time literals ('...'d, '...'t), Visual
// Basic dates (#...#), operators; comments (a line from ') are dropped in
// Visual Basic. Line ends are tokens when `lines` is set, and then (Visual
// Basic) a name must start with a letter: one from '_' or a digit fails.
inline bool tokenize(const std::string &text, char q, bool lines, std::vector<token> *out, std::string *error)
{
    int line = 1;
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n') {
            if (lines)
                out->push_back({"\n", '\n', line});
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (lines && c == '\'') {
            // The line end itself is left for the next pass, which emits its token and counts the
            // line. Without `lines` an apostrophe falls through to the quote test instead.
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            if (lines && c == '_') {
                *error = "line " + std::to_string(line) + ": a name that does not start with a letter";
                return false;
            }
            size_t j = i;
            while (j < text.size() && (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_'))
                ++j;
            // Upper-casing applies to field names as well as keywords, so Age and AGE are the same
            // name in the parsers' lookups.
            std::string w = text.substr(i, j - i);
            for (char &k : w)
                k = static_cast<char>(std::toupper(static_cast<unsigned char>(k)));
            out->push_back({w, 'n', line});
            i = j;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < text.size() &&
                                                                   std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t j = i;
            while (j < text.size() && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '.'))
                ++j;
            // The exponent and its sign belong to the number: 1.5e-7 is one token, not a number
            // followed by a minus.
            if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
                ++j;
                if (j < text.size() && (text[j] == '-' || text[j] == '+'))
                    ++j;
                while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                    ++j;
            }
            if (lines && j < text.size() && (std::isalpha(static_cast<unsigned char>(text[j])) || text[j] == '_')) {
                *error = "line " + std::to_string(line) + ": a name that does not start with a letter";
                return false;
            }
            out->push_back({text.substr(i, j - i), '9', line});
            i = j;
        } else if (c == q) {
            // s holds the content without the outer quotes and with each doubled quote reduced to
            // one: 'O''Brien' gives O'Brien. The line end counts as an unclosed string, so an
            // error is reported on the line where the string began.
            std::string s;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= text.size() || text[j] == '\n') {
                    *error = "line " + std::to_string(line) + ": string not closed";
                    return false;
                }
                if (text[j] == q) {
                    if (j + 1 < text.size() && text[j + 1] == q) {
                        s += q;
                        ++j;
                        continue;
                    }
                    break;
                }
                s += text[j];
            }
            i = j + 1;
            char kind = 's';
            // The suffix must follow the closing quote directly; after a space, the d or t would
            // become a name token.
            if (!lines && i < text.size() && (text[i] == 'd' || text[i] == 't')) {
                kind = 'd';
                ++i;
            }
            out->push_back({s, kind, line});
        } else if (lines && c == '#') {
            size_t j = text.find('#', i + 1);
            // With no further line end, find returns npos, the largest value, so the comparison is
            // false and a date on the last line is accepted.
            if (j == std::string::npos || text.find('\n', i) < j) {
                *error = "line " + std::to_string(line) + ": date not closed";
                return false;
            }
            out->push_back({text.substr(i + 1, j - i - 1), 'd', line});
            i = j + 1;
        } else {
            // Two-character operators replace the single character, so <= arrives as one token and
            // never as < and =. At the last character compare sees only one character and cannot
            // match.
            static const char *const two[] = {">=", "<=", "<>", "^="};
            std::string p(1, c);
            for (const char *t : two)
                if (text.compare(i, 2, t) == 0)
                    p = t;
            // Only the first character is tested. A lone ^ therefore passes here, but relop() has
            // no entry for it and refuses it.
            if (std::string("=<>()-;,$^").find(c) == std::string::npos) {
                *error = "line " + std::to_string(line) + ": unexpected character '" + std::string(1, c) + "'";
                return false;
            }
            out->push_back({p, 'p', line});
            i += p.size();
        }
    }
    // The closing token has kind 0 and empty text. No parse function steps over it, which is what
    // keeps peek() inside the vector; a loop that skips tokens must stop at kind 0.
    out->push_back({"", 0, line});
    return true;
}

// A cursor over tokens that records the first error; conditions of
// relations joined by OR and AND (the same words in both languages).
struct parser {
    std::vector<token> t;
    size_t at = 0;
    std::string error;

    virtual ~parser() = default;
    // Parses one comparison, test or parenthesised condition at the cursor. On failure it must
    // have recorded an error, since callers just pass the false on.
    virtual bool relation() = 0;
    // AND binds tighter than OR: in `A = 1 OR B = 2 AND C = 3` the first conjunction takes A = 1
    // and the second takes the other two relations. An empty condition fails inside relation().
    bool condition()
    {
        if (!conjunction())
            return false;
        while (is("OR")) {
            ++at;
            if (!conjunction())
                return false;
        }
        return true;
    }
    bool conjunction()
    {
        if (!relation())
            return false;
        while (is("AND")) {
            ++at;
            if (!relation())
                return false;
        }
        return true;
    }

    const token &peek() const { return t[at]; }
    // Literals are excluded so that a quoted 'AND' or 'END' in the data is not taken for the
    // keyword.
    bool is(const char *text) const { return peek().kind != 's' && peek().kind != 'd' && peek().text == text; }
    // Returns false so that it can end a && or ?: chain. Only the first message is kept, so a
    // later failure cannot hide the original one.
    bool fail(const std::string &what)
    {
        if (error.empty())
            error = "line " + std::to_string(peek().line) + ": " + what + " at '" + peek().text + "'";
        return false;
    }
    bool take(const char *text)
    {
        if (!is(text))
            return fail(std::string("expected '") + text + "'");
        ++at;
        return true;
    }
    // Keywords are name tokens too and are accepted here; callers that must refuse them test
    // before calling.
    bool name(std::string *out = nullptr)
    {
        if (peek().kind != 'n')
            return fail("expected a name");
        if (out)
            *out = peek().text;
        ++at;
        return true;
    }
    // The order of the list does not matter, because is() compares whole tokens and "<" does not
    // match "<=".
    bool relop()
    {
        for (const char *op : {"=", ">=", "<=", "<", ">", "<>", "^="})
            if (is(op)) {
                ++at;
                return true;
            }
        return fail("expected a comparison");
    }
    // The minus is a token of its own, so -5 is read in two steps. A name is no value: comparing
    // one field with another fails.
    bool value()
    {
        if (is("-"))
            ++at;
        if (peek().kind == '9' || peek().kind == 's' || peek().kind == 'd') {
            ++at;
            return true;
        }
        return fail("expected a value");
    }
};

// --- SAS data step -------------------------------------------------------

struct sas_parser : parser {
    std::set<std::string> inputs;

    // The caller has already stepped past the name, so the "at" part of the message shows the
    // token after it, usually the comparison.
    bool known(const std::string &n) { return inputs.count(n) ? true : fail("'" + n + "' is not read by input"); }
    bool relation() override
    {
        if (is("(")) {
            ++at;
            return condition() && take(")");
        }
        std::string n;
        if (is("MISSING")) {
            ++at;
            return take("(") && name(&n) && known(n) && take(")");
        }
        // Tested before name(), which would take the keyword as a variable.
        if (is("IF") || is("THEN") || is("ELSE"))
            return fail("a keyword inside a condition");
        return name(&n) && known(n) && relop() && value();
    }
    // One statement; *was_if tells the caller that an ELSE may follow.
    bool statement(bool *was_if)
    {
        *was_if = false;
        // An ELSE that belongs to an IF is consumed in the IF branch below, so one that arrives
        // here has no partner.
        if (is("ELSE"))
            return fail("ELSE without an IF before it");
        if (is("IF")) {
            ++at;
            if (!condition() || !take("THEN"))
                return false;
            // THEN governs a single statement; several assignments need DO and END. A nested IF
            // looks for ELSE before it returns, so an ELSE goes to the nearest IF.
            bool inner = false;
            if (!statement(&inner))
                return false;
            while (is("ELSE")) {
                ++at;
                if (!statement(&inner))
                    return false;
            }
            *was_if = true;
            return true;
        }
        if (is("DO")) {
            ++at;
            if (!take(";"))
                return false;
            while (!is("END")) {
                // Gives a missing END its own message instead of a complaint about a missing name
                // at the end of the text.
                if (peek().kind == 0)
                    return fail("DO without END");
                bool inner = false;
                if (!statement(&inner))
                    return false;
            }
            ++at;
            return take(";");
        }
        if (is("CARDS") || is("END"))
            return fail("unexpected keyword");
        // The assigned name is not looked up in inputs, because a rule may create a new variable.
        return name() && take("=") && value() && take(";");
    }
    bool program()
    {
        if (!take("DATA") || !name() || !take(";") || !take("INPUT"))
            return false;
        // Collects the variables that conditions may use, up to the semicolon. A $ after a name
        // marks a character variable and is skipped; the type is not kept.
        while (peek().kind == 'n') {
            inputs.insert(peek().text);
            ++at;
            if (is("$"))
                ++at;
        }
        if (!take(";"))
            return false;
        while (!is("CARDS")) {
            if (peek().kind == 0)
                return fail("no cards statement");
            bool was_if = false;
            if (!statement(&was_if))
                return false;
        }
        ++at;
        if (!take(";"))
            return false;
        // Data lines have no grammar here, but they went through the tokenizer, so an unclosed
        // quote or unexpected character in them still fails the text.
        while (!is("PROC") && peek().kind != 0)
            ++at; // the data lines
        return take("PROC") && take("PRINT") && take(";") && take("RUN") && take(";") &&
               (peek().kind == 0 || fail("text after run"));
    }
};

inline std::string sas_error(const std::string &text)
{
    sas_parser p;
    if (!tokenize(text, '\'', false, &p.t, &p.error))
        return p.error;
    // The result can be ignored: each false return has passed through fail(), so p.error tells the
    // outcome.
    p.program();
    return p.error;
}

// --- Visual Basic --------------------------------------------------------

// Visual Basic keywords that a declaration cannot take as a name.
inline bool vb_keyword(const std::string &upper)
{
    // Entries must be in upper case, since they are compared with upper-cased tokens.
    static const std::set<std::string> words = {
        "AND", "AS", "BOOLEAN", "BYREF", "BYVAL", "CALL", "CASE", "CONST", "DATE", "DIM", "DO", "DOUBLE", "EACH",
        "ELSE", "ELSEIF", "END", "ERROR", "EXIT", "FALSE", "FOR", "FUNCTION", "GET", "GOTO", "IF", "IN",
        "INTEGER", "IS", "LET", "LIKE", "LONG", "LOOP", "MOD", "NEXT", "NOT", "NOTHING", "NULL", "ON", "OR",
        "OPTION", "PRIVATE", "PUBLIC", "REM", "SELECT", "SET", "STEP", "STRING", "SUB", "THEN", "TO", "TRUE",
        "TYPE", "UNTIL", "VARIANT", "WEND", "WHILE", "WITH", "XOR"};
    return words.count(upper) > 0;
}

// Line ends close statements in this grammar, so they are consumed explicitly, and blank lines are
// skipped only between statements and around the procedure.
struct vb_parser : parser {
    std::map<std::string, std::string> types; // parameter -> type

    void skip_lines()
    {
        while (peek().kind == '\n')
            ++at;
    }
    bool end_of_line() { return peek().kind == '\n' ? (++at, true) : fail("expected the line end"); }
    // Also applied to assignment targets: a rule can only set something declared in the parameter
    // list.
    bool parameter(const std::string &n) { return types.count(n) ? true : fail("'" + n + "' is no parameter"); }
    bool relation() override
    {
        if (is("(")) {
            ++at;
            return condition() && take(")");
        }
        // NOT covers just the next relation, so `NOT A = 1 AND B = 2` negates the first comparison
        // only; a wider reach needs parentheses.
        if (is("NOT")) {
            ++at;
            return relation();
        }
        std::string n;
        if (is("ISNULL")) {
            ++at;
            if (!take("(") || !name(&n) || !parameter(n))
                return false;
            // parameter() has confirmed the name, so the lookup with [] adds no entry to the map.
            if (types[n] != "VARIANT")
                return fail("IsNull of '" + n + "', a " + types[n] + " that cannot hold Null");
            return take(")");
        }
        return name(&n) && parameter(n) && relop() && value();
    }
    // Statements up to (not including) End, ElseIf or Else.
    bool block()
    {
        for (;;) {
            skip_lines();
            // The closing word stays unread for the caller to check. End of text also returns
            // true, and the caller then fails on the missing END.
            if (is("END") || is("ELSEIF") || is("ELSE") || peek().kind == 0)
                return true;
            if (is("IF")) {
                ++at;
                if (!condition() || !take("THEN") || !end_of_line() || !block())
                    return false;
                while (is("ELSEIF")) {
                    ++at;
                    if (!condition() || !take("THEN") || !end_of_line() || !block())
                        return false;
                }
                if (is("ELSE")) {
                    ++at;
                    if (!end_of_line() || !block())
                        return false;
                }
                // An End Sub that comes too early stops the block as well, but fails here on IF.
                if (!take("END") || !take("IF") || !end_of_line())
                    return false;
                continue;
            }
            std::string n;
            if (!name(&n) || !parameter(n) || !take("=") || !value() || !end_of_line())
                return false;
        }
    }
    bool program()
    {
        skip_lines();
        if (!take("PUBLIC") || !take("SUB") || !name() || !take("("))
            return false;
        // Line ends are not skipped inside the list, so the whole header must stand on one line.
        while (!is(")")) {
            std::string n, type;
            if (!take("BYREF"))
                return false;
            // Must come before name(), which would accept the keyword.
            if (vb_keyword(peek().text))
                return fail("the keyword '" + peek().text + "' as a parameter name");
            if (!name(&n) || !take("AS") || !name(&type))
                return false;
            if (types.count(n))
                return fail("the parameter '" + n + "' twice");
            if (type != "DOUBLE" && type != "STRING" && type != "INTEGER" && type != "VARIANT")
                return fail("unknown type");
            types[n] = type;
            if (is(","))
                ++at;
            else if (!is(")"))
                return fail("expected ',' or ')'");
        }
        ++at;
        if (!end_of_line() || !block())
            return false;
        // A stray Else or ElseIf also ends the outer block and is refused here.
        if (!take("END") || !take("SUB"))
            return false;
        skip_lines();
        return peek().kind == 0 || fail("text after End Sub");
    }
};

inline std::string vb_error(const std::string &text)
{
    vb_parser p;
    // With lines set, an apostrophe starts a comment and only the double quote opens a string.
    if (!tokenize(text, '"', true, &p.t, &p.error))
        return p.error;
    p.program();
    return p.error;
}

} // namespace rules_syntax
