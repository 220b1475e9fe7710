// The fast node count against the plain one-record-at-a-time count: the
// same random 50k-record trees (nominal, ordinal and floating predictors, a
// 300-category field, categorical and continuous targets, whole and real
// weights, both training-sample modes) are grown with one and with several
// partitions, and every node's tables, record count and first groups are
// compared bit for bit with the plain count.
#include "qz_count.h"
#include "qz_crunch.h"

#include "qz_classify.h"

#include "qz_ctx.h"
#include "qz_data.h"
#include "qz_inst.h"
#include "qz_random.h"
#include "qz_search.h"
#include "qz_split.h"
#include "qz_test_drivers.h"
#include "qz_workers.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qzt_fix;

enum { C = 0, Y = 1, W = 2, R = 3, N1 = 4, N2 = 5, O1 = 6, O2 = 7, F1 = 8, NREC = 50000 };

uint32_t draw(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

// Imports src into a new temporary file, which the data set keeps open for
// update; *path names it (the caller removes it). NULL on failure.
qzd *import_temp(test_host &host, mem_source &src, std::string *path)
{
    char name[] = "/tmp/qz_count_XXXXXX";
    int fd = mkstemp(name);
    *path = name;
    FILE *fp = fdopen(fd, "wb+");
    import_ops ops = src.ops();
    qzd *d = qz_data_import(host.handle, &ops, &src, fp, nullptr);
    EXPECT_NE(d, nullptr);
    if (!d) {
        fclose(fp);
        unlink(name);
    }
    return d;
}

// The data set, imported once from rows made with a fixed seed.
qzd *random_data(test_host &host)
{
    mem_source src;
    src.field("C", V_INT32);
    src.field("Y", V_DOUBLE);
    src.field("W", V_INT32);
    src.field("R", V_DOUBLE);
    src.field("N1", V_INT32);
    src.field("N2", V_STRING);
    src.field("O1", V_INT32);
    src.field("O2", V_INT32);
    src.field("F1", V_INT32);
    const char *words[] = {"red", "green", "blue", "grey", "???"};
    const double reals[] = {0.5, 1.25, 2.0, 3.3};
    uint32_t st = 2024;
    for (long r = 0; r < NREC; ++r) {
        int n1 = 1 + static_cast<int>(draw(&st) % 6);
        int n2 = static_cast<int>(draw(&st) % 5);
        int o1 = 1 + static_cast<int>(draw(&st) % 8);
        int o2 = 1 + static_cast<int>(draw(&st) % 300);
        int f1 = static_cast<int>(draw(&st) % 6); // 0: missing
        uint32_t u = draw(&st) % 100;
        int score = (n1 == 2 ? 25 : 0) + (o1 > 5 ? 20 : 0) + (f1 == 0 ? 15 : 0) + (n2 == 1 ? 10 : 0);
        int cls = u < static_cast<uint32_t>(15 + score) ? 1 : u < 70 ? 2 : 3;
        double y = 3.0 * o1 + (n1 == 4 ? 5.0 : 0.0) + static_cast<double>(draw(&st) % 400) / 37.0;
        std::vector<qz_value> row;
        row.push_back(draw(&st) % 33 == 0 ? v_none() : v_int(V_INT32, cls));
        row.push_back(draw(&st) % 41 == 0 ? v_none() : v_real(V_DOUBLE, y));
        row.push_back(v_int(V_INT32, 1 + static_cast<int>(draw(&st) % 4)));
        row.push_back(v_real(V_DOUBLE, reals[draw(&st) % 4]));
        row.push_back(v_int(V_INT32, n1));
        row.push_back(src.text(words[n2]));
        row.push_back(v_int(V_INT32, o1));
        row.push_back(v_int(V_INT32, o2));
        row.push_back(f1 == 0 ? v_none() : v_int(V_INT32, f1));
        src.add(row);
    }
    std::string path;
    qzd *d = import_temp(host, src, &path);
    if (!d)
        return nullptr;
    FILE *fp = d->fp;
    long block = 0;
    rewind(fp);
    qz_data_read_header(fp, &block);
    fseek(fp, block, SEEK_SET);
    qz_data_write_block(fp, d);
    fclose(qz_data_free(d));
    int code = 0;
    qzd *data = qz_data_open(path.c_str(), &code);
    unlink(path.c_str());
    return data;
}

struct config {
    const char *name;
    int target;
    int weight; // -1 none
    int sample; // training-sample mode, 0 none
};

qzt *count_tree(qzd *d, test_host &host, const config &c, int partitions)
{
    host.ctx->partitions = partitions;
    qzt *t = qz_tree_create(d);
    qz_tree_set_ctx(t, host.ctx);
    qzi *info = t->info;
    const int types[] = {2, 2, 2, 2, 0, 0, 2, 2, 1};
    for (int f = 0; f < info->nattrs; ++f) {
        info->attrs[f]->attr_flags &= ~0x11;
        info->attrs[f]->initial_map = 0;
        info->attrs[f]->current_map = 0;
        info->attrs[f]->pred_type = types[f];
    }
    for (int f : {C, Y, W, R})
        info->attrs[f]->attr_flags |= 1;
    info->attrs[F1]->attr_flags |= 2; // its missing values form group 0
    info->attrs[c.target]->attr_flags &= ~1;
    if (c.target == Y)
        info->attrs[Y]->current_map = 1;
    if (c.sample) {
        info->sample_bytes = static_cast<uint32_t>(qz_sample_bytes(d->nrec));
        info->sample = static_cast<unsigned char *>(std::calloc(info->sample_bytes, 1));
        uint32_t st = 99;
        for (long r = 0; r < d->nrec; ++r)
            if (draw(&st) % 10 < 3)
                qz_sample_set_bit(info->sample, static_cast<uint32_t>(r));
        info->partitioned = c.sample;
    }
    if (c.weight >= 0)
        qz_tree_set_weight(t, c.weight, 0, 1.0);
    qz_tree_set_target(t, c.target);
    return t;
}

// Frees a tree of count_tree (the data set stays).
void free_count_tree(qzt *root)
{
    root->data = nullptr;
    qz_tree_set_data(root, nullptr);
    qz_tree_free(root);
}

// Grows up to two leaves a level with all their candidates, two levels
// deep; returns the nodes along the current splits, root first.
std::vector<qzt *> count_grow(qzt *&root)
{
    std::vector<qzt *> level{root}, all;
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<qzt *> next;
        int grown = 0;
        for (qzt *n : level) {
            if (depth == 2 || grown == 2) { // a few nodes a level keep the test short
                all.push_back(n);
                continue;
            }
            int32_t count = 0;
            qz_split **list = qz_tree_eval(n, &count);
            if (count <= 0) {
                qz_split_list_free(list, count);
                all.push_back(n);
                continue;
            }
            qzt *g = qz_tree_grow(n, list, count);
            qz_split_list_free(list, count);
            EXPECT_NE(g, nullptr);
            if (!g)
                continue;
            ++grown;
            if (n == root)
                root = g;
            all.push_back(g);
            qz_split *cur = g->splits[g->cur_split];
            for (int k = 0; k < cur->map->n_out; ++k)
                next.push_back(cur->children[k]);
        }
        level.swap(next);
    }
    return all;
}

