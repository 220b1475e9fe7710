// Trees for the report writers' tests: the worked two-level tree (a string
// split into {north, east} and {south}, the first group split on AGE into
// [18, 40) and [40, 65]) and a tree grown over the committed records
// tests/data/ui/rules_records.csv with a split on every field, so that
// every kind of condition appears in some rule. Catalogue texts come from
// the program's English catalogue.
#pragma once

#include "../qz/qz_test_tree.h"
#include "report_sink.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rules_fix {

using namespace qzt_fix;

// The English catalogue's texts by id (set in the high 16 bits... as the
// program numbers them: set << 24 | number), escapes resolved.
inline const char *catalogue_text(uint32_t id)
{
    static std::map<uint32_t, std::string> texts = [] {
        std::map<uint32_t, std::string> m;
        std::ifstream in(std::string(SOURCE_DIR) + "/tools/cat/qz_en.msg");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream ls(line);
            unsigned set = 0, num = 0;
            if (!(ls >> set >> num))
                continue;
            size_t pos = static_cast<size_t>(ls.tellg());
            std::string raw = pos < line.size() ? line.substr(pos + 1) : "";
            std::string text;
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size()) {
                    char c = raw[++i];
                    text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
                } else {
                    text += raw[i];
                }
            }
            m[set << 24 | num] = text;
        }
        return m;
    }();
    auto it = texts.find(id);
    return it == texts.end() ? "" : it->second.c_str();
}

// Sets a value-cut map with the given cut points as the field's map.
inline void value_cuts(qzt *tree, int32_t f, const std::vector<double> &cuts)
{
    qz_map *m = qz_map_create_cuts(static_cast<int32_t>(cuts.size()));
    for (size_t k = 0; k < cuts.size(); ++k)
        m->cuts[k] = cuts[k];
    qz_attr *a = tree->info->attrs[f];
    qz_map_free(a->value_cut_map);
    a->value_cut_map = m;
    a->initial_map = 2;
    a->first_group = 1;
    a->ngroups = m->n_out;
}

// The groups vector of a categorical split: category index of each value
// (from the data set) -> child.
inline std::vector<int32_t> groups_of(const test_data &d, int32_t f, const std::vector<std::pair<qz_value, int32_t>> &to)
{
    std::vector<int32_t> g(static_cast<size_t>(d.d->fields[f]->ncat > 0 ? d.d->fields[f]->ncat : 1), -1);
    for (const auto &p : to) {
        int32_t c = p.first.type == V_NONE ? 0 : d.category(f, p.first);
        if (c >= 0 && static_cast<size_t>(c) < g.size())
            g[static_cast<size_t>(c)] = p.second;
    }
    return g;
}

// The worked tree: REGION (string), AGE (real), Y (no/yes) with shares
// 0.6/0.4 in {north, east}.
struct worked_tree : tree_fixture {
    int32_t region = -1, age = -1, y = -1;
    qzt *left = nullptr; // the {north, east} node

    // missing_y more records of south, 25 without a target value.
    explicit worked_tree(bool split = true, int missing_y = 0)
    {
        src.field("REGION", V_STRING);
        src.field("AGE", V_DOUBLE);
        src.field("Y", V_STRING);
        struct r {
            const char *region;
            double age;
            const char *y;
            int n;
        } rows[] = {{"north", 20, "no", 3}, {"north", 50, "yes", 2}, {"east", 30, "no", 3},
                    {"east", 60, "yes", 2}, {"south", 25, "no", 2},  {"south", 25, "yes", 3}};
        for (const r &x : rows)
            for (int k = 0; k < x.n; ++k)
                src.add({src.text(x.region), v_real(V_DOUBLE, x.age), src.text(x.y)});
        for (int k = 0; k < missing_y; ++k)
            src.add({src.text("south"), v_real(V_DOUBLE, 25), qz_value{}});
        if (!import())
            return;
        region = data->field("REGION");
        age = data->field("AGE");
        y = data->field("Y");
        tree = make_tree(data->d, host.ctx, y);
        if (!tree || !split)
            return;
        value_cuts(tree, age, {18, 40, 65});
        // categories: 1 east, 2 north, 3 south
        tree = grow(tree, region, {-1, 0, 0, 1});
        if (!tree)
            return;
        // The group lists north before east.
        qz_map *m = tree->splits[tree->cur_split]->map;
        std::swap(m->groups[0].members[0], m->groups[0].members[1]);
        qzt *c = child(tree, 0);
        left = grow(c, age, {-1, 0, 1});
    }
};

// One record of the committed file; values as read.
struct record {
    std::vector<std::string> cells;
};

