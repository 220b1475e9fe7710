// The rule writers. Every form walks the same path of a rule (from the node
// up to the root, each step one group of the parent's split) and lists the
// group's members through the engine; what differs is how names, values
// and ranges are spelled. Strings are quoted in each language's own way,
// numbers are written in the "C" locale, cut points as the shortest text
// that reads back as the same double, dates and times as literals of the
// language, and the missing category as that language's test for missing.
#include "rules_export.h"

#include "qz_label.h"
#include "qz_dataset.h"
#include "qz_node.h"
#include "qz_number.h"
#include "qz_split.h"
#include "qz_stats.h"
#include "qz_value.h"
#include "textenc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace {

// The longest variable name an SPSS data file holds, in bytes.
const size_t SPSS_NAME_BYTES = 64;

// The bytes of text's start of at most max bytes that end on a character
// boundary of its encoding (a UTF-8 sequence is not split).
size_t text_boundary(const std::string &text, size_t max)
{
    if (text.size() <= max)
        return text.size();
    size_t n = max;
    if (textenc_is_utf8(text.data(), text.size()))
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    return n;
}

// The code of a value written as its code and label ("002 - label",
// "003 - 3", "00-1 - label"): the number without its leading zeros, or ""
// when the text does not begin so.
std::string leading_code(const std::string &text)
{
    size_t dash = text.find(" - ");
    if (dash == std::string::npos)
        return "";
    std::string code = text.substr(0, dash);
    size_t lead = 0;
    while (lead + 1 < code.size() && code[lead] == '0' &&
           (std::isdigit(static_cast<unsigned char>(code[lead + 1])) || code[lead + 1] == '-'))
        ++lead;
    code.erase(0, lead);
    return qz_number_kind(code.c_str()) != 0 ? code : "";
}

std::vector<qzt *> children_of(const qzt *node)
{
    std::vector<qzt *> out;
    int n = 0;
    qzt *const *children = qz_node_children(node, &n);
    for (int g = 0; g < n; ++g)
        if (children[g])
            out.push_back(children[g]);
    return out;
}

// Whether the node has a split installed (a current split with its groups).
bool has_installed_split(const qzt *node)
{
    return qz_node_split_groups(node, qz_node_current_split(node)) > 0;
}

// Whether the node hangs from the split its parent has installed.
bool hangs_from_installed(const qzt *node)
{
    const qzt *parent = qz_node_parent(node);
    const int32_t cur = qz_node_current_split(parent);
    return parent && cur >= 0 && qz_node_parent_split(node) == cur && has_installed_split(parent);
}

int32_t step_field(const qzt *node)
{
    return qz_node_split_predictor(qz_node_parent(node), qz_node_parent_split(node));
}

// One member of a node's group: a single value (1), a half-open (2) or a
// closed (3) range.
struct member {
    int kind = 0;
    qz_value *low = nullptr;
    qz_value *high = nullptr;
};

struct members {
    std::vector<member> list;
    members() = default;
    members(const members &) = delete;
    members &operator=(const members &) = delete;
    ~members()
    {
        for (member &m : list) {
            qz_value_free(m.low);
            qz_value_free(m.high);
        }
    }
};

void list_members(const qzt *node, members &out)
{
    if (qz_list_next(node, nullptr, nullptr) != 1)
        return;
    for (;;) {
        member m;
        m.kind = qz_list_next(node, &m.low, &m.high);
        if (m.kind == 0) {
            qz_value_free(m.low);
            qz_value_free(m.high);
            break;
        }
        out.list.push_back(m);
    }
}

bool is_missing(const member &m)
{
    return m.kind == 1 && (!m.low || qz_value_is_missing(m.low));
}

const char *reserved_sql[] = {
    "all",    "alter",     "and",     "any",      "as",      "asc",     "between", "by",      "case",
    "cast",   "check",     "column",  "constraint", "create", "cross",  "current", "date",    "default",
    "delete", "desc",      "distinct", "drop",    "else",    "end",     "except",  "exists",  "false",
    "fetch",  "for",       "foreign", "from",     "full",    "grant",   "group",   "having",  "in",
    "index",  "inner",     "insert",  "intersect", "into",   "is",      "join",    "key",     "left",
    "like",   "limit",     "natural", "not",      "null",    "offset",  "on",      "or",      "order",
    "outer",  "primary",   "references", "right", "select",  "set",     "some",    "table",   "then",
    "time",   "timestamp", "to",      "true",     "union",   "unique",  "update",  "user",    "using",
    "values", "when",      "where",   "with"};

std::string lower_case(const std::string &text)
{
    std::string low;
    for (char c : text)
        low += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return low;
}

bool sql_reserved(const std::string &name)
{
    const std::string low = lower_case(name);
    for (const char *r : reserved_sql)
        if (low == r)
            return true;
    return false;
}

