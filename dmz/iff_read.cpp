// iff_read: the reader of import descriptions: the lexer and the parser of
// the description language, building an iff_desc.
//
// The parser follows the language's LALR grammar state by state. Where a
// grammar state can end with a reduction, that reduction is taken for any
// other token, and a syntax error is found in the first state that cannot
// reduce; the error text then lists the tokens that state could have taken
// (when fewer than five), in token order. So the error texts are those of
// the grammar's tables:
//
//   state                                  expected tokens
//   start (header)                         BEGIN DESCRIPTION VERSION
//   after DESCRIPTION / VERSION            LEX_STRING / LEX_NUMBER
//   after BEGIN (format)                   FORMAT
//   first statement of FORMAT              the eleven statements
//   later statement of FORMAT              END and the eleven statements
//   after TYPE (format)                    every format
//   after TEXT / TEXT TITLED               TITLED NONTITLED / DELIMITED NONDELIMITED
//   after NAME                             LEX_STRING FROMIFF DEFERED PROMPT
//   after PROMPT string                    USERID PASSWORD
//   after ODBC / ODBC DATASOURCE connect   DATASOURCE / TABLE SQL
//   connection or table                    LEX_STRING PROMPT
//   after ENCODING                         the seven encodings
//   after the FORMAT block                 BEGIN, or the end of the input ($)
//   after BEGIN (field)                    FIELD
//   first / later statement of a field     five statements / END and the five
//   after TYPE (field)                     NUMBER DATE TIME STRING
//   after NUMBER                           the eight widths
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "dmz_msg.h"
#include "iff.h"
#include "import_driver.h"
#include "qz_value.h"
#include "stresc.h"

namespace {

// ---------------------------------------------------------------------------
// Lexer

struct lexer {
    // The bytes are unsigned, so a value of 128 or more stays positive: it cannot be mistaken for
    // the -1 of peekc() and may be passed to isalpha() and isdigit(), which must not get other
    // negative values.
    const unsigned char *p;
    const unsigned char *end;
    int line = 1;
    std::string text; // value of the last string
    // Set when next() returns LEX_NUMBER, as text is set for LEX_STRING. Both are overwritten by a
    // later token of the same kind, so the parser has to take the value before it peeks again.
    double number = 0.0;

    // Looks k bytes ahead without moving. The end gives -1 and not 0, so that a zero byte in the
    // input can be told from the end.
    int peekc(size_t k = 0) const { return p + k < end ? p[k] : -1; }

    // The value of the escape behind a backslash (p stands behind it).
    // -2 when the escape is a backslash before a line feed (dropped with
    // the blanks after it), -1 at the end of the input.
    int escape()
    {
        int c = peekc();
        if (c < 0)
            return -1;
        // The whole run of line feeds, blanks and carriage returns goes, so a text broken by a
        // backslash at the line's end may go on indented on the next line without the indent
        // getting into it.
        if (c == '\n') {
            while (p < end && (*p == '\n' || *p == ' ' || *p == '\t' || *p == '\r'))
                p++;
            return -2;
        }
        // The leading 0 marks the octal form and up to three more octal digits follow: \0101 gives
        // 1*64 + 0*8 + 1 = 65, the letter A. The mask keeps the result in one byte, so \0777 (511)
        // gives 255.
        if (c == '0') {
            p++;
            int v = 0;
            for (int k = 0; k < 3 && p < end && *p >= '0' && *p <= '7'; k++)
                v = v * 8 + (*p++ - '0');
            return v & 0xFF;
        }
        // At most two hex digits are taken, in either case: \x4a gives 4*16 + 10 = 74, and in
        // \x4a1 the 1 is left as ordinary text.
        if (c == 'x') {
            p++;
            int v = 0;
            for (int k = 0; k < 2 && p < end && isxdigit(*p); k++) {
                int d = *p++;
                v = v * 16 + (isdigit(d) ? d - '0' : (tolower(d) - 'a' + 10));
            }
            return v;
        }
        p++;
        return stresc_letter(c);
    }

