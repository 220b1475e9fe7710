// What a learnt model tells, on data whose answer is known: the field
// ranking on fields of graded strength (and its tie rule), and the
// accuracy of predictions on examples the model did not learn, set against
// naive Bayes worked out here from the same training counts.
#include "hcrb_fixture.h"

#include <cmath>
#include <map>
#include <set>

namespace {

// A fixed stream of numbers (splitmix64), the same on every machine.
struct HpStream {
    uint64_t x;
    uint64_t next()
    {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return (int)(next() % (uint64_t)n); }
    // An index drawn with the given weights (in percent).
    int pick(std::initializer_list<int> pct)
    {
        int u = below(100), sum = 0, i = 0;
        for (int p : pct) {
            sum += p;
            if (u < sum)
                return i;
            i++;
        }
        return i - 1;
    }
};

// A table of text values: column names, then rows; the last column is the
// output.
struct HpTable {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};

HpTable hp_readCsv(const std::string &path)
{
    HpTable t;
    std::ifstream in(path);
    std::string line;
    bool head = true;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, ','))
            cells.push_back(cell);
        if (head)
            t.names = cells;
        else
            t.rows.push_back(cells);
        head = false;
    }
    return t;
}

// 100 x max(0, I - (k - 1)(c - 1) / 2N) / H over the rows' own counts of
// column col against the output column: the ranking rule worked out here
// from the data, not from the model.
double hp_expectedRank(const HpTable &t, size_t col)
{
    size_t out = t.names.size() - 1;
    std::map<std::string, double> nx, ny;
    std::map<std::pair<std::string, std::string>, double> nxy;
    for (const auto &r : t.rows) {
        nx[r[col]]++;
        ny[r[out]]++;
        nxy[{r[col], r[out]}]++;
    }
    double n = (double)t.rows.size(), h = 0.0, info = 0.0;
    for (const auto &[y, c] : ny)
        h -= c / n * std::log(c / n);
    for (const auto &[xy, c] : nxy)
        info += c / n * std::log(c * n / (nx[xy.first] * ny[xy.second]));
    double chance = (double)(nx.size() - 1) * (double)(ny.size() - 1) / (2.0 * n);
    return std::max(0.0, info - chance) / h * 100.0;
}

} // namespace

class HcrbPredictTest : public HcrbTest {
protected:
    std::vector<uint32_t> fields;                // engine field per column
    std::vector<std::map<std::string, uint32_t>> criteria; // per column: value -> criterion

    // Creates the model with t's columns (the last one the output), learns
    // rows [0, learnt) and leaves it open for reading.
    void hp_learn(const HpTable &t, size_t learnt)
    {
        ASSERT_EQ(HCModelCreate(base.c_str()), 0);
        ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_LEARN), 0);
        fields.clear();
        criteria.assign(t.names.size(), {});
        for (size_t c = 0; c < t.names.size(); c++)
            fields.push_back(hcrb_field(t.names[c].c_str(), c + 1 == t.names.size() ? 1 : 0));
        for (size_t i = 0; i < learnt; i++) {
            std::vector<uint32_t> inputs;
            uint32_t output = 0;
            for (size_t c = 0; c < t.names.size(); c++) {
                uint32_t id = hp_criterion(c, t.rows[i][c]);
                if (c + 1 == t.names.size())
                    output = id;
                else
                    inputs.push_back(id);
            }
            ASSERT_EQ(hcrb_learn(output, inputs), 0) << i;
        }
        ASSERT_EQ(HCModelClose(h), 0);
        h = nullptr;
        ASSERT_EQ(HCModelOpen(&h, base.c_str(), nullptr, 0, HCRB_MODE_READ), 0);
    }
    uint32_t hp_criterion(size_t column, const std::string &value)
    {
        auto it = criteria[column].find(value);
        if (it != criteria[column].end())
            return it->second;
        uint32_t id = hcrb_criterion(fields[column], value.c_str());
        criteria[column][value] = id;
        return id;
    }
    // The output criterion the engine ranks first for row r, 0 when its
    // best score ties or nothing scored.
    uint32_t hp_predict(const std::vector<std::string> &r)
    {
        std::vector<uint32_t> in;
        for (size_t c = 0; c + 1 < r.size(); c++) {
            auto it = criteria[c].find(r[c]);
            if (it != criteria[c].end())
                in.push_back(it->second);
        }
        in.push_back(0);
        EXPECT_EQ(HCPredictRun(h, in.data(), 0), 0);
        HCPredictionTable *t = h->prediction;
        if (t->outcome == HCRB_OUTCOME_UNDET || t->entryCount == 0 || t->entries[t->order[0]].count == 0)
            return 0;
        return t->entries[t->order[0]].criterion;
    }
};