inline std::vector<std::string> csv_split(const std::string &line)
{
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                cur += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

inline std::vector<std::vector<std::string>> read_records(std::vector<std::string> *header)
{
    std::ifstream in(std::string(TEST_DATA_DIR) + "/ui/rules_records.csv");
    std::string line;
    std::vector<std::vector<std::string>> rows;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            if (header)
                *header = csv_split(line);
            first = false;
            continue;
        }
        rows.push_back(csv_split(line));
    }
    return rows;
}

// Column kinds of the committed records: region, order, annual income,
// ratio, city, since, buy.
enum { C_REGION, C_ORDER, C_INCOME, C_RATIO, C_CITY, C_SINCE, C_BUY };

inline qz_value date_value(const std::string &iso)
{
    int y = 0, m = 0, d = 0;
    std::sscanf(iso.c_str(), "%d-%d-%d", &y, &m, &d);
    return v_real(V_DATE, static_cast<double>(qz_ymd_to_day(y, m, d)));
}

// The tree grown over the records with a split on every field. short_names
// gives every field a name of at most 8 characters.
struct records_tree : tree_fixture {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> names;
    std::vector<int32_t> f; // data-set field of each column

    explicit records_tree(bool short_names = false)
    {
        rows = read_records(&names);
        if (short_names)
            names = {"region", "order", "income", "ratio", "city", "since", "buy"};
        const int32_t kinds[] = {V_STRING, V_INT32, V_DOUBLE, V_DOUBLE, V_STRING, V_DATE, V_STRING};
        for (size_t c = 0; c < names.size(); ++c)
            src.field(names[c], kinds[c]);
        for (const auto &r : rows) {
            std::vector<qz_value> v;
            v.push_back(src.text(r[C_REGION]));
            v.push_back(v_int(V_INT32, std::stoi(r[C_ORDER])));
            v.push_back(v_real(V_DOUBLE, std::stod(r[C_INCOME])));
            v.push_back(v_real(V_DOUBLE, std::stod(r[C_RATIO])));
            v.push_back(r[C_CITY].empty() ? qz_value{} : src.text(r[C_CITY]));
            v.push_back(date_value(r[C_SINCE]));
            v.push_back(src.text(r[C_BUY]));
            src.add(v);
        }
        if (!import())
            return;
        for (const auto &n : names)
            f.push_back(data->field(n.c_str()));
        tree = make_tree(data->d, host.ctx, f[C_BUY]);
        if (!tree)
            return;
        value_cuts(tree, f[C_INCOME], {1000000.0, 1234567.5, 2000000.5});
        value_cuts(tree, f[C_RATIO], {0.05, 0.1234567, 0.5});
        tree = grow(tree, f[C_REGION],
                    groups_of(*data, f[C_REGION],
                              {{src.text("north"), 0}, {src.text("O'Brien"), 0}, {src.text("say \"hi\""), 0},
                               {src.text("x'); DROP TABLE t;--"), 1}, {src.text("south"), 1}}));
        if (!tree)
            return;
        qzt *a = grow(child(tree, 0), f[C_INCOME], {-1, 0, 1});
        if (a)
            grow(child(a, 1), f[C_RATIO], {-1, 0, 1});
        qzt *b = grow(child(tree, 1), f[C_CITY],
                      groups_of(*data, f[C_CITY], {{qz_value{}, 1}, {src.text("Ames"), 0}, {src.text("Bree"), 1}}));
        if (b) {
            grow(child(b, 0), f[C_SINCE],
                 groups_of(*data, f[C_SINCE],
                           {{date_value("1998-09-25"), 0}, {date_value("2001-01-31"), 1}, {date_value("2010-06-15"), 1}}));
            grow(child(b, 1), f[C_ORDER],
                 groups_of(*data, f[C_ORDER],
                           {{v_int(V_INT32, 1), 0}, {v_int(V_INT32, 2), 0}, {v_int(V_INT32, 3), 1},
                            {v_int(V_INT32, 4), 1}, {v_int(V_INT32, 5), 1}}));
        }
    }

    // The leaves in pre-order.
    std::vector<qzt *> leaves() const
    {
        std::vector<qzt *> out;
        qz_tree_walk(tree, [&](qzt *n) {
            if (n->cur_split < 0 || n->cur_split >= n->nsplits)
                out.push_back(n);
        });
        return out;
    }
};

// Splits an SQL export into its statements (one per rule).
inline std::vector<std::string> sql_statements(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while ((pos = text.find("/* SQLxxx", pos)) != std::string::npos) {
        size_t next = text.find("/* SQLxxx", pos + 1);
        out.push_back(text.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
        pos = next == std::string::npos ? text.size() : next;
    }
    return out;
}

inline long node_count(const qzt *n)
{
    return n->stats ? n->stats->cls[n->stats->nclass].count : -1;
}

} // namespace rules_fix