// Words a Visual Basic procedure cannot take as a parameter name: the
// keywords of the language in its common dialects, and the functions and
// fixed names the procedure itself uses.
const char *const reserved_vb[] = {
    "addhandler", "addressof", "alias", "and", "andalso", "any", "as", "attribute", "boolean", "byref", "byte",
    "byval", "call", "case", "catch", "cbool", "cbyte", "cchar", "cdate", "cdbl", "cdec", "char", "cint",
    "class", "clng", "cobj", "const", "continue", "csbyte", "cshort", "csng", "cstr", "ctype", "cuint",
    "culng", "currency", "cushort", "date", "decimal", "declare", "default", "delegate", "dim", "directcast",
    "do", "double", "each", "else", "elseif", "empty", "end", "endif", "enum", "eqv", "erase", "error",
    "event", "exit", "false", "finally", "for", "friend", "function", "get", "gettype", "getxmlnamespace",
    "global", "gosub", "goto", "handles", "if", "implements", "imp", "imports", "in", "inherits", "integer",
    "interface", "is", "isnot", "isnull", "let", "lib", "like", "long", "loop", "lset", "me", "mod", "module",
    "mustinherit", "mustoverride", "mybase", "myclass", "nameof", "namespace", "narrowing", "new", "next",
    "not", "nothing", "notinheritable", "notoverridable", "null", "object", "of", "on", "operator", "option",
    "optional", "or", "orelse", "out", "overloads", "overridable", "overrides", "paramarray", "partial",
    "preserve", "private", "property", "protected", "public", "raiseevent", "readonly", "redim", "rem",
    "removehandler", "resume", "return", "rset", "sbyte", "select", "set", "shadows", "shared", "short",
    "single", "static", "step", "stop", "string", "structure", "sub", "synclock", "then", "throw", "to",
    "treemodel", "true", "try", "trycast", "type", "typeof", "uinteger", "ulong", "ushort", "using", "variant",
    "wend", "when", "while", "widening", "with", "withevents", "writeonly", "xor"};

bool vb_reserved(const std::string &name)
{
    const std::string low = lower_case(name);
    for (const char *r : reserved_vb)
        if (low == r)
            return true;
    return false;
}

// A Visual Basic name of a text, unique among the names already taken
// (kept in lower case: the language does not tell case apart): what is no
// identifier character becomes '_', a name that does not start with a
// letter (a digit or '_') gets a 'v' before it, since the language takes
// no other, and a reserved word gets a '_' after it; a name taken already
// gets "_<n>" as the class names do.
std::string vb_name(std::set<std::string> &taken, const std::string &text, int n)
{
    std::string name = plain_name(text, false);
    if (!std::isalpha(static_cast<unsigned char>(name[0])))
        name.insert(name.begin(), 'v');
    if (vb_reserved(name))
        name += '_';
    std::string unique = name;
    if (taken.count(lower_case(unique)))
        unique = name + "_" + std::to_string(n);
    for (int k = 2; taken.count(lower_case(unique)); ++k)
        unique = name + "_" + std::to_string(n) + "_" + std::to_string(k);
    taken.insert(lower_case(unique));
    return unique;
}

bool plain_identifier(const std::string &name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char c : name)
        if (!(c < 0x80 && (std::isalnum(c) || c == '_')))
            return false;
    return true;
}

std::string prolog_atom(const std::string &text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += c;
        out += c;
    }
    return out + "'";
}

const char *month_names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The kind a value is written as: a real bound of a date or time field
// stands for a date or a time.
int value_kind(const qz_value *v, int32_t field_type)
{
    if (v->type == V_DOUBLE || v->type == V_FLOAT) {
        if (field_type == V_DATE || field_type == V_TIME)
            return field_type;
    }
    return v->type;
}

std::string number_text(const qz_value *v)
{
    char buf[64];
    if (qz_value_is_unsigned(v->type)) {
        std::snprintf(buf, sizeof buf, "%u", v->payload.u);
        return buf;
    }
    if (qz_value_is_int(v->type)) {
        std::snprintf(buf, sizeof buf, "%d", v->payload.i);
        return buf;
    }
    return real_text(qz_value_real(v));
}

// Text of a value in a form (the missing category is handled by callers).
std::string value_text(rules_form form, const qz_value *v, int32_t field_type)
{
    char buf[96];
    int kind = value_kind(v, field_type);
    if (kind == V_STRING) {
        std::string s = v->payload.s ? v->payload.s : "";
        switch (form) {
        case RULES_SQL:
        case RULES_SAS:
            return quote_doubled(s, '\'');
        case RULES_PROLOG:
            return prolog_atom(s);
        default:
            return quote_doubled(s, '"');
        }
    }
    if (kind == V_DATE) {
        int y = 0, m = 0, d = 0;
        qz_day_to_ymd(static_cast<long>(std::floor(qz_value_real(v) + 0.5)), &y, &m, &d);
        switch (form) {
        case RULES_SQL:
            std::snprintf(buf, sizeof buf, "'%04d-%02d-%02d'", y, m, d);
            break;
        case RULES_SPSS:
            std::snprintf(buf, sizeof buf, "DATE.MDY(%d,%d,%d)", m, d, y);
            break;
        case RULES_SAS:
            std::snprintf(buf, sizeof buf, "'%02d%s%04d'd", d, month_names[(m + 11) % 12], y);
            break;
        case RULES_VB:
            std::snprintf(buf, sizeof buf, "#%d/%d/%04d#", m, d, y);
            break;
        case RULES_PROLOG:
            std::snprintf(buf, sizeof buf, "date(%d,%d,%d)", y, m, d);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", y, m, d);
            break;
        }
        return buf;
    }
    if (kind == V_TIME) {
        double frac = qz_value_real(v);
        long secs = std::lround((frac - std::floor(frac)) * 86400.0);
        if (secs >= 86400)
            secs = 86399;
        int h = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60), s = static_cast<int>(secs % 60);
        switch (form) {
        case RULES_SQL:
            std::snprintf(buf, sizeof buf, "'%02d:%02d:%02d'", h, mi, s);
            break;
        case RULES_SPSS:
            std::snprintf(buf, sizeof buf, "TIME.HMS(%d,%d,%d)", h, mi, s);
            break;
        case RULES_SAS:
            std::snprintf(buf, sizeof buf, "'%02d:%02d:%02d't", h, mi, s);
            break;
        case RULES_VB:
            std::snprintf(buf, sizeof buf, "#%02d:%02d:%02d#", h, mi, s);
            break;
        case RULES_PROLOG:
            std::snprintf(buf, sizeof buf, "time(%d,%d,%d)", h, mi, s);
            break;
        default:
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, mi, s);
            break;
        }
        return buf;
    }
    std::string t = number_text(v);
    // A real stays a real in Prolog, where 5 and 5.0 do not unify.
    if (form == RULES_PROLOG && qz_value_is_real(v->type) && t.find('.') == std::string::npos &&
        t.find_first_of("in") == std::string::npos) {
        size_t e = t.find('e');
        t.insert(e == std::string::npos ? t.size() : e, ".0");
    }
    return t;
}