// Two balanced outputs; fields drawn so that their strength is known:
// Strong agrees with the output 9 times in 10, Medium (3 values) and Weak
// (4 values) lean towards it less and less, and two fields of 20 and 60
// values are drawn without regard to it. Ranked best first: Strong, Medium,
// Weak, then the noise fields, which chance alone explains (rank 0, a tie
// that keeps the order asked for). A sum over the values would put the
// noise of 60 values first.
TEST_F(HcrbPredictTest, FieldsOfKnownStrengthRankInOrder)
{
    HpTable t;
    t.names = {"Strong", "Medium", "Weak", "Noise20", "Noise60", "Class"};
    HpStream s{1};
    for (int i = 0; i < 2000; i++) {
        int y = s.below(2);
        int strong = s.below(10) < 9 ? y : 1 - y;
        int medium = y == 0 ? s.pick({50, 30, 20}) : s.pick({20, 30, 50});
        int weak = y == 0 ? s.pick({35, 25, 25, 15}) : s.pick({15, 25, 25, 35});
        int n20 = s.below(20), n60 = s.below(60);
        t.rows.push_back({"s" + std::to_string(strong), "m" + std::to_string(medium), "w" + std::to_string(weak),
                          "n" + std::to_string(n20), "n" + std::to_string(n60), y ? "yes" : "no"});
    }
    hp_learn(t, t.rows.size());
    enum { Strong, Medium, Weak, Noise20, Noise60 };
    // Asked for in a scrambled order; the noise fields tie at 0 and keep
    // the order asked for (Noise60 before Noise20).
    uint32_t ids[5] = {fields[Noise60], fields[Weak], fields[Noise20], fields[Strong], fields[Medium]};
    double ranks[5] = {};
    ASSERT_EQ(HCFieldRanking(h, ids, 5, ranks), 0);
    const int expectedOrder[5] = {Strong, Medium, Weak, Noise60, Noise20};
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(t.names[(size_t)expectedOrder[i]]);
        EXPECT_EQ(ids[i], fields[(size_t)expectedOrder[i]]);
        EXPECT_NEAR(ranks[i], hp_expectedRank(t, (size_t)expectedOrder[i]), 1e-9);
    }
    // The strengths as drawn: about half the output's uncertainty, a tenth,
    // a twentieth; the noise nothing.
    EXPECT_GT(ranks[0], 45.0);
    EXPECT_GT(ranks[1], ranks[2] + 2.0);
    EXPECT_GT(ranks[2], 3.0);
    EXPECT_EQ(ranks[3], 0.0);
    EXPECT_EQ(ranks[4], 0.0);

    // A field asked for twice ties with itself and keeps the order asked
    // for; no field gives an empty ranking.
    uint32_t twice[3] = {fields[Weak], fields[Medium], fields[Weak]};
    double twiceRanks[3] = {};
    ASSERT_EQ(HCFieldRanking(h, twice, 3, twiceRanks), 0);
    EXPECT_EQ(twice[0], fields[Medium]);
    EXPECT_EQ(twice[1], fields[Weak]);
    EXPECT_EQ(twiceRanks[1], twiceRanks[2]);
    EXPECT_EQ(HCFieldRanking(h, nullptr, 0, nullptr), 0);
}