    // Skips blanks, line ends and comments, then returns one token: a keyword, LEX_NUMBER,
    // LEX_STRING, or a lone character as its own code. At the end p stays where it is, so a
    // further call gives LEX_EOF again.
    int next()
    {
        for (;;) {
            int c = peekc();
            if (c < 0)
                return LEX_EOF;
            if (c == ' ' || c == '\t') {
                p++;
                continue;
            }
            if (c == '\n') {
                p++;
                line++;
                continue;
            }
            // The pair counts as one line. A carriage return without a line feed behind it is not
            // a blank here and comes out below as a character token.
            if (c == '\r' && peekc(1) == '\n') {
                p += 2;
                line++;
                continue;
            }
            if (c == '#') {
                // Stops in front of the line feed and leaves it to the branch above, which counts
                // the line.
                while (p < end && *p != '\n')
                    p++;
                continue;
            }
            if (isalpha(c))
                return word();
            // A dot starts a number only when a digit follows, so scan_number() has at least one
            // digit to work with. A dot alone is returned as a character.
            if (isdigit(c) || (c == '.' && isdigit(peekc(1))))
                return scan_number();
            if (c == '"') {
                p++;
                return string();
            }
            // Outside a string a backslash at the line's end just joins the lines; any other
            // escape stands for the character token of its value.
            if (c == '\\') {
                p++;
                int v = escape();
                if (v == -2)
                    continue;
                // Covers the -1 of an input that ends behind the backslash. Only values from 1 to
                // 127 become character tokens here.
                if (v <= 0 || v >= 128)
                    return LEX_EOF;
                return v;
            }
            p++;
            // A zero byte counts as the end of the input. Although p has moved past it, nothing
            // behind it is read, because the parser keeps LEX_EOF as its lookahead and never
            // shifts it.
            if (c == 0)
                return LEX_EOF;
            return c;
        }
    }

    int word()
    {
        // Collected in upper case before the lookup, so keywords are accepted in any case: "type"
        // and "Type" are both looked up as TYPE.
        std::string w;
        while (p < end && (isalnum(*p) || *p == '_'))
            w.push_back((char)toupper(*p++));
        int tok = iff_keyword_token(w.c_str());
        // A word that is no keyword gives LEX_EOF, the same token as the end of the input.
        return tok < 0 ? LEX_EOF : tok;
    }

    int scan_number()
    {
        // Only digits and one dot are taken, with no sign and no exponent: "1e5" gives the number
        // 1 and then the word E5.
        const unsigned char *start = p;
        while (p < end && isdigit(*p))
            p++;
        if (p < end && *p == '.') {
            p++;
            while (p < end && isdigit(*p))
                p++;
        }
        std::string s(reinterpret_cast<const char *>(start), (size_t)(p - start));
        // A dot at either end is evened out before the conversion: "3." becomes "3" and ".25"
        // becomes "0.25". Since next() made sure of a digit, s is not empty after the pop.
        if (s.back() == '.')
            s.pop_back();
        if (s.front() == '.')
            s.insert(s.begin(), '0');
        // from_chars leaves its target alone when it fails, so the reset keeps the value of an
        // earlier number from showing through. It also reads the dot as the decimal point whatever
        // the locale.
        number = 0.0;
        std::from_chars(s.data(), s.data() + s.size(), number);
        return LEX_NUMBER;
    }