// A name unique in a set: the text itself, else with "_<n>" appended.
std::string unique_in(std::set<std::string> &taken, const std::string &base, int n)
{
    std::string name = base;
    if (taken.count(name))
        name = base + "_" + std::to_string(n);
    for (int k = 2; taken.count(name); ++k)
        name = base + "_" + std::to_string(n) + "_" + std::to_string(k);
    taken.insert(name);
    return name;
}

// How a nested form spells a condition. Each test comes in three forms: the
// first of a branch (0), one joined to the test before it (1), and the
// first of a branch that follows another (2).
struct condition_words {
    const char *missing[3];
    const char *equal[3];
    const char *open[3];   // a half-open range, its upper bound written after
    const char *closed[3]; // a closed range, likewise
    const char *joint;     // between two tests of one condition
    bool own_lines;        // each test and joint on a line of its own, indented
    const char *line_end;  // after each test
};

// SAS: one IF (or ELSE IF) per condition; the other values of the group
// join it with OR.
const condition_words sas_words = {
    {"IF MISSING(%s)", "MISSING(%s)", "ELSE IF MISSING(%s)"},
    {"IF %s =  %s", "%s = %s", "ELSE IF %s = %s"},
    {"IF %s >= %s AND %s < ", "%s >= %s AND %s < ", "ELSE IF %s >= %s AND %s < "},
    {"IF %s >= %s AND %s <= ", "%s >= %s AND %s <= ", "ELSE IF %s >= %s AND %s <= "},
    "OR\n",
    true,
    "\n",
};

// Visual Basic: the tests of a condition on one line, joined with Or.
const condition_words vb_words = {
    {"If IsNull(%s)", "IsNull(%s)", "ElseIf IsNull(%s)"},
    {"If %s =  %s", "%s = %s", "ElseIf %s = %s"},
    {"If %s >= %s And %s < ", "%s >= %s And %s < ", "ElseIf %s >= %s And %s < "},
    {"If %s >= %s And %s <= ", "%s >= %s And %s <= ", "ElseIf %s >= %s AND %s <= "},
    " Or ",
    false,
    "",
};

class exporter {
public:
    exporter(qzt *start, const rules_request &rq, text_sink &out) : start_(start), rq_(rq), out_(out)
    {
        root_ = qz_node_root(start);
        info_ = qz_tree_info(root_);
        target_ = info_ ? qz_info_int(info_, QZ_INFO_TARGET) : -1;
        type_ = qz_tree_type(root_);
        name_fields();
        name_classes();
    }

    int run()
    {
        if (rq_.form == RULES_SPSS)
            spss_header();
        int err = walk(start_, (rq_.selection & 4) ? 0 : 100);
        if (err)
            return err;
        if (rq_.form == RULES_SPSS)
            sink_printf(out_, "\nexecute.\n");
        if (rq_.form == RULES_PROLOG && rq_.rule_base)
            sink_printf(out_, "%s", rq_.rule_base);
        return 0;
    }

private:
    qzt *start_;
    const rules_request &rq_;
    text_sink &out_;
    qzt *root_ = nullptr;
    qzi *info_ = nullptr;
    int32_t target_ = -1;
    int32_t type_ = 0;
    int rule_ = 0;
    std::vector<int32_t> fields_; // condition fields, ancestors first, then the subtree in pre-order
    std::map<int32_t, std::string> spss_, sas_, vb_, prolog_;
    std::map<int32_t, std::string> cond_names_; // by field, in the form
    std::vector<std::string> class_names_; // by class index (SPSS, SAS)
    std::vector<std::string> vb_classes_;  // by class index, Visual Basic
    // Visual Basic names taken, in lower case; the procedure's own outputs
    // from the start
    std::set<std::string> vb_taken_ = {"mean", "stan_dev", "node_id"};
    // nested forms
    int counter_ = 0, in_cond_ = 0, cur_depth_ = 0, parent_depth_ = 0;
    int32_t first_field_ = -1;
    std::string last_name_;
    std::vector<int> marks_;
    int node_number_ = 0;

    const char *msg(uint32_t id) const
    {
        const char *t = rq_.msg ? rq_.msg(id) : nullptr;
        return t ? t : "";
    }

    std::string ds_name(int32_t f) const
    {
        const char *n = qz_data_field_name(root_, f);
        return n ? n : "";
    }

    int32_t field_type(int32_t f) const
    {
        return qz_dataset_field_kind(qz_tree_data(root_), f);
    }

    // A number of the source with value labels, read as its labels.
    bool labelled(int32_t f) const
    {
        return field_type(f) == V_STRING && (qz_dataset_field_flags(qz_tree_data(root_), f) & QZ_FIELD_LABELLED);
    }

    void note_field(std::set<int32_t> &seen, int32_t f)
    {
        if (seen.insert(f).second)
            fields_.push_back(f);
    }