// A node's count as the comparison sees it.
struct counted {
    long cases = 0;
    std::vector<int32_t> first;
    std::vector<std::vector<unsigned char>> tables; // raw cells or accumulators per field
};

counted take(qzt *node, const qz_crosstabs *x)
{
    counted c;
    c.cases = node->cases;
    qzi *info = qz_node_info(node);
    for (int f = 0; f < info->nattrs; ++f)
        c.first.push_back(info->attrs[f]->first_group);
    for (int32_t f = 0; x && f < x->nf; ++f) {
        const qz_xtab *t = x->tabs[f];
        std::vector<unsigned char> bytes;
        if (t && t->cells) {
            for (int32_t i = 0; i < t->nrows * t->ncells; ++i) {
                const qz_class &cell = t->cells[i];
                const unsigned char *p = reinterpret_cast<const unsigned char *>(&cell.weight);
                bytes.insert(bytes.end(), p, p + sizeof cell.weight);
                p = reinterpret_cast<const unsigned char *>(&cell.count);
                bytes.insert(bytes.end(), p, p + sizeof cell.count);
            }
        } else if (t && t->accs) {
            for (int32_t i = 0; i < t->nrows; ++i) {
                const qz_acc &a = t->accs[i];
                for (double v : {a.w, a.mean, a.ss}) {
                    const unsigned char *p = reinterpret_cast<const unsigned char *>(&v);
                    bytes.insert(bytes.end(), p, p + sizeof v);
                }
                bytes.push_back(static_cast<unsigned char>(a.n));
                bytes.push_back(static_cast<unsigned char>(a.n >> 8));
                bytes.push_back(static_cast<unsigned char>(a.n >> 16));
            }
        }
        c.tables.push_back(bytes);
    }
    return c;
}

void preset_first(qzt *node)
{
    qzi *info = qz_node_info(node);
    for (int f = 0; f < info->nattrs; ++f)
        info->attrs[f]->first_group = 5;
}

counted plain(qzt *node, test_host &host)
{
    int parts = host.ctx->partitions;
    host.ctx->partitions = 0;
    preset_first(node);
    EXPECT_EQ(qz_node_crunch_plain(node), 0);
    counted c = take(node, node->crosstabs);
    host.ctx->partitions = parts;
    return c;
}

counted fast(qzt *node)
{
    preset_first(node);
    EXPECT_EQ(qz_node_crunch(node), 0);
    return take(node, node->crosstabs);
}

void expect_same(const counted &a, const counted &b, const std::string &where)
{
    EXPECT_EQ(a.cases, b.cases) << where;
    EXPECT_EQ(a.first, b.first) << where;
    ASSERT_EQ(a.tables.size(), b.tables.size()) << where;
    for (size_t f = 0; f < a.tables.size(); ++f)
        EXPECT_TRUE(a.tables[f] == b.tables[f]) << where << " field " << f;
}

std::string shape(const std::vector<qzt *> &nodes)
{
    std::string s;
    for (const qzt *n : nodes)
        s += std::to_string(n->cases) + (n->nsplits > 0 ? "/" + std::to_string(n->splits[n->cur_split]->predictor) : "") + " ";
    return s;
}

// Each node's tables as growth left them (counted while the node was
// searched) and counted again the fast way match the plain count.
void count_check_grown(const std::vector<qzt *> &nodes, test_host &host, const std::string &what)
{
    for (size_t k = 0; k < nodes.size(); ++k) {
        qzt *n = nodes[k];
        std::string where = what + " node " + std::to_string(k);
        qz_crosstabs *grown = n->crosstabs;
        long grown_cases = n->cases;
        n->crosstabs = nullptr;
        counted p = plain(n, host);
        if (grown) {
            counted g = take(n, grown);
            g.cases = grown_cases;
            g.first = p.first;
            expect_same(g, p, where + " (grown)");
            qz_crosstabs_free(grown);
        }
        expect_same(fast(n), p, where);
    }
}

class FastCount : public ::testing::TestWithParam<config> {
protected:
    static test_host *host;
    static qzd *data;
    static void SetUpTestSuite()
    {
        host = new test_host;
        data = random_data(*host);
    }
    static void TearDownTestSuite()
    {
        qz_data_free(data);
        delete host;
        data = nullptr;
        host = nullptr;
    }
};
test_host *FastCount::host = nullptr;
qzd *FastCount::data = nullptr;