    int string()
    {
        // The opening quote has already been taken by next(). The text is built up here and counts
        // only if LEX_STRING is returned.
        text.clear();
        for (;;) {
            int c = peekc();
            if (c < 0)
                return LEX_EOF; // no closing quote: the input ends
            p++;
            if (c == '"')
                return LEX_STRING;
            // A bare line feed inside quotes is dropped, so a string may run over several lines; a
            // line feed that belongs to the text has to be written as an escape.
            if (c == '\n')
                continue;
            if (c == '\\') {
                int v = escape();
                if (v == -1)
                    return LEX_EOF;
                if (v == -2)
                    continue;
                text.push_back((char)v);
                continue;
            }
            text.push_back((char)c);
        }
    }
};

// ---------------------------------------------------------------------------
// Parser

enum { EXPECT_LISTED = 5 }; // fewer expected tokens than this are listed

// Tokens that start a statement of the FORMAT block, and of a field block.
const std::initializer_list<int> FORMAT_STARTS = {
    TOK_TYPE, TOK_NAME, TOK_PROMPT, TOK_SAMPLE_REC, TOK_SAMPLE_PERC, TOK_DV,
    TOK_FILENAME, TOK_INHERIT_FROM, TOK_DEL_DATA, TOK_DEL_IFF, TOK_ENCODING};
// END is not in the list, because a block must hold at least one statement: field_block() accepts
// END, and adds it to the expected tokens, only after the first one.
const std::initializer_list<int> FIELD_STARTS = {TOK_NAME, TOK_LENGTH, TOK_TYPE, TOK_ROUND,
                                                 TOK_IGNORE};

// The simple formats and their driver ids.
struct simple_format {
    int token;
    int format;
};
// Formats that take no options of their own. The ids 15 to 18, 27, 28 and 30 are missing because
// format_type() sets them itself and goes on to read their options.
const simple_format SIMPLE_FORMATS[] = {
    {TOK_DBASE, 3},     {TOK_LOTUS, 8},         {TOK_PARADOX, 9},       {TOK_SAS, 4},
    {TOK_SASTPT, 24},   {TOK_SAWTOOTH, 7},      {TOK_SMARTWARE, 2},     {TOK_SPSS, 5},
    {TOK_EXCEL, 10},    {TOK_ACCESS, 11},       {TOK_FOXPRO, 12},       {TOK_CLIPBOARD_TTL, 13},
    {TOK_CLIPBOARD_NT, 14}, {TOK_GAUSS, 19},    {TOK_STATA, 20},        {TOK_QUATTRO, 21},
    {TOK_SYSTAT, 22},   {TOK_SPLUS, 23},        {TOK_SASSD2, 25},       {TOK_SPSSNAV, 26},
    {TOK_QZ310, 29},    {TOK_QZ, 6},
};

// The order is part of the data: format_line() stores the position as desc->encoding, so
// TOK_DEFAULT is 0 and TOK_EBCDIC is 2. The writer indexes a table of the same order, and the two
// must change together.
const int ENCODINGS[] = {TOK_DEFAULT, TOK_ASCII, TOK_EBCDIC, TOK_JIS,
                         TOK_SJIS,    TOK_AUTOJIS, TOK_EUC};

// Pairs of the keyword behind NUMBER and the value type it gives the field; the writer holds the
// same pairs the other way round.
const int WIDTHS[][2] = {{TOK_BYTE, V_UINT8},  {TOK_DUAL, V_UINT16}, {TOK_QUAD, V_UINT32},
                         {TOK_SBYTE, V_INT8},  {TOK_SDUAL, V_INT16}, {TOK_SQUAD, V_INT32},
                         {TOK_REAL4, V_FLOAT}, {TOK_REAL8, V_DOUBLE}};

// Cuts toward zero, so 12.9 gives 12, and clamps first, since converting a double outside the
// int32 range is undefined: 3000000000 gives INT32_MAX. NaN, the one value unequal to itself,
// gives 0.
int32_t truncate_int(double v)
{
    if (!(v == v))
        return 0;
    if (v >= (double)INT32_MAX)
        return INT32_MAX;
    if (v <= (double)INT32_MIN)
        return INT32_MIN;
    return (int32_t)v;
}

// Recursive descent with one token of lookahead. A method that returns false has its reason in
// error and error_line, and its callers pass the false straight up without trying to recover. What
// was read until then stays in desc, which iff_read_text() frees.
struct parser {
    lexer lex;
    int tok = -1; // lookahead, -1 none read
    iff_desc *desc = nullptr;
    std::string error;
    int error_line = 0;

    int peek()
    {
        // The lexer runs only when no token is held, so repeated peeks are free and lex.text and
        // lex.number keep belonging to the last token read.
        if (tok < 0)
            tok = lex.next();
        return tok;
    }
    // Forgets the token but does not read the next one. That is why lex.text and lex.number are
    // still good after a shift, which store() and need_number() rely on.
    void shift() { tok = -1; }

