// examples: the example tables, their file check and the generator of our
// own example pairs. Every example is a data set of categorical fields
// whose target depends on two or three predictors (plus noise), made by a
// fixed-seed generator so that the files (and their CRCs) never change.
#include "examples.h"

#include "crc32.h"
#include "qz_classify.h"
#include "qz_data.h"
#include "qz_make.h"
#include "qz_split.h"
#include "qz_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The CRCs of the pairs that example_generate writes (ui/examples/).
const uint32_t bank_tree = 0x0b04e9ae, bank_data = 0x2a210557;
const uint32_t bpress_tree = 0x48ab96af, bpress_data = 0x9a0ee779;
const uint32_t claims_tree = 0xb8250917, claims_data = 0x82cb131f;
const uint32_t telco_tree = 0xcbcfb254, telco_data = 0xd72dbe6e;

// Examples of other languages that are not delivered have the CRCs 0: the
// Open list never shows them (their files are missing).
const example_entry default_table[] = {{"bank", bank_tree, bank_data},
                                       {"bpress", bpress_tree, bpress_data},
                                       {"c_claims", claims_tree, claims_data},
                                       {"telco", telco_tree, telco_data},
                                       {nullptr, 0, 0}};
// Entries that repeat across the language tables share the same constants, so a regenerated pair
// needs new numbers in one place. The null name ends each table, and example_find stops there.
const example_entry de_table[] = {{"bank", bank_tree, bank_data},
                                  {"bltdruck", 0, 0},
                                  {"c_claims", claims_tree, claims_data},
                                  {"telde", 0, 0},
                                  {nullptr, 0, 0}};
const example_entry fr_table[] = {{"bank", bank_tree, bank_data},
                                  {"tensart", 0, 0},
                                  {"c_claims", claims_tree, claims_data},
                                  {"comptel", 0, 0},
                                  {nullptr, 0, 0}};
const example_entry ja_table[] = {{"bank", bank_tree, bank_data},         {"bpressj", 0, 0},
                                  {"c_claims", claims_tree, claims_data}, {"grossj", 0, 0},
                                  {"telco", telco_tree, telco_data},      {nullptr, 0, 0}};
const example_entry zh_table[] = {{"bank", bank_tree, bank_data},
                                  {"bpresst", 0, 0},
                                  {"c_claims", claims_tree, claims_data},
                                  {"telco", telco_tree, telco_data},
                                  {nullptr, 0, 0}};
const example_entry ch_table[] = {{"bank", bank_tree, bank_data},
                                  {"bpressc", 0, 0},
                                  {"c_claims", claims_tree, claims_data},
                                  {"telco", telco_tree, telco_data},
                                  {nullptr, 0, 0}};

// --- Generator -------------------------------------------------------------------

struct field_spec {
    const char *name;
    std::vector<const char *> labels; // in sorted order (the category order)
};

// The target functions address fields and categories by position only: k[1] == 1 in bank_target
// means the second label of the second field. Moving a field or a label therefore changes the
// meaning of the data as well as the CRCs.
struct example_spec {
    const char *name;
    long records;
    uint32_t seed;
    std::vector<field_spec> fields; // the last is the target
    // Target category (0-based) of a record's predictor categories and a
    // random number in [0, 100).
    int (*target)(const std::vector<int> &k, int noise);
};

// Linear congruential step, modulo 2^32 through unsigned wraparound. The low 8 bits are dropped
// because the low bits of such a generator repeat after short periods, and callers reduce the
// result with a small modulus.
uint32_t next(uint32_t *state)
{
    *state = *state * 1103515245u + 12345u;
    return *state >> 8;
}