TEST_P(FastCount, GrownTreesMatchThePlainCount)
{
    ASSERT_NE(data, nullptr);
    const config &c = GetParam();
    std::string first_shape;
    for (int parts : {1, 0, 4}) {
        qzt *root = count_tree(data, *host, c, parts);
        std::vector<qzt *> nodes = count_grow(root);
        ASSERT_GT(nodes.size(), 3u) << c.name; // the planted structure splits
        std::string s = shape(nodes);
        if (parts == 1)
            first_shape = s;
        else
            EXPECT_EQ(s, first_shape) << c.name;
        count_check_grown(nodes, *host, std::string(c.name) + " partitions " + std::to_string(parts));
        free_count_tree(root);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, FastCount,
                         ::testing::Values(config{"classes", C, -1, 0}, config{"classes_whole_weights_sample1", C, W, 1},
                                           config{"classes_real_weights_sample2", C, R, 2},
                                           config{"continuous_whole_weights_sample1", Y, W, 1},
                                           config{"continuous", Y, -1, 0}),
                         [](const ::testing::TestParamInfo<config> &i) { return std::string(i.param.name); });

// A cancel in the middle of a count (the host's yield pushes it) leaves no
// tables, with one partition and with several (workers over whole ranges
// or over groups of fields); the next count is whole again.
class FastCountCancel : public FastCount {};

TEST_P(FastCountCancel, CancelMidCountLeavesNoTables)
{
    ASSERT_NE(data, nullptr);
    for (int parts : {1, 0, 4}) {
        qzt *root = count_tree(data, *host, GetParam(), parts);
        counted whole = plain(root, *host);
        long yields = 0;
        host->on_yield = [&](test_host &h) {
            if (++yields == 2)
                qz_ctx_push_error(h.ctx, EINTR);
        };
        EXPECT_EQ(qz_node_crunch(root), -1) << parts;
        EXPECT_EQ(root->crosstabs, nullptr);
        EXPECT_EQ(root->cases, 0);
        EXPECT_GE(yields, 2);
        host->on_yield = nullptr;
        qz_ctx_clear_errors(host->ctx);
        expect_same(fast(root), whole, "after the cancel");
        free_count_tree(root);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, FastCountCancel,
                         ::testing::Values(config{"classes", C, -1, 0}, config{"classes_real_weights_sample2", C, R, 2}),
                         [](const ::testing::TestParamInfo<config> &i) { return std::string(i.param.name); });

// A node's children take their records (and a copy of their rows) from
// the parent's, in the place the parent's take in one of two stages; a
// deeper level writes over the lists of the level two above it. Counted
// again in any order (deepest first, one branch down to its leaves, the
// root's last), every node of a tree four levels deep still matches the
// plain count.
class FastCountOrder : public FastCount {};

template <class T>
std::string bits(T v)
{
    unsigned char b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    std::string s;
    for (unsigned char c : b)
        s += "0123456789abcdef"[c >> 4], s += "0123456789abcdef"[c & 15];
    return s;
}

std::string describe(qz_split **list, int32_t count)
{
    std::string s = std::to_string(count) + ":";
    for (int32_t i = 0; i < count; ++i) {
        const qz_split *sp = list[i];
        s += " [" + std::to_string(sp->predictor) + " k" + std::to_string(sp->stat_kind) + " g";
        for (int32_t c = 0; c < sp->map->n_in; ++c)
            s += std::to_string(qz_split_child(sp, c)) + ",";
        for (double v : {sp->stat1, sp->p1, sp->stat2, sp->p2, sp->stat, sp->multiplier, sp->pvalue})
            s += " " + bits(v);
        for (int32_t v : {sp->df, sp->df_b, sp->df1a, sp->df1b, sp->df2a, sp->df2b})
            s += " " + std::to_string(v);
        s += "]";
    }
    return s;
}

// Searches node n and grows it with all its candidates (root follows when
// n is the root); the children of the new node's current split are added
// to next. The grown node, or NULL. seen (when given): n's record count
// and candidate list.
qzt *search_and_grow(qzt *&root, qzt *n, std::vector<qzt *> &next, std::string *seen)
{
    int32_t count = 0;
    qz_split **list = qz_tree_eval(n, &count);
    if (seen)
        *seen = std::to_string(n->cases) + " " + describe(list, count);
    qzt *g = count > 0 ? qz_tree_grow(n, list, count) : nullptr;
    qz_split_list_free(list, count);
    if (!g)
        return nullptr;
    if (n == root)
        root = g;
    qz_split *cur = g->splits[g->cur_split];
    for (int k = 0; k < cur->map->n_out; ++k)
        next.push_back(cur->children[k]);
    return g;
}

void grow_deep(qzt *&root, std::vector<std::vector<qzt *>> &levels)
{
    levels.assign(1, {root});
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<qzt *> next;
        for (qzt *&n : levels.back()) {
            if (next.size() >= 6)
                break;
            qzt *g = search_and_grow(root, n, next, nullptr);
            if (g)
                n = g;
        }
        if (next.empty())
            break;
        levels.push_back(next);
    }
}

TEST_P(FastCountOrder, NodesCountedInAnyOrderMatchThePlainCount)
{
    ASSERT_NE(data, nullptr);
    qz_columns_drop(data);
    std::vector<counted> plains; // the same tree grows with any partition count
    for (int parts : {1, 0, 4}) {
        qzt *root = count_tree(data, *host, GetParam(), parts);
        std::vector<std::vector<qzt *>> levels;
        grow_deep(root, levels);
        ASSERT_GE(levels.size(), 4u) << GetParam().name;
        std::vector<qzt *> nodes;
        for (const std::vector<qzt *> &level : levels)
            nodes.insert(nodes.end(), level.begin(), level.end());
        if (plains.empty())
            for (qzt *n : nodes)
                plains.push_back(plain(n, *host));
        ASSERT_EQ(nodes.size(), plains.size());
        std::vector<size_t> deepest_first, branch_first;
        for (size_t k = nodes.size(); k-- > 0;)
            deepest_first.push_back(k);
        for (size_t k = 1; k < nodes.size(); ++k) // the last leaf's branch, then the rest, the root last
            branch_first.push_back(k % 2 ? nodes.size() - (k + 1) / 2 : k / 2);
        branch_first.push_back(0);
        for (const std::vector<size_t> &order : {deepest_first, branch_first})
            for (size_t k : order)
                expect_same(fast(nodes[k]), plains[k],
                            std::string(GetParam().name) + " partitions " + std::to_string(parts) + " node " +
                                std::to_string(k));
        free_count_tree(root);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, FastCountOrder,
                         ::testing::Values(config{"classes", C, -1, 0}, config{"continuous_whole_weights_sample1", Y, W, 1}),
                         [](const ::testing::TestParamInfo<config> &i) { return std::string(i.param.name); });

// Node by node growth with several partitions counts a node's siblings
// with it and keeps their tables until their own count: every node's
// tables, record count and every field's first group, as each search found
// them, are those of one partition, node after node; a sibling counted
// ahead keeps no record count before its own count; and tables counted
// ahead of a change of what they are made of (the weights, the training
// sample) are counted anew.
class FastCountAhead : public FastCount {};

// What a node-by-node growth saw of each node when its search began.
std::vector<counted> ahead_grown(qzd *data, test_host &host, const config &c, int parts)
{
    std::vector<counted> seen;
    qzt *root = count_tree(data, host, c, parts);
    std::vector<qzt *> level{root};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
        std::vector<qzt *> next;
        for (size_t i = 0; i < level.size() && i < 6; ++i) {
            qzt *n = level[i];
            EXPECT_EQ(qz_node_crunch(n), 0);
            seen.push_back(take(n, n->crosstabs));
            for (size_t j = i + 1; j < level.size() && n->parent; ++j) {
                if (level[j]->parent == n->parent && !level[j]->crosstabs) {
                    EXPECT_EQ(level[j]->cases, 0) << c.name << " a sibling counted ahead";
                }
            }
            search_and_grow(root, n, next, nullptr);
        }
        level.swap(next);
    }
    free_count_tree(root);
    return seen;
}

TEST_P(FastCountAhead, SiblingsCountedAheadMatchEachCountedWhenAsked)
{
    ASSERT_NE(data, nullptr);
    const config &c = GetParam();
    qz_columns_drop(data);
    std::vector<counted> one = ahead_grown(data, *host, c, 1);
    ASSERT_GT(one.size(), 4u) << c.name;
    for (int parts : {4, 0}) {
        qz_columns_drop(data);
        std::vector<counted> many = ahead_grown(data, *host, c, parts);
        ASSERT_EQ(many.size(), one.size()) << c.name << " partitions " << parts;
        for (size_t k = 0; k < one.size(); ++k)
            expect_same(many[k], one[k], std::string(c.name) + " partitions " + std::to_string(parts) + " node " +
                                             std::to_string(k));
    }
}

TEST_P(FastCountAhead, TablesCountedAheadOfAChangeAreCountedAnew)
{
    ASSERT_NE(data, nullptr);
    const config &c = GetParam();
    struct change {
        const char *what;
        std::function<void(qzt *)> make;
    };
    const change changes[] = {
        {"weight factor", [](qzt *t) {
             t->info->weight_kind = 1;
             t->info->weight_factor = 3.0;
         }},
        {"sample", [](qzt *t) {
             qzi *info = t->info;
             if (!info->sample) {
                 info->sample_bytes = static_cast<uint32_t>(qz_sample_bytes(t->data->nrec));
                 info->sample = static_cast<unsigned char *>(std::calloc(info->sample_bytes, 1));
             }
             for (uint32_t r = 0; r < static_cast<uint32_t>(t->data->nrec); r += 7)
                 qz_sample_set_bit(info->sample, r);
             info->partitioned = 2;
         }},
    };
    for (const change &ch : changes) {
        std::string where = std::string(c.name) + " " + ch.what;
        qz_columns_drop(data);
        qzt *root = count_tree(data, *host, c, 4);
        std::vector<qzt *> kids;
        ASSERT_NE(search_and_grow(root, root, kids, nullptr), nullptr) << where;
        ASSERT_GE(kids.size(), 2u) << where;
        EXPECT_EQ(qz_node_crunch(kids[0]), 0) << where; // the others counted ahead
        ch.make(root);
        counted expect = plain(kids[1], *host);
        qz_node_crosstabs_free(kids[1]);
        expect_same(fast(kids[1]), expect, where);
        free_count_tree(root);
    }
}

INSTANTIATE_TEST_SUITE_P(Trees, FastCountAhead,
                         ::testing::Values(config{"classes", C, -1, 0}, config{"classes_whole_weights_sample1", C, W, 1}),
                         [](const ::testing::TestParamInfo<config> &i) { return std::string(i.param.name); });

// The nodes of a level crunched together (one job shared by the
// partitions) get the tables, record counts and first groups of each node
// crunched alone: with the counting cache kept from growth and with it
// dropped (the lists then derived for the whole level first), for exact
// sums and for the real weights and continuous target that fall back to
// counting each node alone; a cancel stops the level's count.
class FastCountLevel : public FastCount {};

TEST_P(FastCountLevel, ALevelCrunchedTogetherMatchesEachNodeAlone)
{
    ASSERT_NE(data, nullptr);
    qzt *root = count_tree(data, *host, GetParam(), 1);
    std::vector<std::vector<qzt *>> levels;
    grow_deep(root, levels);
    ASSERT_GE(levels.size(), 4u) << GetParam().name;
    for (int parts : {1, 0, 4}) {
        host->ctx->partitions = parts;
        for (size_t depth = 0; depth < levels.size(); ++depth) {
            std::vector<qzt *> &level = levels[depth];
            for (bool dropped : {false, true}) {
                std::string where = std::string(GetParam().name) + " partitions " + std::to_string(parts) +
                                    " depth " + std::to_string(depth) + (dropped ? " cache dropped" : "");
                if (dropped)
                    qz_columns_drop(data);
                preset_first(level[0]);
                std::vector<counted> alone;
                for (qzt *n : level) {
                    EXPECT_EQ(qz_node_crunch(n), 0) << where;
                    alone.push_back(take(n, n->crosstabs));
                }
                std::vector<int32_t> first_alone = alone.back().first;
                if (dropped)
                    qz_columns_drop(data);
                preset_first(level[0]);
                ASSERT_EQ(qz_nodes_crunch(level.data(), level.size()), 0) << where;
                for (size_t k = 0; k < level.size(); ++k) {
                    counted together = take(level[k], level[k]->crosstabs);
                    together.first = first_alone; // compared once below
                    expect_same(together, alone[k], where + " node " + std::to_string(k));
                }
                EXPECT_EQ(take(level[0], nullptr).first, first_alone) << where;
            }
        }
        // A cancel (the host's yield pushes it) leaves the nodes not yet
        // counted without tables; the next crunch is whole again.
        std::vector<qzt *> &level = levels.back();
        std::vector<counted> alone;
        for (qzt *n : level) {
            EXPECT_EQ(qz_node_crunch(n), 0);
            alone.push_back(take(n, n->crosstabs));
        }
        long yields = 0;
        host->on_yield = [&](test_host &h) {
            if (++yields == 2)
                qz_ctx_push_error(h.ctx, EINTR);
        };
        EXPECT_EQ(qz_nodes_crunch(level.data(), level.size()), -1) << parts;
        EXPECT_GE(yields, 2);
        EXPECT_EQ(level.back()->crosstabs, nullptr) << parts;
        EXPECT_EQ(level.back()->cases, 0) << parts;
        host->on_yield = nullptr;
        qz_ctx_clear_errors(host->ctx);
        ASSERT_EQ(qz_nodes_crunch(level.data(), level.size()), 0) << parts;
        for (size_t k = 0; k < level.size(); ++k) {
            counted again = take(level[k], level[k]->crosstabs);
            again.first = alone[k].first;
            expect_same(again, alone[k], "after the cancel, node " + std::to_string(k));
        }
    }
    free_count_tree(root);
}

// Every node of the tree (the children of alternative splits included)
// with its depth.
void every_node(qzt *n, int depth, std::vector<std::pair<qzt *, int>> &out)
{
    out.emplace_back(n, depth);
    for (int32_t i = 0; i < n->nsplits; ++i)
        if (const qz_split *sp = n->splits[i])
            for (int32_t k = 0; k < sp->map->n_out; ++k)
                if (sp->children[k])
                    every_node(sp->children[k], depth + 1, out);
}

// Nodes of several depths and of alternative splits crunched together,
// the cache kept from one crunch to the next: first depth by depth, then
// in shuffled batches. Some lists are then derived together, others alone,
// and the derivations of one crunch want the same stretches of the cache
// or the stretches of one another's parents; every node gets the plain
// count's tables and record count.
TEST_P(FastCountLevel, MixedNodesCrunchedTogetherMatchThePlainCount)
{
    ASSERT_NE(data, nullptr);
    qzt *root = count_tree(data, *host, GetParam(), 1);
    std::vector<std::vector<qzt *>> levels;
    grow_deep(root, levels);
    std::vector<std::pair<qzt *, int>> nodes;
    every_node(root, 0, nodes);
    ASSERT_GT(nodes.size(), 20u);
    std::vector<counted> plains;
    for (const auto &n : nodes)
        plains.push_back(plain(n.first, *host));
    auto crunch = [&](const std::vector<size_t> &batch, const std::string &where) {
        std::vector<qzt *> these;
        for (size_t k : batch)
            these.push_back(nodes[k].first);
        ASSERT_EQ(qz_nodes_crunch(these.data(), these.size()), 0) << where;
        for (size_t k : batch) {
            counted got = take(nodes[k].first, nodes[k].first->crosstabs);
            got.first = plains[k].first; // set by whichever node is counted last
            expect_same(got, plains[k], where + " node " + std::to_string(k));
        }
    };
    for (int parts : {1, 0, 4}) {
        host->ctx->partitions = parts;
        qz_columns_drop(data);
        std::string where = std::string(GetParam().name) + " partitions " + std::to_string(parts);
        for (int depth = 0;; ++depth) {
            std::vector<size_t> batch;
            for (size_t k = 0; k < nodes.size(); ++k)
                if (nodes[k].second == depth)
                    batch.push_back(k);
            if (batch.empty())
                break;
            crunch(batch, where + " depth " + std::to_string(depth));
        }
        uint32_t st = 7;
        for (int round = 0; round < 3; ++round) {
            std::vector<size_t> order(nodes.size());
            for (size_t k = 0; k < order.size(); ++k)
                order[k] = k;
            for (size_t k = order.size(); k > 1; --k)
                std::swap(order[k - 1], order[draw(&st) % k]);
            for (size_t at = 0; at < order.size(); at += 7) {
                std::vector<size_t> batch(order.begin() + static_cast<long>(at),
                                          order.begin() + static_cast<long>(std::min(order.size(), at + 7)));
                crunch(batch, where + " round " + std::to_string(round));
            }
        }
    }
    free_count_tree(root);
}

INSTANTIATE_TEST_SUITE_P(Trees, FastCountLevel,
                         ::testing::Values(config{"classes_whole_weights_sample1", C, W, 1},
                                           config{"classes_real_weights_sample2", C, R, 2},
                                           config{"continuous_whole_weights_sample1", Y, W, 1}),
                         [](const ::testing::TestParamInfo<config> &i) { return std::string(i.param.name); });

// With several partitions the split search (each predictor on a counting
// worker or the calling thread) and the application of splits to the
// records (in pieces on the workers) are shared out: every node's
// candidate list (predictors, groupings, statistics and p-values bit for
// bit), the host's status and message lines (a field with too many
// categories included) and each level's record counts are those of one
// partition.
class SharedSearch : public FastCount {};

// Grows four levels (up to eight nodes a level searched), every node
// with all its candidates; the candidate lists and record counts seen.
std::vector<std::string> grow_described(qzt *&root)
{
    std::vector<std::string> seen;
    std::vector<qzt *> level{root};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<qzt *> next;
        for (size_t k = 0; k < level.size() && k < 8; ++k) {
            std::string list;
            search_and_grow(root, level[k], next, &list);
            seen.push_back(list);
        }
        level.swap(next);
    }
    return seen;
}