    bool syntax_error(std::vector<int> expected)
    {
        error = "parse error";
        // Tokens in token order: the end of input first, then by number.
        std::vector<int> sorted;
        // Walking the token numbers upward sorts the list whatever order the caller gave, and the
        // break drops duplicates.
        for (int t = LEX_EOF; t < IFF_TOKEN_END; t++)
            for (int e : expected)
                if (e == t) {
                    sorted.push_back(t);
                    break;
                }
        // Two tokens give "parse error, expecting `A' or `B'". With five or more, as for the first
        // statement of a field, the text stays plain "parse error".
        if (sorted.size() < EXPECT_LISTED) {
            for (size_t i = 0; i < sorted.size(); i++) {
                error += i == 0 ? ", expecting `" : " or `";
                error += iff_token_name(sorted[i]);
                error += "'";
            }
        }
        // The line the lexer has reached once the offending token is read, which may be below the
        // statement it breaks.
        error_line = lex.line;
        return false;
    }
    bool no_memory()
    {
        error = dmz_text(DMZ_MSG_NO_MEMORY);
        error_line = lex.line;
        return false;
    }

    // Takes the expected token, else the error of that state.
    bool need(int token)
    {
        // A token that does not fit is left as the lookahead; nothing is consumed on failure.
        if (peek() != token)
            return syntax_error({token});
        shift();
        return true;
    }
    // A string token stored (a copy) in *slot.
    bool need_string(char **slot)
    {
        if (!need(LEX_STRING))
            return false;
        return store(slot);
    }
    bool store(char **slot)
    {
        // Copied before the old value is freed, so a failed allocation leaves *slot intact.
        // Freeing the old value lets a statement be repeated: the last one wins without a leak.
        // The slot must hold NULL or a malloc'ed string.
        char *copy = strdup(lex.text.c_str());
        if (copy == nullptr)
            return no_memory();
        free(*slot);
        *slot = copy;
        return true;
    }
    bool need_number(double *out)
    {
        if (!need(LEX_NUMBER))
            return false;
        *out = lex.number;
        return true;
    }

    // Runs through three stages: header statements in any number and order up to BEGIN, one FORMAT
    // block, then field blocks until the input ends. DESCRIPTION and VERSION may both be missing,
    // and so may the field blocks.
    bool input()
    {
        // header
        for (;;) {
            int t = peek();
            if (t == TOK_DESCRIPTION) {
                shift();
                if (!need_string(&desc->description))
                    return false;
            } else if (t == TOK_VERSION) {
                shift();
                if (!need_number(&desc->version))
                    return false;
            } else if (t == TOK_BEGIN) {
                shift();
                break;
            } else {
                return syntax_error({TOK_BEGIN, TOK_DESCRIPTION, TOK_VERSION});
            }
        }
        if (!need(TOK_FORMAT))
            return false;
        // The flag makes an empty block an error: END is taken only after at least one statement.
        for (bool first = true;; first = false) {
            int t = peek();
            if (is_one_of(t, FORMAT_STARTS)) {
                if (!format_line())
                    return false;
            } else if (t == TOK_END && !first) {
                shift();
                break;
            } else {
                std::vector<int> e(FORMAT_STARTS);
                if (!first)
                    e.push_back(TOK_END);
                return syntax_error(e);
            }
        }
        // field specs
        for (;;) {
            int t = peek();
            if (t == LEX_EOF)
                return true;
            if (t != TOK_BEGIN)
                return syntax_error({LEX_EOF});
            shift();
            if (!need(TOK_FIELD) || !field_block())
                return false;
        }
    }

    static bool is_one_of(int t, std::initializer_list<int> set)
    {
        for (int s : set)
            if (s == t)
                return true;
        return false;
    }

