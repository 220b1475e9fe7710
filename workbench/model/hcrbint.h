/* hcrbint.h - the model engine's own records: the field table in memory,
 * the open model behind its public record, and the helpers the engine's
 * files share. Not part of the interface.
 */
#ifndef HCRBINT_H
#define HCRBINT_H

#include "hcrb32.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/* Hash of a criterion's value that finds a std::string key from a
 * string_view (no string made for each look-up). */
struct HcrbValueHash {
    using is_transparent = void;
    /* Values are short (a category, a bin's label): eight bytes at a time,
     * each step a multiply and a shift. */
    size_t operator()(std::string_view v) const
    {
        const char *p = v.data();
        size_t n = v.size();
        uint64_t h = (uint64_t)n * 0x9E3779B97F4A7C15u;
        for (; n >= 8; p += 8, n -= 8) {
            uint64_t w;
            memcpy(&w, p, 8);
            h = (h ^ w) * 0xFF51AFD7ED558CCDu;
            h ^= h >> 32;
        }
        uint64_t w = 0;
        memcpy(&w, p, n);
        h = (h ^ w) * 0xC4CEB9FE1A85EC53u;
        return (size_t)(h ^ (h >> 29));
    }
};

struct HcrbField {
    uint32_t id = 0;
    bool output = false;
    std::string name;
    std::vector<uint32_t> criteria;
    /* Criteria found or made during this open, by value: a repeated look-up
     * costs no name index search. Never stored. */
    std::unordered_map<std::string, uint32_t, HcrbValueHash, std::equal_to<>> known;
};

struct HCFieldTable {
    std::vector<HcrbField> fields; /* field id = index + 1 */
    std::map<std::vector<uint32_t>, uint32_t> conjunctions;
    std::vector<std::vector<uint32_t>> conjunctionItems; /* by number - 1 */
};

#define HCRB_MDT_MAGIC "HMDT"
#define HCRB_MDT_VERSION 1
#define HCRB_MDT_HEAD 16
/* A field record's flags word: the field is an output. No other bit is set. */
#define HCRB_FIELD_FLAG_OUTPUT 0x1u

struct ModelHandle;

/* The public record and what only the engine sees of it: the core module's
 * agent network. Callers reach the network through the engine's calls. */
struct HcrbRecord : HCModelRecord {
    ModelHandle *network = nullptr;
};

/* The open model; the public record comes first. */
struct HcrbModel {
    HcrbRecord record{};
    HCFieldTable table;
    HCPredictionTable prediction{};
    std::vector<HCPredictionEntry> entries;
    std::vector<uint16_t> order;
    std::string name;
    unsigned short mode = 0;
    bool changed = false;       /* field table to write at close */
    bool weightsStale = false;  /* examples learnt since the weights */
    /* Per prediction entry: the output's prior term (hcrb32.h), worked out
     * again when examples were learnt or criteria added since. */
    std::vector<double> prior;
    bool priorStale = true;
    uint32_t nextPrediction = 0; /* rank HCPredictGetNext gives next */
    bool predicted = false;
};

namespace hcrb {

/* Records the failure on this thread; -1. */
int fail(unsigned short number, const char *format, ...);
/* Records the core module's pending failure as the engine's; -1. */
int failNetwork(const char *what);
/* The open model behind a handle; null with the failure recorded. */
HcrbModel *modelOf(HCModelHandle handle);
/* The field of an id; null when there is none. */
HcrbField *fieldOf(HCFieldTable &table, uint32_t id);
/* The name of a criterion of field f with value. */
std::string criterionName(const HcrbField &f, const char *value);

/* The field table file: parse bytes (0, or -1 with HCRB_ERR_CORRUPT
 * recorded) and make its bytes. maxAgent bounds the criterion ids. */
int parseTable(const uint8_t *bytes, size_t size, int32_t maxAgent, HCFieldTable &out);
std::vector<uint8_t> tableBytes(const HCFieldTable &table);
int readTable(const std::string &base, int32_t maxAgent, HCFieldTable &out);
int writeTable(const std::string &base, const HCFieldTable &table);

/* Rebuilds the prediction table from the output fields' criteria. */
void refreshPrediction(HcrbModel &m);
/* The prediction table's order as before any run: every entry in its own
 * place, and no expected entry. */
void clearPredictionOrder(HcrbModel &m);
/* Works out the weights again when examples were learnt since. */
int updateWeights(HcrbModel &m);
/* Works out the outputs' prior terms again when they are stale. */
int updatePrior(HcrbModel &m);

} // namespace hcrb

#endif