// The same growth with each level's nodes searched together.
std::vector<std::string> grow_described_levels(qzt *&root)
{
    std::vector<std::string> seen;
    std::vector<qzt *> level{root};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        level.resize(std::min<size_t>(level.size(), 8));
        std::vector<qz_split **> lists(level.size());
        std::vector<int32_t> counts(level.size());
        qz_nodes_eval(level.data(), level.size(), lists.data(), counts.data());
        std::vector<qzt *> next;
        for (size_t k = 0; k < level.size(); ++k) {
            qzt *n = level[k];
            seen.push_back(std::to_string(n->cases) + " " + describe(lists[k], counts[k]));
            qzt *g = counts[k] > 0 ? qz_tree_grow(n, lists[k], counts[k]) : nullptr;
            qz_split_list_free(lists[k], counts[k]);
            if (!g)
                continue;
            if (n == root)
                root = g;
            qz_split *cur = g->splits[g->cur_split];
            for (int c = 0; c < cur->map->n_out; ++c)
                next.push_back(cur->children[c]);
        }
        level.swap(next);
    }
    return seen;
}

const char *search_texts(int number)
{
    switch (number) {
    case 4: return "searching %s";
    case 13: return "left out";
    case 17: return "%d%%";
    case 18: return "%d categories in %s, at most %d";
    default: return "message";
    }
}