    // The caller has checked that the lookahead is one of FORMAT_STARTS. The token is kept in t
    // and shifted first, so each case starts at the token behind the keyword.
    bool format_line()
    {
        int t = peek();
        shift();
        switch (t) {
        case TOK_TYPE:
            return format_type();
        case TOK_NAME:
            return file_spec();
        case TOK_PROMPT: {
            if (!need_string(&desc->prompt_text))
                return false;
            // Cleared for each PROMPT statement, so the flags of an earlier one do not add to
            // those of the last.
            desc->prompt_flags = 0;
            // USERID and PASSWORD may come in either order and may repeat, but one of them is
            // required. The first other token ends the statement and stays as the lookahead for
            // the next.
            for (bool first = true;; first = false) {
                int u = peek();
                if (u == TOK_USERID)
                    desc->prompt_flags |= IFF_PROMPT_USERID;
                else if (u == TOK_PASSWORD)
                    desc->prompt_flags |= IFF_PROMPT_PASSWORD;
                else if (first)
                    return syntax_error({TOK_USERID, TOK_PASSWORD});
                else
                    return true;
                shift();
            }
        }
        case TOK_SAMPLE_REC:
        case TOK_SAMPLE_PERC:
            // Both sampling statements share sample_value, so a later one replaces an earlier one
            // of either kind. The kind is set only once the number has been read.
            if (!need_number(&desc->sample_value))
                return false;
            desc->sample_kind = t == TOK_SAMPLE_REC ? IFF_SAMPLE_RECORDS : IFF_SAMPLE_FRACTION;
            return true;
        case TOK_DV:
            return need_string(&desc->target);
        case TOK_FILENAME:
            return need_string(&desc->file_name);
        case TOK_INHERIT_FROM:
            return need_string(&desc->inherit_from);
        case TOK_DEL_DATA:
            desc->delete_data = 1;
            return true;
        case TOK_DEL_IFF:
            desc->delete_iff = 1;
            return true;
        case TOK_ENCODING: {
            // The position in ENCODINGS is what gets stored; the bound of 7 has to match the
            // length of that table.
            int u = peek();
            for (int k = 0; k < 7; k++) {
                if (ENCODINGS[k] == u) {
                    shift();
                    desc->encoding = k;
                    return true;
                }
            }
            return syntax_error(std::vector<int>(std::begin(ENCODINGS), std::end(ENCODINGS)));
        }
        // Every token of FORMAT_STARTS has a case above. One added to the list without a case
        // would end here and fail with an empty error text.
        default:
            return false;
        }
    }

    // Keeps source_kind and source_text in step: the kind changes only after its text is stored,
    // and DEFERED, which has no text, clears the old one.
    bool file_spec()
    {
        int t = peek();
        switch (t) {
        case TOK_FROMIFF:
        case TOK_PROMPT:
            shift();
            if (!need_string(&desc->source_text))
                return false;
            desc->source_kind = t == TOK_FROMIFF ? IFF_SOURCE_FROMIFF : IFF_SOURCE_PROMPT;
            return true;
        case TOK_DEFERED:
            shift();
            free(desc->source_text);
            desc->source_text = nullptr;
            desc->source_kind = IFF_SOURCE_DEFERED;
            return true;
        case LEX_STRING:
            shift();
            if (!store(&desc->source_text))
                return false;
            desc->source_kind = IFF_SOURCE_NAME;
            return true;
        default:
            return syntax_error({LEX_STRING, TOK_FROMIFF, TOK_DEFERED, TOK_PROMPT});
        }
    }

    void set_text_format(int format, int titled)
    {
        desc->format = format;
        desc->text.titled = titled;
    }