// bank: defaults where income is low and there is no home, more in the
// youngest group.
int bank_target(const std::vector<int> &k, int noise)
{
    // The risk is a percentage, as noise runs from 0 to 99. Low income, no home and age 18-29 give
    // 40 + 25 + 15 = 80, so noise 0 to 79 yields "yes"; with none of them 5 remains.
    int risk = (k[1] == 1 ? 40 : 5) + (k[3] == 0 ? 25 : 0) + (k[0] == 0 ? 15 : 0);
    return noise < risk ? 1 : 0;
}
// bpress: high pressure with age and salt, low with low weight.
int bpress_target(const std::vector<int> &k, int noise)
{
    // Scores run from 0 to 100. The oldest smoker with high salt gets 40 + 50 + 10 = 100, so noise
    // below 70 means high; a score of 30 or less can never give high. The test for low comes
    // second and needs noise from 71 up.
    int score = k[0] * 20 + k[2] * 25 + (k[3] == 1 ? 10 : 0);
    if (noise < score - 30)
        return 0; // high
    if (k[1] == 1 && noise > 70)
        return 1; // low
    return 2;     // normal
}
// c_claims: claims by vehicle kind and driver age.
int claims_target(const std::vector<int> &k, int noise)
{
    // The upper bound p covers both kinds of claim, and its first third is large. A driver of
    // 17-24 with a truck in the city has p = 35 + 20 + 5 = 60: noise 0 to 19 is large, 20 to 59
    // small, the rest none.
    int p = (k[1] == 0 ? 35 : 10) + (k[0] == 3 ? 20 : 0) + (k[2] == 0 ? 5 : 0);
    if (noise < p / 3)
        return 0; // large
    return noise < p ? 2 : 1; // small, else none
}
// telco: churn with complaints, short tenure and the prepaid plan.
int telco_target(const std::vector<int> &k, int noise)
{
    // With a complaint, tenure under 1 year and the prepaid plan p is 45 + 20 + 10 = 75; without
    // these it is 8, so some churn occurs in every group.
    int p = (k[3] == 0 ? 45 : 8) + (k[1] == 2 ? 20 : 0) + (k[0] == 2 ? 10 : 0);
    return noise < p ? 1 : 0;
}

const std::vector<example_spec> &specs()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid.
    static const std::vector<example_spec> all = {
        {"bank", 2000, 1001,
         {{"age_group", {"18-29", "30-44", "45-59", "60+"}},
          {"income", {"high", "low", "middle"}},
          {"region", {"east", "north", "south", "west"}},
          {"owns_home", {"no", "yes"}},
          {"accounts", {"1", "2", "3+"}},
          {"default", {"no", "yes"}}},
         bank_target},
        {"bpress", 1500, 1002,
         {{"age", {"20-39", "40-59", "60-79"}},
          {"weight", {"normal", "under", "over"}},
          {"salt", {"low", "medium", "high"}},
          {"smoker", {"no", "yes"}},
          {"sex", {"female", "male"}},
          {"pressure", {"high", "low", "normal"}}},
         bpress_target},
        {"c_claims", 3000, 1003,
         {{"vehicle", {"compact", "family", "sports", "truck", "van"}},
          {"driver_age", {"17-24", "25-39", "40-64", "65+"}},
          {"area", {"city", "rural", "suburb"}},
          {"licence_years", {"0-2", "3-9", "10+"}},
          {"claim", {"large", "none", "small"}}},
         claims_target},
        {"telco", 3000, 1004,
         {{"plan", {"business", "family", "prepaid", "single"}},
          {"tenure", {"1-2 years", "3+ years", "under 1 year"}},
          {"calls", {"few", "many", "some"}},
          {"complaints", {"1+", "none"}},
          {"region", {"east", "north", "south", "west"}},
          {"churn", {"no", "yes"}}},
         telco_target},
    };
    return all;
}