TEST_P(SharedSearch, CandidatesAndMessagesMatchOnePartition)
{
    ASSERT_NE(data, nullptr);
    qz_ctx_set_message_text(host->ctx, search_texts);
    std::vector<std::string> one, statuses, messages;
    // node by node with 1, 4 and 8 partitions and the default (0: one
    // thread per processor), then each level's nodes searched together
    for (auto [parts, together] : {std::pair{1, false}, {0, false}, {4, false}, {8, false}, {1, true}, {0, true},
                                   {4, true}, {8, true}}) {
        qz_columns_drop(data);
        qzt *root = count_tree(data, *host, GetParam(), parts);
        root->info->max_categories = 30; // the 300-category ordinal field is left out, with messages
        host->statuses.clear();
        host->messages.clear();
        std::vector<std::string> seen = together ? grow_described_levels(root) : grow_described(root);
        ASSERT_GE(seen.size(), 8u);
        EXPECT_NE(std::find(host->messages.begin(), host->messages.end(), "300 categories in O2, at most 30"),
                  host->messages.end());
        // the search's own lines (a parallel count reports its progress
        // by the tenths done when it looks)
        std::vector<std::string> searching;
        for (const std::string &st : host->statuses)
            if (st.rfind("searching ", 0) == 0)
                searching.push_back(st);
        if (parts == 1 && !together) {
            one = seen;
            statuses = searching;
            messages = host->messages;
        } else {
            EXPECT_EQ(seen, one) << parts << together;
            EXPECT_EQ(searching, statuses) << parts << together;
            EXPECT_EQ(host->messages, messages) << parts << together;
        }
        free_count_tree(root);
    }
    qz_ctx_set_message_text(host->ctx, nullptr);
}