    // Sets desc->format and hands over to the option reader of that format, if it has one. The
    // options follow the type directly, with no mark at their end, so each reader stops at the
    // first token it does not know.
    bool format_type()
    {
        int t = peek();
        switch (t) {
        case TOK_TEXT_TD:
            shift();
            set_text_format(15, IFF_TITLED);
            return text_spec();
        case TOK_TEXT_ND:
            shift();
            set_text_format(16, IFF_UNTITLED);
            return text_spec();
        case TOK_TEXT_TF:
            shift();
            set_text_format(17, IFF_TITLED);
            return text_spec();
        case TOK_TEXT_NF:
            shift();
            set_text_format(18, IFF_UNTITLED);
            return text_spec();
        case TOK_TEXT: {
            shift();
            int a = peek();
            if (a != TOK_TITLED && a != TOK_NONTITLED)
                return syntax_error({TOK_TITLED, TOK_NONTITLED});
            shift();
            int b = peek();
            if (b != TOK_DELIMITED && b != TOK_NONDELIMITED)
                return syntax_error({TOK_DELIMITED, TOK_NONDELIMITED});
            shift();
            // Gives the same ids as the one-word forms: titled and delimited is 15, untitled and
            // delimited 16, titled and not delimited 17, neither 18. So TEXT TITLED DELIMITED
            // equals TEXT_TD.
            bool titled = a == TOK_TITLED, delimited = b == TOK_DELIMITED;
            set_text_format(delimited ? (titled ? 15 : 16) : (titled ? 17 : 18),
                            titled ? IFF_TITLED : IFF_UNTITLED);
            return text_spec();
        }
        case TOK_ODBC:
            shift();
            return odbc_spec();
        case TOK_SQLNET:
            shift();
            return sql_spec();
        case TOK_DSSAGENT:
            shift();
            desc->format = 30;
            return dss_spec();
        default:
            break;
        }
        for (const simple_format &f : SIMPLE_FORMATS) {
            if (f.token == t) {
                shift();
                desc->format = f.format;
                return true;
            }
        }
        std::vector<int> e = {TOK_TEXT_TD, TOK_TEXT_ND, TOK_TEXT_TF, TOK_TEXT_NF,
                              TOK_TEXT,    TOK_ODBC,    TOK_SQLNET,  TOK_DSSAGENT};
        for (const simple_format &f : SIMPLE_FORMATS)
            e.push_back(f.token);
        return syntax_error(e);
    }

    // Options in any number and order, or none at all. The token that ends them is not shifted, so
    // the FORMAT loop finds it as its next statement or as END.
    bool text_spec()
    {
        for (;;) {
            switch (peek()) {
            case TOK_DELIMITER:
                shift();
                if (!need(LEX_STRING))
                    return false;
                // The delimiter lives in a fixed array in the description, not in an allocated
                // string, so store() does not fit. snprintf cuts a longer text to the array and
                // keeps the closing zero.
                snprintf(desc->text.delimiter, sizeof desc->text.delimiter, "%s",
                         lex.text.c_str());
                break;
            case TOK_QUOTED:
                shift();
                desc->text.quoted = 1;
                break;
            case TOK_ESCAPES:
                shift();
                desc->text.escapes = 1;
                break;
            case TOK_SINGLELINE:
            case TOK_MULTILINE:
                // Has to be read before the shift: afterwards peek() would fetch the next token
                // and compare that one.
                desc->text.single_line = peek() == TOK_SINGLELINE;
                shift();
                break;
            case TOK_BLOCKED:
            case TOK_UNBLOCKED:
                desc->text.blocked = peek() == TOK_BLOCKED;
                shift();
                break;
            case TOK_IGNORE_FIRSTROW:
                shift();
                // Replaces the value set_text_format() stored for the type, so the type must have
                // been handled first, as it is here.
                desc->text.titled = IFF_SKIP_FIRST;
                break;
            default:
                return true;
            }
        }
    }

    // connect / sql_table: a string, or PROMPT (none: ask the user).
    bool string_or_prompt(char **slot)
    {
        int t = peek();
        if (t == TOK_PROMPT) {
            shift();
            free(*slot);
            *slot = nullptr;
            return true;
        }
        if (t != LEX_STRING)
            return syntax_error({LEX_STRING, TOK_PROMPT});
        shift();
        return store(slot);
    }

    void clear_db()
    {
        // The pointers are set to NULL after the free because store() and string_or_prompt() free
        // the old value again when they replace it.
        char **slots[] = {&desc->db.connect, &desc->db.table, &desc->db.sql};
        for (char **s : slots) {
            free(*s);
            *s = nullptr;
        }
    }