    // The names of the condition fields in the order they are met.
    void name_fields()
    {
        std::set<int32_t> seen;
        std::vector<const qzt *> up;
        for (const qzt *n = start_; n && qz_node_parent(n); n = qz_node_parent(n))
            up.push_back(n);
        for (auto it = up.rbegin(); it != up.rend(); ++it)
            note_field(seen, step_field(*it));
        std::vector<qzt *> nodes;
        qz_tree_walk(start_, [&](qzt *n) {
            if (n != start_ && hangs_from_installed(n))
                note_field(seen, step_field(n));
        });
        std::set<std::string> spss_taken, prolog_taken;
        std::vector<std::pair<std::string, int32_t>> sas_first8;
        for (int32_t f : fields_) {
            std::string name = ds_name(f);
            // SPSS: the name up to its first blank (a portable file's
            // field "NAME - label" keeps NAME), whole up to 64 bytes, the
            // longest name a data file holds since long names came in;
            // beyond that cut on a character boundary. Data files keep
            // their own names, so those of a data set imported from one
            // come out as they were.
            std::string sp = name.substr(0, name.find(' '));
            if (sp.size() > SPSS_NAME_BYTES)
                sp = sp.substr(0, text_boundary(sp, SPSS_NAME_BYTES));
            if (spss_taken.count(sp))
                sp = sp.substr(0, text_boundary(sp, SPSS_NAME_BYTES - 8)) + std::to_string(f);
            spss_taken.insert(sp);
            spss_[f] = sp;
            // SAS: a character that a SAS name cannot hold (':', a blank,
            // ...) becomes '_', a leading digit gets one before it; 8
            // characters; a clash of the first 8 with an earlier field gives
            // 6 characters and the field index.
            std::string sas = name;
            for (char &c : sas)
                if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
                    c = '_';
            if (sas.empty() || std::isdigit(static_cast<unsigned char>(sas[0])))
                sas.insert(sas.begin(), '_');
            std::string first8 = sas.substr(0, 8);
            bool clash = false;
            for (auto &e : sas_first8)
                clash |= e.first == first8 && e.second != f;
            sas_first8.emplace_back(first8, f);
            sas_[f] = clash ? sas.substr(0, 6) + std::to_string(f) : first8;
            vb_[f] = vb_name(vb_taken_, name, f);
            // Prolog variables: a capital letter first, letters, digits, '_'.
            std::string pv = plain_name(name, true);
            if (std::islower(static_cast<unsigned char>(pv[0])))
                pv[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(pv[0])));
            else if (!std::isupper(static_cast<unsigned char>(pv[0])))
                pv = "V" + pv;
            prolog_[f] = unique_in(prolog_taken, pv, f);
        }
    }

    void name_classes()
    {
        if (type_ != T_DISC || target_ < 0 || !qz_node_has_stats(root_))
            return;
        std::set<std::string> taken;
        for (int32_t c = 0; c < qz_node_nclass(root_); ++c) {
            const char *l = qz_group_label(root_, target_, c);
            class_names_.push_back(unique_in(taken, plain_name(l ? l : "", true), c));
            vb_classes_.push_back(vb_name(vb_taken_, l ? l : "", c));
        }
    }

    // The name of a condition field in the form, made once per field.
    const std::string &cond_name(int32_t f)
    {
        auto it = cond_names_.find(f);
        if (it != cond_names_.end())
            return it->second;
        std::string name;
        switch (rq_.form) {
        case RULES_SQL:
            name = sql_identifier(ds_name(f).c_str());
            break;
        case RULES_SPSS:
            name = spss_.at(f);
            break;
        case RULES_PROLOG:
            name = prolog_.at(f);
            break;
        case RULES_SAS:
            name = sas_.at(f);
            break;
        case RULES_VB:
            name = vb_.at(f);
            break;
        default:
            name = ds_name(f);
            break;
        }
        return cond_names_.emplace(f, std::move(name)).first->second;
    }

    std::string value(const qz_value *v, int32_t f) const { return value_text(rq_.form, v, field_type(f)); }

    double share(const qzt *node, int32_t c) const
    {
        double total = qz_node_class_weight(node, qz_node_nclass(node));
        return total != 0 ? qz_node_class_weight(node, c) / total : 0.0;
    }

    const char *target_label() const { return qz_field_name(root_, target_); }

    bool nested() const { return rq_.form == RULES_SAS || rq_.form == RULES_VB; }

    int walk(qzt *node, int allowance)
    {
        if (!node || allowance < 0)
            return 0;
        if (nested())
            nested_header();
        if (!has_installed_split(node)) {
            int err = (rq_.selection & 1) ? write(node) : 0;
            if (nested())
                nested_trailer();
            return err;
        }
        if (rq_.selection & 2) {
            int err = write(node);
            if (err)
                return err;
        }
        if (nested()) {
            nested_trailer();
            return 0;
        }
        if (rq_.selection & 4)
            return 0;
        for (qzt *c : children_of(node)) {
            int err = walk(c, allowance - 1);
            if (err)
                return err;
        }
        return 0;
    }

    int write(qzt *node)
    {
        if (!qz_node_has_stats(node))
            return 0;
        switch (rq_.form) {
        case RULES_PLAIN:
            return plain(node);
        case RULES_KEYWORD:
            return keyword(node);
        case RULES_SQL:
            return sql(node);
        case RULES_SPSS:
            return spss(node);
        case RULES_PROLOG:
            return prolog(node);
        case RULES_SAS:
            return sas(node);
        case RULES_VB:
            return vb(node);
        }
        return 0;
    }

    void class_lines(const qzt *node)
    {
        for (int32_t g = qz_field_first_group(root_, target_); g < qz_node_nclass(node); ++g) {
            const char *l = qz_group_label(root_, target_, g);
            if (!l)
                break;
            sink_printf(out_, "\t%s = %s %5.1f%%\n", target_label(), l, 100.0 * share(node, g));
        }
    }

    void mean_sd(const qzt *node, double *mean, double *sd) const { qz_node_mean_sd(node, mean, sd); }

    int plain(qzt *node)
    {
        sink_printf(out_, msg(0x2b000011), ++rule_);
        if (!qz_node_parent(node))
            sink_printf(out_, "%s", msg(0x2b00000e));
        for (const qzt *n = node; qz_node_parent(n); n = qz_node_parent(n)) {
            int32_t f = step_field(n);
            sink_printf(out_, "\t%s = ", qz_field_name(root_, f));
            const int32_t *cursor = qz_node_group(n);
            std::vector<std::string> labels;
            const char *l;
            while (cursor && (l = qz_label_next_exact(root_, f, &cursor, nullptr)) != nullptr)
                labels.push_back(l);
            for (size_t i = 0; i < labels.size(); ++i) {
                if (i == 0)
                    sink_printf(out_, "%s", labels[i].c_str());
                else if (i + 1 < labels.size())
                    sink_printf(out_, ", %s", labels[i].c_str());
                else
                    sink_printf(out_, msg(0x2b000010), labels[i].c_str());
            }
            sink_printf(out_, "\n");
        }
        sink_printf(out_, "%s", msg(0x2b000012));
        prediction_plain(node, false);
        sink_printf(out_, "\n\n");
        return 0;
    }

    void prediction_plain(const qzt *node, bool keyword)
    {
        if (type_ == T_DISC) {
            class_lines(node);
        } else {
            double mean = 0, sd = 0;
            mean_sd(node, &mean, &sd);
            if (keyword)
                sink_printf(out_, "\t%s: avg %g, std %g\n", target_label(), mean, sd);
            else
                sink_printf(out_, msg(0x2b00000f), target_label(), mean, sd);
        }
    }

    int keyword(qzt *node)
    {
        sink_printf(out_, "RULE_%d IF\n", ++rule_);
        if (!qz_node_parent(node))
            sink_printf(out_, "\tall_data\n");
        for (const qzt *n = node; qz_node_parent(n); n = qz_node_parent(n)) {
            int32_t f = step_field(n);
            sink_printf(out_, "\t%s = ", ds_name(f).c_str());
            members ms;
            list_members(n, ms);
            for (size_t i = 0; i < ms.list.size(); ++i) {
                const member &m = ms.list[i];
                if (i)
                    sink_printf(out_, ", ");
                if (is_missing(m))
                    sink_printf(out_, "missing");
                else if (m.kind == 1)
                    sink_printf(out_, "%s", value(m.low, f).c_str());
                else
                    sink_printf(out_, m.kind == 2 ? "[%s, %s)" : "[%s, %s]", value(m.low, f).c_str(),
                                value(m.high, f).c_str());
            }
            sink_printf(out_, "\n");
        }
        sink_printf(out_, "THEN\n");
        prediction_plain(node, true);
        sink_printf(out_, "\n\n");
        return 0;
    }

    // SPSS compares texts without their trailing blanks and reads a missing
    // text as an empty one: the key under which it sees a text member.
    static std::string spss_text_key(const member &m)
    {
        std::string t = is_missing(m) || !m.low->payload.s ? "" : m.low->payload.s;
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return t;
    }

    // The text keys that the groups before node's own in its parent's split
    // hold (their records belong to earlier rules).
    std::set<std::string> spss_keys_before(const qzt *node)
    {
        std::set<std::string> keys;
        for (const qzt *s : children_of(qz_node_parent(node))) {
            if (s == node)
                break;
            members ms;
            list_members(s, ms);
            for (const member &m : ms.list)
                if (m.kind == 1)
                    keys.insert(spss_text_key(m));
        }
        return keys;
    }

    // SPSS cannot tell apart texts that differ only in trailing blanks, nor
    // a missing text from an empty one: a text member that an earlier group
    // of the same split already holds under that key is left to that
    // group's rule (so that no two rules take the same records). keys are
    // the earlier groups' keys, found once per condition by
    // spss_keys_of_field (a split may have many groups of many values).
    bool spss_taken_before(const std::set<std::string> &keys, int32_t f, const member &m)
    {
        return field_type(f) == V_STRING && m.kind == 1 && keys.count(spss_text_key(m)) > 0;
    }

    std::set<std::string> spss_keys_of_field(const qzt *n, int32_t f)
    {
        return field_type(f) == V_STRING ? spss_keys_before(n) : std::set<std::string>();
    }

    // The comments of a rule that names the values left to earlier rules.
    void spss_comments(const qzt *node)
    {
        for (const qzt *n = node; qz_node_parent(n); n = qz_node_parent(n)) {
            const int32_t f = step_field(n);
            members ms;
            list_members(n, ms);
            const std::set<std::string> keys = spss_keys_of_field(n, f);
            for (const member &m : ms.list)
                if (spss_taken_before(keys, f, m)) {
                    const std::string shown =
                        is_missing(m) ? std::string("missing") : quote_doubled(m.low->payload.s, '"');
                    sink_printf(out_, "COMMENT %s: %s is %s to SPSS, which an earlier rule takes.\n",
                                cond_name(f).c_str(), shown.c_str(), quote_doubled(spss_text_key(m), '"').c_str());
                }
        }
    }

    // The conditions of SQL and SPSS syntax, put together and written at
    // once (a rule of a deep node has many short pieces).
    void sql_conditions(const qzt *node)
    {
        bool spss = rq_.form == RULES_SPSS;
        bool first = true;
        std::string text;
        for (const qzt *n = node; qz_node_parent(n); n = qz_node_parent(n)) {
            text += first ? "\t(\n" : " and (\n";
            first = false;
            int32_t f = step_field(n);
            const std::string &name = cond_name(f);
            members ms;
            list_members(n, ms);
            std::vector<const member *> written;
            const std::set<std::string> keys = spss ? spss_keys_of_field(n, f) : std::set<std::string>();
            for (const member &m : ms.list)
                if (!spss || !spss_taken_before(keys, f, m))
                    written.push_back(&m);
            if (written.empty())
                text += "\t\t( 1 = 0 )"; // every value went to earlier rules
            for (size_t i = 0; i < written.size(); ++i) {
                const member &m = *written[i];
                if (i)
                    text += " or\n";
                text += "\t\t";
                if (is_missing(m)) {
                    // SPSS has no missing test of strings: a missing string is blank.
                    if (spss && field_type(f) == V_STRING && !labelled(f))
                        text += " " + name + " = \"\"";
                    else if (spss)
                        text += " MISSING(" + name + ")";
                    else
                        text += " " + name + " IS NULL";
                } else if (spss && m.kind == 1 && labelled(f)) {
                    text += spss_labelled_condition(name, m.low, f);
                } else if (m.kind == 1) {
                    text += " " + name + " = " + value(m.low, f);
                } else {
                    text += "( ( " + name + " >= " + value(m.low, f) + " ) and ( " + name +
                            (m.kind == 2 ? " < " : " <= ") + value(m.high, f) + " ) )";
                }
            }
            text += "\n\t)";
        }
        sink_puts(out_, text);
    }

    // A value of a labelled number: the data file holds the number, so the
    // rule compares its label; a value that is the text of a number had no
    // label, and holds for that number when it has none now either.
    std::string spss_labelled_condition(const std::string &name, const qz_value *v, int32_t f) const
    {
        // A portable file's value names its code first ("002 - label"):
        // the code is what the file holds.
        if ((qz_dataset_field_flags(qz_tree_data(root_), f) & QZ_FIELD_CODED) && v->payload.s != nullptr) {
            std::string code = leading_code(v->payload.s);
            if (!code.empty())
                return " " + name + " = " + code;
        }
        const std::string label = value(v, f);
        std::string text = " VALUELABEL(" + name + ") = " + label;
        if (v->payload.s != nullptr && qz_number_kind(v->payload.s) != 0)
            text = "( " + text + " or ( VALUELABEL(" + name + ") = \"\" and " + name + " = " + v->payload.s +
                   " ) )";
        return text;
    }

    int sql(qzt *node)
    {
        // The table name is a placeholder the user replaces; quoted, the
        // query still runs against a table of that name.
        sink_printf(out_, "/* SQLxxx %d */\nselect %s from %s\n%s", ++rule_, "*", "\"table\"",
                    qz_node_parent(node) ? "where\n" : "");
        if (qz_node_parent(node))
            sql_conditions(node);
        sink_puts(out_, ";\n\n");
        return 0;
    }

    void spss_header()
    {
        sink_printf(out_, "COMMENT This is SPSS Command Syntax.  Before executing, please ensure you have.\n");
        sink_printf(out_, "COMMENT created the following variables in your data set.\n");
        sink_printf(out_, "COMMENT \tnode (for the node count).\n");
        if (type_ == T_DISC) {
            for (size_t c = 1; c < class_names_.size(); ++c) {
                const char *l = qz_group_label(root_, target_, static_cast<int32_t>(c));
                sink_printf(out_, "COMMENT \tDV%s (for DV out %s probablity).\n", class_names_[c].c_str(), l ? l : "");
            }
        } else {
            sink_printf(out_, "\tCOMMENT DVmean (for the predicted DV mean).\n");
            sink_printf(out_, "\tCOMMENT DVstd  (for the predicted DV std dev).\n");
        }
        sink_printf(out_, "\n");
        sink_printf(out_, "COMMENT Note that these rules should be generated on a data set imported.\n");
        sink_printf(out_, "COMMENT from an SPSS Native or SPSS Portable file.\n");
        sink_printf(out_, "\n");
    }

    int spss(qzt *node)
    {
        if (!qz_node_parent(node))
            return 0;
        auto cond = [&] {
            sink_printf(out_, "IF ");
            sql_conditions(node);
        };
        spss_comments(node);
        cond();
        sink_printf(out_, " NODE=%d.\n", ++rule_);
        if (type_ == T_DISC) {
            for (int32_t c = 1; c < qz_node_nclass(node) && static_cast<size_t>(c) < class_names_.size(); ++c) {
                cond();
                sink_printf(out_, "DV%s = %f.\n", class_names_[static_cast<size_t>(c)].c_str(), share(node, c));
            }
        } else {
            double mean = 0, sd = 0;
            mean_sd(node, &mean, &sd);
            cond();
            sink_printf(out_, "DVmean = %f.\n", mean);
            cond();
            sink_printf(out_, "DVstd = %f.\n", sd);
        }
        return 0;
    }

    int prolog(qzt *node)
    {
        ++rule_;
        if (!qz_node_parent(node)) {
            sink_printf(out_, "qz_rule_base(rule(%d, [], ...)).\n\n", rule_);
            return 0;
        }
        sink_printf(out_, "qz_rule(%d,\n\t[\n", rule_);
        bool first = true;
        for (const qzt *n = node; qz_node_parent(n); n = qz_node_parent(n)) {
            if (!first)
                sink_printf(out_, ",\n");
            first = false;
            int32_t f = step_field(n);
            std::string var = prolog_.at(f);
            const char *v = var.c_str();
            bool ordered = field_type(f) == V_DATE || field_type(f) == V_TIME;
            sink_printf(out_, "\t\tcondition(\n");
            sink_printf(out_, "\t\t\tvarinfo(%s, %s),\n\t\t\t(\n", prolog_atom(ds_name(f)).c_str(), v);
            members ms;
            list_members(n, ms);
            for (size_t i = 0; i < ms.list.size(); ++i) {
                const member &m = ms.list[i];
                if (i)
                    sink_printf(out_, ";\n");
                sink_printf(out_, "\t\t\t\t");
                if (is_missing(m)) {
                    sink_printf(out_, "%s = missing", v);
                } else if (m.kind == 1) {
                    // A number holds by its value (=:=): 1 and 1.0 do not
                    // unify, and a record gives a number as its file wrote it.
                    int kind = value_kind(m.low, field_type(f));
                    const char *eq = kind != V_STRING && kind != V_DATE && kind != V_TIME ? "=:=" : "=";
                    sink_printf(out_, "%s %s %s", v, eq, value(m.low, f).c_str());
                } else {
                    // Dates and times compare as terms in the standard order.
                    const char *le = ordered ? "@=<" : "=<";
                    const char *lt = ordered ? "@<" : "<";
                    sink_printf(out_, "(%s %s %s, %s %s", value(m.low, f).c_str(), le, v, v, m.kind == 2 ? lt : le);
                    sink_printf(out_, m.kind == 2 ? " %s)" : "%s)", value(m.high, f).c_str());
                }
            }
            sink_printf(out_, "\n\t\t\t)\n\t\t)");
        }
        sink_printf(out_, "\n\t],");
        if (type_ == T_DISC) {
            sink_printf(out_, "\n\t[\n");
            int32_t n = qz_field_group_count(root_, target_);
            bool firstg = true;
            for (int32_t g = qz_field_first_group(root_, target_); g < n && g < qz_node_nclass(node); ++g) {
                const char *l = qz_group_label(root_, target_, g);
                if (!firstg)
                    sink_printf(out_, ",\n");
                firstg = false;
                sink_printf(out_, "\t\t(%g, %s)", share(node, g), prolog_atom(l ? l : "").c_str());
            }
            sink_printf(out_, "\n\t]).\n\n");
        } else {
            double mean = 0, sd = 0;
            mean_sd(node, &mean, &sd);
            sink_printf(out_, "%g).\n\n", mean);
        }
        return 0;
    }

    // --- nested forms ---

    void indent(int d)
    {
        for (int k = 0; d >= 2 && k < d; ++k)
            sink_printf(out_, "    ");
    }

    void nested_header()
    {
        counter_ = in_cond_ = cur_depth_ = parent_depth_ = node_number_ = 0;
        first_field_ = -1;
        last_name_.clear();
        marks_.assign(100, 0);
        std::set<int32_t> seen;
        std::set<int32_t> nullable; // fields whose conditions test for a missing value
        std::vector<int32_t> order;
        qz_tree_walk(start_, [&](qzt *n) {
            if (!qz_node_parent(n) || (n != start_ && !hangs_from_installed(n)))
                return;
            if (seen.insert(step_field(n)).second)
                order.push_back(step_field(n));
            members ms;
            list_members(n, ms);
            for (const member &m : ms.list)
                if (is_missing(m))
                    nullable.insert(step_field(n));
        });
        if (rq_.form == RULES_SAS) {
            sink_printf(out_, "data rules;\n");
            sink_printf(out_, "input ");
            for (int32_t f : order)
                sink_printf(out_, "%s %s", sas_.at(f).c_str(), field_type(f) == V_STRING ? " $ " : "");
            sink_printf(out_, ";\n\n");
        } else {
            sink_printf(out_, "' Visual Basic Tree Implementation Function\n");
            sink_printf(out_, "Public Sub TreeModel (");
            bool first = true;
            auto sep = [&] {
                if (!first)
                    sink_printf(out_, ", ");
                first = false;
            };
            for (int32_t f : order) {
                sep();
                // Only a Variant holds Null: a field tested with IsNull is one.
                sink_printf(out_, "ByRef %s as %s", vb_.at(f).c_str(),
                            nullable.count(f)             ? "Variant"
                            : field_type(f) == V_STRING ? "String"
                                                          : "Double");
            }
            if (type_ == T_DISC) {
                for (size_t c = 1; c < vb_classes_.size(); ++c) {
                    sep();
                    sink_printf(out_, "ByRef %s As Double", vb_classes_[c].c_str());
                }
            } else {
                sep();
                sink_printf(out_, "ByRef mean as Double");
                sep();
                sink_printf(out_, "ByRef stan_dev as Double");
            }
            sep();
            sink_printf(out_, "ByRef node_id as Integer");
            sink_printf(out_, ")\n");
        }
    }

    void nested_trailer()
    {
        if (rq_.form == RULES_SAS) {
            for (int &m : marks_)
                if (m == 1) {
                    sink_printf(out_, "END;\n");
                    m = -1;
                }
            sink_printf(out_, "cards;\n");
            sink_printf(out_, "input data here\n");
            sink_printf(out_, "proc print;\nrun;\n");
        } else {
            // The condition of a start node below the root is still open.
            if (qz_node_parent(start_)) {
                indent(qz_node_depth(start_));
                sink_printf(out_, "End If\n");
            }
            sink_printf(out_, "End Sub\n\n");
        }
    }

    int &mark(int d)
    {
        if (d >= static_cast<int>(marks_.size()))
            marks_.resize(static_cast<size_t>(d) + 1, 0);
        return marks_[static_cast<size_t>(d)];
    }

    // One condition of the nested forms: each member of the node's group
    // is a test of the field, the first opening the branch (If, or Else If
    // where the branch follows another of the same depth) and the others
    // joined to it; the bounds of a range in the form's own spelling.
    void conditions(const condition_words &w, const members &ms, const std::string &name, int32_t f, bool differs)
    {
        const char *nm = name.c_str();
        for (const member &m : ms.list) {
            if (in_cond_) {
                if (w.own_lines)
                    indent(cur_depth_);
                sink_printf(out_, "%s", w.joint);
            }
            const int form = in_cond_ ? 1 : differs && parent_depth_ < cur_depth_ ? 0 : 2;
            if (w.own_lines || form != 1)
                indent(cur_depth_);
            if (is_missing(m)) {
                sink_printf(out_, w.missing[form], nm);
            } else if (m.kind == 1) {
                sink_printf(out_, w.equal[form], nm, value(m.low, f).c_str());
            } else {
                sink_printf(out_, (m.kind == 2 ? w.open : w.closed)[form], nm, value(m.low, f).c_str(), nm);
                sink_printf(out_, "%s", value(m.high, f).c_str());
            }
            sink_printf(out_, "%s", w.line_end);
            in_cond_ = 1;
            last_name_ = name;
        }
        ++counter_;
    }

    int sas(qzt *node)
    {
        if (!qz_node_has_stats(node))
            return 0;
        if (qz_node_parent(node)) {
            int32_t f = step_field(node);
            const std::string &name = sas_.at(f);
            cur_depth_ = qz_node_depth(node);
            if (counter_ == 0)
                first_field_ = f;
            bool differs = counter_ == 0 || name != last_name_;
            if (differs && counter_ > 0 && cur_depth_ <= parent_depth_) {
                for (size_t d = static_cast<size_t>(cur_depth_) + 1; d < marks_.size(); ++d)
                    if (marks_[d] == 1) {
                        indent(cur_depth_);
                        sink_printf(out_, "END;\n\n");
                        marks_[d] = -1;
                    }
                indent(cur_depth_);
                sink_printf(out_, "END; \n");
                mark(cur_depth_) = -1;
            }
            if (f == first_field_ && counter_ > 0) {
                sink_printf(out_, "\n");
                parent_depth_ = 0;
            }
            members ms;
            list_members(node, ms);
            conditions(sas_words, ms, name, f, differs);
            in_cond_ = 0;
            indent(cur_depth_);
            sink_printf(out_, "THEN \n");
            if (has_installed_split(node)) {
                indent(cur_depth_);
                sink_printf(out_, "DO;\n");
                mark(cur_depth_) = 1;
            }
            indent(cur_depth_);
            sink_printf(out_, "do;\n");
            if (type_ == T_DISC) {
                for (int32_t c = 1; c < qz_node_nclass(node) && static_cast<size_t>(c) < class_names_.size(); ++c) {
                    indent(cur_depth_);
                    sink_printf(out_, "%s = %f;\n", class_names_[static_cast<size_t>(c)].c_str(), share(node, c));
                }
            } else {
                double mean = 0, sd = 0;
                mean_sd(node, &mean, &sd);
                indent(cur_depth_);
                sink_printf(out_, "mean = %f;\n", mean);
                indent(cur_depth_);
                sink_printf(out_, "stan_dev = %f;\n", sd);
            }
            indent(cur_depth_);
            sink_printf(out_, "end;\n");
            if (!has_installed_split(node))
                return 0;
        }
        parent_depth_ = cur_depth_;
        for (qzt *c : children_of(node)) {
            int err = sas(c);
            if (err)
                return err;
        }
        return 0;
    }

    int vb(qzt *node)
    {
        if (!qz_node_has_stats(node))
            return 0;
        if (qz_node_parent(node)) {
            int32_t f = step_field(node);
            const std::string &name = vb_.at(f);
            cur_depth_ = qz_node_depth(node);
            bool differs = counter_ == 0 || name != last_name_;
            members ms;
            list_members(node, ms);
            conditions(vb_words, ms, name, f, differs);
            in_cond_ = 0;
            sink_printf(out_, " Then\n");
            if (type_ == T_DISC) {
                for (int32_t c = 1; c < qz_node_nclass(node) && static_cast<size_t>(c) < vb_classes_.size(); ++c) {
                    indent(cur_depth_ + 1);
                    sink_printf(out_, "%s = %f\n", vb_classes_[static_cast<size_t>(c)].c_str(), share(node, c));
                }
            } else {
                double mean = 0, sd = 0;
                mean_sd(node, &mean, &sd);
                indent(cur_depth_);
                indent(cur_depth_);
                sink_printf(out_, "mean = %f\n", mean);
                indent(cur_depth_);
                sink_printf(out_, "stan_dev = %f\n", sd);
            }
            ++node_number_;
            indent(cur_depth_ + 1);
            sink_printf(out_, "node_id = %d\n", node_number_);
        }
        if (has_installed_split(node)) {
            parent_depth_ = cur_depth_;
            for (qzt *c : children_of(node)) {
                int err = vb(c);
                if (err)
                    return err;
            }
            indent(cur_depth_);
            sink_printf(out_, "End If\n");
        }
        return 0;
    }
};

} // namespace