// The default thread count (0: one per processor), the default lowered by
// the engine-wide limit and a fixed count of threads grow the tree that one
// thread grows: node by node and level by level, every node's record count,
// tables and candidate splits (statistics, p-values and degrees of freedom
// bit for bit) are the same.
TEST_P(SharedSearch, ThreadedGrowthGivesTheOneThreadTree)
{
    ASSERT_NE(data, nullptr);
    struct threads_row {
        int partitions;
        int limit; // qz_thread_limit
    };
    std::vector<std::string> one_lists;
    std::vector<counted> one_tables;
    for (bool together : {false, true}) {
        for (threads_row row : {threads_row{1, 0}, threads_row{0, 0}, threads_row{0, 3}, threads_row{6, 0}}) {
            std::string where = std::string(GetParam().name) + " partitions " + std::to_string(row.partitions) +
                                " limit " + std::to_string(row.limit) + (together ? " levels" : " nodes");
            qz_thread_limit = row.limit;
            qz_columns_drop(data);
            qzt *root = count_tree(data, *host, GetParam(), row.partitions);
            std::vector<std::string> lists = together ? grow_described_levels(root) : grow_described(root);
            std::vector<std::pair<qzt *, int>> nodes;
            every_node(root, 0, nodes);
            std::vector<counted> tables;
            for (const auto &n : nodes)
                if (n.first->crosstabs)
                    tables.push_back(take(n.first, n.first->crosstabs));
            ASSERT_GE(tables.size(), 8u) << where;
            if (one_lists.empty()) {
                one_lists = lists;
                one_tables = tables;
            } else {
                EXPECT_EQ(lists, one_lists) << where;
                ASSERT_EQ(tables.size(), one_tables.size()) << where;
                for (size_t k = 0; k < tables.size(); ++k)
                    expect_same(tables[k], one_tables[k], where + " node " + std::to_string(k));
            }
            free_count_tree(root);
        }
    }
    qz_thread_limit = 0;
}

INSTANTIATE_TEST_SUITE_P(Trees, SharedSearch,
                         ::testing::Values(config{"classes", C, -1, 0}, config{"classes_real_weights_sample2", C, R, 2},
                                           config{"continuous_whole_weights_sample1", Y, W, 1}),
                         [](const ::testing::TestParamInfo<config> &i) { return std::string(i.param.name); });

// A cancel during a shared split search (the host's yield on the calling
// thread pushes it) leaves no candidates; the next search is whole.
TEST_F(SharedSearch, CancelDuringTheSearchLeavesNoCandidates)
{
    ASSERT_NE(data, nullptr);
    qzt *root = count_tree(data, *host, config{"classes", C, -1, 0}, 4);
    int32_t whole = 0;
    qz_split **list = qz_tree_eval(root, &whole);
    qz_split_list_free(list, whole);
    ASSERT_GT(whole, 0);
    long yields = 0;
    host->on_yield = [&](test_host &h) {
        if (++yields == 1)
            qz_ctx_push_error(h.ctx, EINTR);
    };
    int32_t count = -1;
    list = qz_tree_eval(root, &count);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_GE(yields, 1);
    host->on_yield = nullptr;
    qz_ctx_clear_errors(host->ctx);
    count = 0;
    list = qz_tree_eval(root, &count);
    EXPECT_EQ(count, whole);
    qz_split_list_free(list, count);
    free_count_tree(root);
}