    bool odbc_spec()
    {
        desc->format = 27;
        // Drops what an earlier TYPE statement left. With DATASOURCE and SQL alone, table would
        // otherwise keep its old value.
        clear_db();
        if (!need(TOK_DATASOURCE) || !string_or_prompt(&desc->db.connect))
            return false;
        int t = peek();
        if (t == TOK_TABLE) {
            shift();
            if (!string_or_prompt(&desc->db.table))
                return false;
            // SQL may follow TABLE or stand in its place, but TABLE cannot follow SQL: after the
            // SQL string the statement is over, and TABLE starts no statement of the FORMAT block.
            if (peek() != TOK_SQL)
                return true;
            shift();
            return need_string(&desc->db.sql);
        }
        if (t == TOK_SQL) {
            shift();
            return need_string(&desc->db.sql);
        }
        return syntax_error({TOK_TABLE, TOK_SQL});
    }

    bool sql_spec()
    {
        desc->format = 28;
        for (;;) {
            bool ok;
            switch (peek()) {
            case TOK_CONNECT:
                shift();
                ok = string_or_prompt(&desc->db.connect);
                break;
            case TOK_TABLE:
                shift();
                ok = string_or_prompt(&desc->db.table);
                break;
            case TOK_SQL:
                shift();
                ok = need_string(&desc->db.sql);
                break;
            case TOK_USERID:
                shift();
                ok = need_string(&desc->db.userid);
                break;
            case TOK_PASSWORD:
                shift();
                ok = need_string(&desc->db.password);
                break;
            default:
                // PROMPT also ends the list and is then read as a statement of the FORMAT block. A
                // CONNECT or TABLE behind it is a syntax error, so the connection lines have to
                // come before it.
                return true;
            }
            if (!ok)
                return false;
        }
    }

    bool dss_spec()
    {
        for (;;) {
            // The switch only picks the target; the shift and the string are common to the cases.
            // The default returns before the shift, so the ending token is kept and slot is always
            // set when it is used.
            char **slot;
            switch (peek()) {
            case TOK_DSS_UID1: slot = &desc->dss.uid[0]; break;
            case TOK_DSS_UID2: slot = &desc->dss.uid[1]; break;
            case TOK_DSS_UID3: slot = &desc->dss.uid[2]; break;
            case TOK_DSS_PWD1: slot = &desc->dss.pwd[0]; break;
            case TOK_DSS_PWD2: slot = &desc->dss.pwd[1]; break;
            case TOK_DSS_PWD3: slot = &desc->dss.pwd[2]; break;
            case TOK_DSS_REPORT: slot = &desc->dss.report; break;
            case TOK_DSS_TEMPLATE: slot = &desc->dss.templ; break;
            case TOK_DSS_FILTER: slot = &desc->dss.filter; break;
            case TOK_DSS_PROJECT: slot = &desc->dss.project; break;
            default:
                return true;
            }
            shift();
            if (!need_string(slot))
                return false;
        }
    }

    bool field_block()
    {
        iff_field *f = iff_add_field(desc);
        if (f == nullptr)
            return no_memory();
        // The new field is the last one. It is looked up again by this index for each statement
        // instead of through a kept pointer.
        int32_t index = desc->nfields - 1;
        for (bool first = true;; first = false) {
            int t = peek();
            if (t == TOK_END && !first) {
                shift();
                return true;
            }
            if (!is_one_of(t, FIELD_STARTS)) {
                std::vector<int> e(FIELD_STARTS);
                if (!first)
                    e.push_back(TOK_END);
                return syntax_error(e);
            }
            // Shifted before the dispatch, so the cases below and field_type() start at the token
            // behind the keyword. The switch needs no default, as t was just checked against
            // FIELD_STARTS.
            shift();
            f = &desc->fields[index];
            double n = 0.0;
            switch (t) {
            case TOK_NAME:
                if (!need_string(&f->name))
                    return false;
                break;
            case TOK_LENGTH:
                if (!need_number(&n))
                    return false;
                // Numbers are read as double, so a length goes through a temporary and loses its
                // fraction: 8.6 is stored as 8. The rounding value is itself a double and is read
                // straight into the field.
                f->length = truncate_int(n);
                break;
            case TOK_ROUND:
                if (!need_number(&f->round))
                    return false;
                break;
            case TOK_IGNORE:
                f->ignore = 1;
                break;
            case TOK_TYPE:
                if (!field_type(index))
                    return false;
                break;
            }
        }
    }