std::string sql_identifier(const char *name)
{
    std::string n = name ? name : "";
    if (plain_identifier(n) && !sql_reserved(n))
        return n;
    return quote_doubled(n, '"');
}

std::string rules_node_condition(const qzt *node, report_msg_fn msg) noexcept
try {
    if (node == nullptr || qz_node_parent(node) == nullptr)
        return "";
    const qzt *root = node;
    while (qz_node_parent(root))
        root = qz_node_parent(root);
    const int32_t f = step_field(node);
    const char *name = qz_field_name(root, f);
    std::string text = std::string(name ? name : "") + " = ";
    std::vector<std::string> labels;
    const int32_t *cursor = qz_node_group(node);
    const char *l;
    while (cursor && (l = qz_label_next_exact(root, f, &cursor, nullptr)) != nullptr)
        labels.push_back(l);
    for (size_t i = 0; i < labels.size(); ++i) {
        if (i == 0) {
            text += labels[i];
        } else if (i + 1 < labels.size()) {
            text += ", " + labels[i];
        } else {
            const char *format = msg ? msg(0x2b000010) : " or %s";
            const int n = std::snprintf(nullptr, 0, format, labels[i].c_str());
            std::string piece(n > 0 ? static_cast<size_t>(n) : 0, '\0');
            std::snprintf(piece.data(), piece.size() + 1, format, labels[i].c_str());
            text += piece;
        }
    }
    return text;
} catch (const std::bad_alloc &) {
    return "";
}

int rules_export(qzt *start, const rules_request &request, text_sink &out)
{
    if (!start)
        return 0;
    try {
        exporter e(start, request, out);
        return e.run();
    } catch (const std::bad_alloc &) {
        return 12;
    }
}