// A cancel while a level's nodes are searched together keeps the list of
// the node passed on before it and leaves the others without candidates;
// the next search of the level is whole and equals node by node.
TEST_F(SharedSearch, CancelDuringALevelSearchKeepsTheNodesDone)
{
    ASSERT_NE(data, nullptr);
    qzt *root = count_tree(data, *host, config{"classes", C, -1, 0}, 4);
    std::vector<std::vector<qzt *>> levels;
    grow_deep(root, levels);
    std::vector<qzt *> &level = levels[2];
    ASSERT_GE(level.size(), 3u);
    size_t n = level.size();
    qz_ctx_set_message_text(host->ctx, search_texts);
    auto searching = [&] {
        return std::count_if(host->statuses.begin(), host->statuses.end(),
                             [](const std::string &st) { return st.rfind("searching ", 0) == 0; });
    };
    std::vector<std::string> alone;
    long first_node = 0; // statuses of the first node's search
    for (qzt *node : level) {
        long before = searching();
        int32_t count = 0;
        qz_split **list = qz_tree_eval(node, &count);
        alone.push_back(describe(list, count));
        qz_split_list_free(list, count);
        if (node == level[0])
            first_node = searching() - before;
    }
    // cancelled when the second node's first search is passed on
    std::vector<qz_split **> lists(n);
    std::vector<int32_t> counts(n);
    long start = searching();
    host->on_status = [&](test_host &h) {
        if (searching() - start == first_node + 1)
            qz_ctx_push_error(h.ctx, EINTR);
    };
    qz_nodes_eval(level.data(), n, lists.data(), counts.data());
    host->on_status = nullptr;
    qz_ctx_clear_errors(host->ctx);
    ASSERT_GT(counts[0], 0);
    EXPECT_EQ(describe(lists[0], counts[0]), alone[0]);
    for (size_t k = 0; k < n; ++k) {
        if (k > 0) {
            EXPECT_TRUE(lists[k] == nullptr && counts[k] == 0) << k;
        }
        qz_split_list_free(lists[k], counts[k]);
    }
    qz_nodes_eval(level.data(), n, lists.data(), counts.data());
    for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(describe(lists[k], counts[k]), alone[k]) << k;
        qz_split_list_free(lists[k], counts[k]);
    }
    qz_ctx_set_message_text(host->ctx, nullptr);
    free_count_tree(root);
}

// A data set whose records change drops its counting cache: the next count
// sees the new records.
TEST(FastCountCache, RecordsWrittenAfterACountAreSeen)
{
    test_host host;
    mem_source src;
    src.field("T", V_INT32);
    src.field("A", V_INT32);
    for (int r = 0; r < 40; ++r)
        src.add({v_int(V_INT32, 1 + r % 2), v_int(V_INT32, 1 + r % 3)});
    std::string path;
    qzd *d = import_temp(host, src, &path);
    ASSERT_NE(d, nullptr);
    qzt *t = qz_tree_create(d);
    qz_tree_set_ctx(t, host.ctx);
    t->info->attrs[0]->current_map = 0;
    qz_tree_set_target(t, 0);
    ASSERT_EQ(qz_node_crunch(t), 0);
    EXPECT_EQ(t->crosstabs->tabs[1]->cells[1 * t->crosstabs->tabs[1]->ncells + 1].count, 7);
    // Record 0 becomes class 2 of A's category 1.
    qz_row *row = qz_row_create(2);
    row->slots[0].kind = row->slots[1].kind = V_INT32;
    row->slots[0].value = v_int(V_INDEX, 2);
    row->slots[1].value = v_int(V_INDEX, 1);
    ASSERT_EQ(qz_data_write(d, 0, row), 1);
    qz_row_free(row);
    ASSERT_EQ(qz_node_crunch(t), 0);
    const qz_xtab *a = t->crosstabs->tabs[1];
    EXPECT_EQ(a->cells[1 * a->ncells + 1].count, 6);
    EXPECT_EQ(a->cells[1 * a->ncells + 2].count, 8);
    t->data = nullptr;
    qz_tree_set_data(t, nullptr);
    qz_tree_free(t);
    fclose(qz_data_free(d));
    unlink(path.c_str());
}

// Empty tables of a node for qz_count_node: the plain count's, cleared.
qz_crosstabs *ccheck_tables_make(qzt *node)
{
    if (qz_node_crunch_plain(node) != 0)
        return nullptr;
    qz_crosstabs *tabs = node->crosstabs;
    node->crosstabs = nullptr;
    for (int32_t f = 0; f < tabs->nf; ++f)
        if (qz_xtab *x = tabs->tabs[f]; x && x->cells)
            std::memset(x->cells, 0, sizeof(qz_class) * static_cast<size_t>(x->nrows) * static_cast<size_t>(x->ncells));
    return tabs;
}

void ccheck_tables_free(qzt *, qz_crosstabs *tabs)
{
    qz_crosstabs_free(tabs);
}