    bool field_type(int32_t index)
    {
        iff_field *f = &desc->fields[index];
        int t = peek();
        switch (t) {
        case TOK_STRING:
            shift();
            f->type = V_STRING;
            // Taken only directly behind STRING, as it starts no statement of its own. Line ends
            // are blanks to the lexer, so it may stand on the next line.
            if (peek() == TOK_TARGETLENGTH) {
                shift();
                double n = 0.0;
                if (!need_number(&n))
                    return false;
                f->target_length = truncate_int(n);
            }
            return true;
        case TOK_NUMBER: {
            shift();
            int u = peek();
            for (const auto &w : WIDTHS) {
                if (w[0] == u) {
                    shift();
                    // Set only when the width is known; a NUMBER without one is an error, with no
                    // default width.
                    f->type = w[1];
                    return true;
                }
            }
            std::vector<int> e;
            for (const auto &w : WIDTHS)
                e.push_back(w[0]);
            return syntax_error(e);
        }
        case TOK_DATE:
            shift();
            f->type = V_DATE;
            // MASK and CENTURY are optional and may come in either order; a repeated one replaces
            // the earlier. Any other token ends the type and is left to field_block().
            for (;;) {
                int u = peek();
                if (u == TOK_MASK) {
                    shift();
                    if (!need_string(&f->mask))
                        return false;
                } else if (u == TOK_CENTURY) {
                    shift();
                    double n = 0.0;
                    if (!need_number(&n))
                        return false;
                    f->century = truncate_int(n);
                } else {
                    return true;
                }
            }
        case TOK_TIME:
            shift();
            f->type = V_TIME;
            // Unlike DATE, at most one MASK is taken: a second one would reach field_block() and
            // be a syntax error there.
            if (peek() == TOK_MASK) {
                shift();
                return need_string(&f->mask);
            }
            return true;
        default:
            return syntax_error({TOK_NUMBER, TOK_DATE, TOK_TIME, TOK_STRING});
        }
    }
};

} // namespace

// Returns a description that the caller owns and releases with iff_free(), or NULL with the reason
// in message. The text is only read during the call and needs no closing zero, since len bounds
// it.
iff_desc *iff_read_text(const char *text, size_t len, char *message)
{
    iff_desc *desc = iff_alloc();
    if (desc == nullptr) {
        dmz_msg_set(message, DMZ_MSG_NO_MEMORY);
        return nullptr;
    }
    parser ps;
    // A null text is read as an empty one whatever len says. Empty input is not an empty
    // description: the header needs at least BEGIN, so it ends in a syntax error.
    ps.lex.p = reinterpret_cast<const unsigned char *>(text != nullptr ? text : "");
    ps.lex.end = ps.lex.p + (text != nullptr ? len : 0);
    ps.desc = desc;
    if (!ps.input()) {
        dmz_msg_printf(message, DMZ_MSG_IFF_PARSE, ps.error_line, ps.error.c_str());
        // A half-read description is never handed out: the strings and fields stored before the
        // error go with it.
        iff_free(desc);
        return nullptr;
    }
    return desc;
}

iff_desc *iff_read(FILE *file, char *message)
{
    std::string text;
    // A null file leaves the text empty and so fails with the parser's message for empty input.
    if (file != nullptr) {
        char buf[8192];
        size_t n;
        // Appended by count, so zero bytes in the file are kept and it is the lexer that decides
        // what they mean.
        while ((n = fread(buf, 1, sizeof buf, file)) > 0)
            text.append(buf, n);
    }
    return iff_read_text(text.data(), text.size(), message);
}