// Writes base.qzd record by record, closes it, then opens it again to build base.qzt over it.
// Returns 0 or an errno-style code.
int write_pair(const std::string &base, const example_spec &spec)
{
    const std::string dname = base + ".qzd";
    const int nf = static_cast<int>(spec.fields.size());
    qzd *d = qz_data_alloc(nf);
    if (d == nullptr)
        return ENOMEM;
    for (int f = 0; f < nf; f++) {
        std::vector<qz_value> labels;
        for (const char *label : spec.fields[f].labels) {
            qz_value v{};
            v.type = V_STRING;
            // The payload takes a non-const pointer, but the label is a string literal and must
            // not be written through.
            v.payload.s = const_cast<char *>(label);
            labels.push_back(v);
        }
        qz_field *field = qz_field_create_categorical(spec.fields[f].name, V_STRING, 1, labels.data(),
                                                      static_cast<int32_t>(labels.size()));
        if (field == nullptr) {
            qz_data_free(d);
            return ENOMEM;
        }
        qz_data_set_field(d, f, field);
    }
    FILE *fp = std::fopen(dname.c_str(), "wb+");
    bool ok = fp != nullptr && qz_data_create_file(d, fp, spec.records) > 0;
    qz_row *row = ok ? qz_data_row(d) : nullptr;
    uint32_t state = spec.seed;
    std::vector<int> k(static_cast<size_t>(nf - 1));
    for (long r = 0; ok && row != nullptr && r < spec.records; r++) {
        for (int f = 0; f + 1 < nf; f++) {
            // The order of draws is part of the file format's reproducibility: one per predictor
            // in field order, then one for the noise, so a bank record takes six. An extra or
            // missing draw shifts all later records.
            k[static_cast<size_t>(f)] = static_cast<int>(next(&state) % spec.fields[f].labels.size());
            row->slots[f].value.type = V_INDEX;
            // Stored category indexes start at 1, while k starts at 0: income "low" is 1 in k and
            // 2 in the row.
            row->slots[f].value.payload.i = k[static_cast<size_t>(f)] + 1;
        }
        const int t = spec.target(k, static_cast<int>(next(&state) % 100));
        row->slots[nf - 1].value.type = V_INDEX;
        row->slots[nf - 1].value.payload.i = t + 1;
        ok = qz_data_write(d, r, row) == 1;
    }
    ok = ok && qz_data_finish_file(d, spec.records) == 0;
    // The data set hands back its FILE, which is closed here. A failing fclose counts as an error
    // because buffered records may reach the disk only now.
    fp = qz_data_free(d);
    if (fp != nullptr && std::fclose(fp) != 0)
        ok = false;
    // errno can still be 0 when a step fails, so EIO stands in and a failure never returns 0.
    if (!ok)
        return errno ? errno : EIO;
    // The tree: one node over the data set with the last field as target.
    int code = 0;
    qzd *data = qz_data_open(dname.c_str(), &code);
    if (data == nullptr)
        return EIO;
    qzt *tree = qz_tree_create(data);
    // Stays EIO unless both the statistics and the writing of the tree succeed.
    int rc = EIO;
    if (tree != nullptr) {
        qz_tree_set_target(tree, nf - 1);
        if (qz_node_stats_from_crosstab(tree) == 0 && qz_tree_write_file((base + ".qzt").c_str(), tree) == 0)
            rc = 0;
        qz_tree_free(tree);
    }
    // The tree is freed before the data set it was created over.
    FILE *dfp = qz_data_free(data);
    if (dfp != nullptr)
        std::fclose(dfp);
    return rc;
}

} // namespace

// The match is exact, so "de_DE" gets the default table, as does a null language. The tables are
// static and not for the caller to free.
const example_entry *example_table(const char *language)
{
    const std::string l = language ? language : "";
    if (l == "de")
        return de_table;
    if (l == "fr")
        return fr_table;
    if (l == "ja")
        return ja_table;
    if (l == "zh")
        return zh_table;
    if (l == "ch")
        return ch_table;
    return default_table; // also "es" and "it"
}

const example_entry *example_find(const example_entry *table, const char *name)
{
    for (const example_entry *e = table; e && e->name; e++)
        if (name && std::strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

// Covers the first 1024 bytes only. A file that is shorter or cannot be opened gives 0 and leaves
// *crc untouched.
int example_file_crc(const char *path, uint32_t *crc)
{
    FILE *fp = path ? std::fopen(path, "rb") : nullptr;
    if (fp == nullptr)
        return 0;
    unsigned char bytes[1024];
    const size_t n = std::fread(bytes, 1, sizeof bytes, fp);
    std::fclose(fp);
    if (n != sizeof bytes)
        return 0;
    *crc = crc32_buffer(0xFFFFFFFFu, bytes, sizeof bytes);
    return 1;
}

// A path that is null or cannot be found counts as ok; only an existing file can fail, by its CRC
// or by being too short for one.
bool example_file_ok(const char *path, uint32_t expected)
{
    struct stat st;
    if (path == nullptr || stat(path, &st) != 0)
        return true;
    uint32_t crc = 0;
    return example_file_crc(path, &crc) && crc == expected;
}

// Writes dir/name.qzd and dir/name.qzt. The directory must exist and dir must not be null; a null
// or unknown name gives EINVAL.
int example_generate(const char *dir, const char *name)
{
    for (const example_spec &s : specs())
        if (name && std::strcmp(s.name, name) == 0)
            return write_pair(std::string(dir) + "/" + name, s);
    return EINVAL;
}

std::vector<std::string> example_generated_names(void)
{
    std::vector<std::string> names;
    for (const example_spec &s : specs())
        names.push_back(s.name);
    return names;
}