// A field that decides the output ranks near the top however many values
// it has.
TEST_F(HcrbPredictTest, ADecidingFieldOfManyValuesRanksFirst)
{
    HpTable t;
    t.names = {"Code", "Coin", "Class"};
    HpStream s{2};
    for (int i = 0; i < 600; i++) {
        int code = s.below(12); // codes 0-5 mean one output, 6-11 the other
        t.rows.push_back({"c" + std::to_string(code), s.below(2) ? "head" : "tail", code < 6 ? "a" : "b"});
    }
    hp_learn(t, t.rows.size());
    uint32_t ids[2] = {fields[1], fields[0]};
    double ranks[2] = {};
    ASSERT_EQ(HCFieldRanking(h, ids, 2, ranks), 0);
    EXPECT_EQ(ids[0], fields[0]);
    EXPECT_NEAR(ranks[0], hp_expectedRank(t, 0), 1e-9);
    EXPECT_GT(ranks[0], 98.0); // all there is to tell, less the chance share
    EXPECT_NEAR(ranks[1], hp_expectedRank(t, 1), 1e-9);
    EXPECT_LT(ranks[1], 1.0);
}

namespace {

// Held-out accuracy on a committed data set: the first rows are learnt,
// the rest predicted.
struct HpAccuracy {
    double engine, bayes, majority; // in percent
};

} // namespace

// Three fixed data sets of 600 rows (tests/data/workbench/model): graded.csv
// (fields of graded strength drawn independently given the output, two
// outputs), skewed.csv (three outputs of unequal size, 60/30/10 percent)
// and linked.csv (three noisy copies of one hidden value that decides the
// output, so that the fields repeat each other). 400 rows are learnt and
// 200 predicted. Naive Bayes is worked out here from the same training
// counts (add-one smoothing; the outputs' frequencies as priors). The
// engine must stay within a few points of it and clear the majority guess:
// a change that breaks learning or prediction fails here.
TEST_F(HcrbPredictTest, HeldOutAccuracyAgainstNaiveBayes)
{
    for (const char *file : {"graded.csv", "skewed.csv", "linked.csv"}) {
        SCOPED_TRACE(file);
        HpTable t = hp_readCsv(std::string(TEST_DATA_DIR) + "/workbench/model/" + file);
        ASSERT_EQ(t.rows.size(), 600u);
        const size_t learnt = 400, columns = t.names.size(), out = columns - 1;
        hp_learn(t, learnt);
        // Training counts.
        std::map<std::string, double> outputs;
        std::vector<std::map<std::pair<std::string, std::string>, double>> together(out);
        std::vector<std::set<std::string>> values(out);
        for (size_t i = 0; i < learnt; i++) {
            outputs[t.rows[i][out]]++;
            for (size_t col = 0; col < out; col++) {
                together[col][{t.rows[i][col], t.rows[i][out]}]++;
                values[col].insert(t.rows[i][col]);
            }
        }
        std::string majority;
        for (const auto &[y, n] : outputs)
            if (majority.empty() || n > outputs[majority])
                majority = y;
        int engineRight = 0, bayesRight = 0, majorityRight = 0;
        for (size_t i = learnt; i < t.rows.size(); i++) {
            const auto &r = t.rows[i];
            std::string best;
            double bestScore = 0.0;
            for (const auto &[y, n] : outputs) {
                double score = std::log(n / (double)learnt);
                for (size_t col = 0; col < out; col++) {
                    auto it = together[col].find({r[col], y});
                    double k = it == together[col].end() ? 0.0 : it->second;
                    score += std::log((k + 1.0) / (n + (double)values[col].size()));
                }
                if (best.empty() || score > bestScore) {
                    best = y;
                    bestScore = score;
                }
            }
            bayesRight += best == r[out];
            majorityRight += majority == r[out];
            uint32_t predicted = hp_predict(r);
            engineRight += predicted != 0 && predicted == criteria[out][r[out]];
        }
        double held = (double)(t.rows.size() - learnt);
        HpAccuracy a{engineRight / held * 100.0, bayesRight / held * 100.0, majorityRight / held * 100.0};
        printf("%s: engine %.1f%%, naive Bayes %.1f%%, majority %.1f%%\n", file, a.engine, a.bayes, a.majority);
        EXPECT_GE(a.engine, a.bayes - 3.0);
        EXPECT_GT(a.engine, a.majority);
        ASSERT_EQ(HCModelClose(h), 0);
        h = nullptr;
    }
}