// The mapped file's category numbers are checked before the fast count
// reads them: a sound file is counted the fast way; a record holding a
// category number beyond its field (a corrupt file), in a field of one byte
// or of two, at the start, on a boundary of the shared check's pieces or at
// the end, makes the fast way refuse, and the count goes the plain way and
// gives what the plain count gives; with one thread and several.
TEST(FastCountCache, ACategoryBeyondItsFieldCountsThePlainWay)
{
    const int nrec = 70000;
    struct beyond_row {
        int record; // -1: none
        int field;  // 1: A (one byte), 2: B (two bytes)
    } rows[] = {{-1, 1}, {0, 1}, {65536, 1}, {nrec - 1, 1}, {0, 2}, {65536, 2}, {nrec - 1, 2}};
    for (const beyond_row &row : rows) {
        for (int parts : {1, 4}) {
            std::string where = "record " + std::to_string(row.record) + " field " + std::to_string(row.field) +
                                " partitions " + std::to_string(parts);
            test_host host;
            host.ctx->partitions = parts;
            mem_source src;
            src.field("T", V_INT32);
            src.field("A", V_INT32);
            src.field("B", V_INT32);
            for (int r = 0; r < nrec; ++r)
                src.add({v_int(V_INT32, 1 + r % 2), v_int(V_INT32, 1 + r % 3), v_int(V_INT32, 1 + r % 300)});
            std::string path;
            qzd *d = import_temp(host, src, &path);
            ASSERT_NE(d, nullptr) << where;
            ASSERT_EQ(qz_data_reclen(d), 4) << where; // T, A: one byte; B: two
            if (row.record >= 0) {
                unsigned char bytes[4] = {1, 1, 0, 1};
                uint32_t beyond = static_cast<uint32_t>(d->fields[row.field]->ncat + 3);
                if (row.field == 1) {
                    bytes[1] = static_cast<unsigned char>(beyond);
                } else {
                    bytes[2] = static_cast<unsigned char>(beyond >> 8);
                    bytes[3] = static_cast<unsigned char>(beyond);
                }
                ASSERT_EQ(qz_data_write_records(d, row.record, bytes, 1), 1) << where;
                ASSERT_EQ(fflush(d->fp), 0);
            }
            qzt *t = qz_tree_create(d);
            qz_tree_set_ctx(t, host.ctx);
            t->info->attrs[0]->current_map = 0;
            qz_tree_set_target(t, 0);
            qz_crosstabs *fast_tabs = nullptr;
            qz_columns_drop(d);
            int way = qz_count_node(t, ccheck_tables_make, ccheck_tables_free, &fast_tabs);
            EXPECT_EQ(way, row.record < 0 ? 1 : 0) << where;
            counted fast = way == 1 ? take(t, fast_tabs) : counted{};
            qz_crosstabs_free(fast_tabs);
            int crunched = qz_node_crunch(t);
            counted fast_or_plain = crunched == 0 ? take(t, t->crosstabs) : counted{};
            int plain_rc = qz_node_crunch_plain(t);
            EXPECT_EQ(crunched, plain_rc) << where;
            if (plain_rc == 0) {
                counted plain_tabs = take(t, t->crosstabs);
                expect_same(fast_or_plain, plain_tabs, where);
                if (way == 1)
                    expect_same(fast, plain_tabs, where + " (fast)");
            }
            t->data = nullptr;
            qz_tree_set_data(t, nullptr);
            qz_tree_free(t);
            fclose(qz_data_free(d));
            unlink(path.c_str());
        }
    }
}

// A data file whose rows are too many to copy twice within the memory
// allowance (1M records of 4 bytes: two copies of 12 bytes a record,
// 24 MB, against half the 4 MB of rows and 20 MiB) grows from record lists read from the
// mapped file: the tree is the same with one thread and four, and every
// node's tables (as growth left them and counted again) are the plain
// count's.
TEST(FastCountCache, RecordsTooManyToCopyAreReadFromTheFile)
{
    const int nrec = 1000000;
    test_host host;
    mem_source src;
    src.field("T", V_INT32);
    src.field("A", V_INT32);
    src.field("B", V_INT32);
    for (int r = 0; r < nrec; ++r) {
        int a = 1 + r % 3, b = 1 + (r / 7) % 300;
        int t = a == 1 ? 1 + (r % 5 == 0) : 1 + (b % 4 == 0) + (r % 3 == 2 && b < 100);
        src.add({v_int(V_INT32, t), v_int(V_INT32, a), v_int(V_INT32, b)});
    }
    std::string path;
    qzd *d = import_temp(host, src, &path);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(qz_data_reclen(d), 4); // T, A: one byte; B: two
    std::string first_shape;
    for (int parts : {1, 4}) {
        host.ctx->partitions = parts;
        qz_columns_drop(d);
        qzt *root = qz_tree_create(d);
        qz_tree_set_ctx(root, host.ctx);
        root->info->attrs[0]->current_map = 0;
        qz_tree_set_target(root, 0);
        std::vector<qzt *> nodes = count_grow(root);
        ASSERT_GT(nodes.size(), 3u);
        std::string s = shape(nodes);
        if (parts == 1)
            first_shape = s;
        else
            EXPECT_EQ(s, first_shape);
        count_check_grown(nodes, host, "partitions " + std::to_string(parts));
        free_count_tree(root);
    }
    fclose(qz_data_free(d));
    unlink(path.c_str());
}

// The threads of a shared job: the context's partition count when set, one
// per processor by default (0), lowered by the engine-wide limit, which a
// positive thread count given at start sets.
TEST(ThreadCount, SharedJobsTakeThePartitionsOrOnePerProcessor)
{
    qz_thread_limit = 0;
    const int processors = qz_worker_count();
    ASSERT_GE(processors, 1);
    struct count_row {
        int partitions;
        int limit;
        int threads;
    } rows[] = {
        {1, 0, 1},
        {4, 0, 4},
        {-2, 0, 1}, // a bad count: one thread
        {0, 0, processors},
        {0, 2, std::min(2, processors)},
        {0, 1, 1},
        {0, processors + 5, processors}, // never above the processors
        {4, 2, 4},                       // a set count is not limited
    };
    qz_ctx *ctx = qz_ctx_create();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(qz_share_parts(nullptr), 1);
    for (const count_row &row : rows) {
        ctx->partitions = row.partitions;
        qz_thread_limit = row.limit;
        EXPECT_EQ(qz_share_parts(ctx), row.threads) << row.partitions << " " << row.limit;
    }
    qz_thread_limit = 0;
    EXPECT_EQ(qz_engine_locks(0, 0, nullptr), 0);
    EXPECT_EQ(qz_thread_limit, 0); // no count given: no limit
    EXPECT_EQ(qz_engine_locks(0, 3, nullptr), 0);
    EXPECT_EQ(qz_thread_limit, 3);
    ctx->partitions = 0;
    EXPECT_EQ(qz_share_parts(ctx), std::min(3, processors));
    qz_thread_limit = 0;
    qz_ctx_free(ctx);
}

} // namespace
