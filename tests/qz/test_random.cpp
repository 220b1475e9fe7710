// Tests of the engine's random generator and record sampling.
// Reference sequences: tests/data/qz/random_golden.txt, made by
// tests/data/qz/random_golden.py, an independent model of the generator.
#include "qz_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each data line is a key followed by decimal numbers, and another line with the same key adds to
// it. If the file cannot be opened the map stays empty, and a later g["..."] yields an empty
// vector.
std::map<std::string, std::vector<uint64_t>> load_golden()
{
    std::map<std::string, std::vector<uint64_t>> out;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/qz/random_golden.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string key;
        ls >> key;
        uint64_t v;
        while (ls >> v)
            out[key].push_back(v);
    }
    return out;
}

// The generator is process-wide and s[0] survives a reseeding, so every
// sequence that assumes a fresh process runs in a fresh process: a
// "threadsafe" death test re-executes the test program for its statement.
class RandomFresh : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Compares the next want.size() draws of the process-wide generator with the reference. An empty
// reference fails, because a missing file or a misspelt key would otherwise pass without a single
// draw.
bool draws_equal(const std::vector<uint64_t> &want)
{
    if (want.empty())
        return false;
    for (uint64_t w : want)
        if (qz_random_next() != w)
            return false;
    return true;
}

TEST_F(RandomFresh, DefaultSeedSequence)
{
    auto g = load_golden();
    // The verdict travels as the exit code, since a failed expectation inside the child process
    // would not count in the parent. The child re-runs the test body up to this statement and so
    // loads g itself.
    EXPECT_EXIT(exit(draws_equal(g["default"]) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(RandomFresh, DefaultSeedEqualsExplicitSeed)
{
    auto g = load_golden();
    EXPECT_EXIT(
        {
            qz_random_seed(QZ_RANDOM_DEFAULT_SEED);
            exit(draws_equal(g["default"]) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RandomFresh, GivenSeedSequences)
{
    auto g = load_golden();
    EXPECT_EXIT(
        {
            qz_random_seed(12345);
            exit(draws_equal(g["seed12345"]) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // A second statement gets a second process, so seed 7 does not inherit the word left over from
    // seed 12345.
    EXPECT_EXIT(
        {
            qz_random_seed(7);
            exit(draws_equal(g["seed7"]) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RandomFresh, BelowTakesHighWordOfProduct)
{
    auto g = load_golden();
    // The bounds stand in the order of the reference row, one draw for each. For a 32-bit draw r
    // the high word of r * n lies in 0..n-1, so n = 1 must give 0 whatever r is.
    const uint32_t ns[] = {1, 2, 3, 10, 100, 1000, 65536, 4294967295u};
    EXPECT_EXIT(
        {
            qz_random_seed(12345);
            const auto &want = g["below12345"];
            bool ok = want.size() == 8;
            for (size_t k = 0; ok && k < 8; k++)
                ok = qz_random_below(ns[k]) == want[k];
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RandomFresh, SecondSeedingKeepsLeftOverWord)
{
    auto g = load_golden();
    // If both rows were equal, the check below would also pass for a generator that cleared its
    // whole state. The 100 draws between the seedings decide which word is left over, so they
    // belong to the reference row.
    ASSERT_NE(g["reseed12345"], g["seed12345"]);
    EXPECT_EXIT(
        {
            qz_random_seed(12345);
            for (int k = 0; k < 100; k++)
                qz_random_next();
            qz_random_seed(12345);
            exit(draws_equal(g["reseed12345"]) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RandomFresh, RealIsRawTimesTwoToMinus32)
{
    auto g = load_golden();
    EXPECT_EXIT(
        {
            qz_random_seed(7);
            bool ok = !g["seed7"].empty();
            for (uint64_t r : g["seed7"]) {
                double x = qz_random_real();
                // Exact comparison works here: r is below 2^32 and fits a double without rounding,
                // and dividing by a power of two is exact. For example r = 2147483648 gives 0.5,
                // and the largest r stays just below 1.0.
                ok = ok && x >= 0.0 && x < 1.0 && x == r / 4294967296.0;
            }
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// 70 percent of 50 keeps 35 records and holds out 15. Their numbers are collected in ascending
// order, so the reference row has to be sorted too.
TEST_F(RandomFresh, SeededTrainingSampleIsReproducible)
{
    auto g = load_golden();
    EXPECT_EXIT(
        {
            qz_random_seed(99);
            std::vector<unsigned char> bits(qz_sample_bytes(50));
            qz_sample_choose(bits.data(), 50, qz_sample_held_out(50, 70), nullptr, nullptr);
            std::vector<uint64_t> held;
            for (uint32_t j = 0; j < 50; j++)
                if (qz_sample_bit(bits.data(), bits.size(), j))
                    held.push_back(j);
            exit(held == g["partition99"] ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The kept share is rounded down and the rest is held out: 7 records at 50 percent keep 3 (from
// 3.5) and hold 4. With the largest count n * p no longer fits 32 bits. A negative percentage
// counts as 0.
TEST(Random, HeldOutCounts)
{
    struct Case {
        uint32_t n;
        int p;
        uint32_t hold;
    } cases[] = {
        {1000, 70, 300}, {1000, 0, 1000}, {1000, 100, 0}, {7, 50, 4},
        {3, 33, 3},      {0, 50, 0},      {1, 99, 1},     {4294967295u, 50, 2147483648u},
        {10, -5, 10},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qz_sample_held_out(c.n, c.p), c.hold) << c.n << " " << c.p;
}

// The callback is static so that it converts to a plain function pointer. It gets its object back
// through arg, which must therefore point to a Reports.
struct Reports {
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    static void cb(void *arg, uint32_t kept, uint32_t held)
    {
        static_cast<Reports *>(arg)->calls.push_back({kept, held});
    }
};

TEST(Random, ChooseSetsExactlyTheHeldOutBits)
{
    for (uint32_t n : {1u, 8u, 9u, 1000u, 25000u}) {
        for (int p : {0, 30, 70, 99}) {
            uint32_t hold = qz_sample_held_out(n, p);
            std::vector<unsigned char> bits(qz_sample_bytes(n));
            Reports rep;
            qz_sample_choose(bits.data(), n, hold, Reports::cb, &rep);
            uint32_t set = 0;
            for (uint32_t j = 0; j < n; j++)
                set += qz_sample_bit(bits.data(), bits.size(), j);
            EXPECT_EQ(set, hold) << n << " " << p;
            // no bit beyond the last record
            for (uint32_t j = n; j < bits.size() * 8; j++)
                EXPECT_EQ(qz_sample_bit(bits.data(), bits.size(), j), 0);
            // One report at record 0, one at each further 10000 records and one at the end: 25000
            // records give 34999 / 10000 = 3, plus 1. ASSERT stops here because front() and back()
            // need a non-empty vector.
            ASSERT_EQ(rep.calls.size(), (n + 9999) / 10000 + 1);
            EXPECT_EQ(rep.calls.front(), std::make_pair(n, 0u));
            EXPECT_EQ(rep.calls.back(), std::make_pair(n - hold, hold));
        }
    }
}

// Record j sits in byte j / 8, highest bit first, so record 9 is the second bit from the top of
// byte 1, mask 0x40. Reading outside the bitmap, or from a null one of size 0, gives 0.
TEST(Random, BitmapLayout)
{
    unsigned char bits[2] = {0, 0};
    qz_sample_set_bit(bits, 0);
    qz_sample_set_bit(bits, 9);
    EXPECT_EQ(bits[0], 0x80);
    EXPECT_EQ(bits[1], 0x40);
    EXPECT_EQ(qz_sample_bytes(0), 0u);
    EXPECT_EQ(qz_sample_bytes(8), 1u);
    EXPECT_EQ(qz_sample_bytes(9), 2u);
    EXPECT_EQ(qz_sample_bit(bits, 2, 16), 0); // outside the bitmap
    EXPECT_EQ(qz_sample_bit(nullptr, 0, 0), 0);
}

// Runs a sampler over n records; returns the taken record numbers and
// fills the reservoir's slots with record numbers as spill positions.
std::vector<uint32_t> run_sampler(qz_sampler &s, uint32_t n)
{
    std::vector<uint32_t> taken;
    for (uint32_t r = 0; r < n; r++) {
        // Neither branch below accepts -2, so a sampler that takes a record without setting slot
        // is caught.
        int64_t slot = -2;
        int d = qz_sampler_next(&s, &slot);
        if (d == QZ_SAMPLE_END)
            break;
        if (d == QZ_SAMPLE_TAKE) {
            taken.push_back(r);
            // In reservoir mode the caller stores the record in the slot it is given, and a later
            // take may overwrite it. The returned list can therefore be longer than the capacity;
            // the surviving records are in s.slots.
            if (s.mode == QZ_SAMPLE_RESERVOIR) {
                EXPECT_GE(slot, 0);
                EXPECT_LT(slot, (int64_t)s.capacity);
                s.slots[slot] = r;
            } else {
                EXPECT_EQ(slot, -1);
            }
        }
    }
    return taken;
}

TEST(Sampler, Plans)
{
    // A known count of 0 means the size of the source is not known: a count then needs a
    // reservoir, and a fraction is decided record by record. With a known size both become an
    // exact selection: 0.333 of 10 wants 3, 5.0 is capped at 10 and a count of -3 becomes 0. Spec
    // 7 falls back to taking all.
    struct Case {
        int spec;
        int32_t count;
        double fraction;
        uint32_t known;
        int mode;
        uint32_t wanted;
    } cases[] = {
        {0, 0, 0, 1000, QZ_SAMPLE_ALL, 0},          {1, 10, 0, 1000, QZ_SAMPLE_SELECT, 10},
        {1, 10, 0, 0, QZ_SAMPLE_RESERVOIR, 0},      {2, 0, 0.25, 1000, QZ_SAMPLE_SELECT, 250},
        {2, 0, 0.333, 10, QZ_SAMPLE_SELECT, 3},     {2, 0, 0.25, 0, QZ_SAMPLE_FRACTION, 0},
        {2, 0, 5.0, 10, QZ_SAMPLE_SELECT, 10},      {1, -3, 0, 10, QZ_SAMPLE_SELECT, 0},
        {7, 0, 0, 10, QZ_SAMPLE_ALL, 0},
    };
    for (const Case &c : cases) {
        qz_sampler s;
        ASSERT_EQ(qz_sampler_init(&s, c.spec, c.count, c.fraction, c.known), 0);
        EXPECT_EQ(s.mode, c.mode);
        if (c.mode == QZ_SAMPLE_SELECT) {
            EXPECT_EQ(s.wanted, c.wanted);
            EXPECT_EQ(s.remaining, c.known);
        }
        qz_sampler_free(&s);
    }
}

TEST(Sampler, TenOfAThousandExactly)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        qz_random_seed(seed);
        qz_sampler s;
        ASSERT_EQ(qz_sampler_init(&s, 1, 10, 0, 1000), 0);
        auto taken = run_sampler(s, 1000);
        EXPECT_EQ(taken.size(), 10u);
        qz_sampler_free(&s);
    }
}

TEST(Sampler, ReservoirLargerThanSourceKeepsAll)
{
    qz_sampler s;
    ASSERT_EQ(qz_sampler_init(&s, 1, 100, 0, 0), 0);
    auto taken = run_sampler(s, 40);
    EXPECT_EQ(taken.size(), 40u);
    ASSERT_EQ(qz_sampler_sort_slots(&s), 40u);
    for (uint32_t k = 0; k < 40; k++)
        EXPECT_EQ(s.slots[k], (int64_t)k);
    qz_sampler_free(&s);
}

TEST(Sampler, HugeReservoirGrowsWithTheRecords)
{
    // A count far beyond the source costs the records seen, not the count.
    qz_sampler s;
    ASSERT_EQ(qz_sampler_init(&s, 1, 0x7FFFFFFF, 0, 0), 0);
    EXPECT_EQ(s.capacity, 0x7FFFFFFFu);
    EXPECT_LE(s.allocated, 1024u);
    auto taken = run_sampler(s, 5000);
    EXPECT_EQ(taken.size(), 5000u);
    EXPECT_GE(s.allocated, 5000u);
    // Doubling from 1024 first covers 5000 at 8192, so the bounds allow that growth but not an
    // allocation for the full count.
    EXPECT_LE(s.allocated, 8192u);
    ASSERT_EQ(qz_sampler_sort_slots(&s), 5000u);
    for (uint32_t k = 0; k < 5000; k++)
        EXPECT_EQ(s.slots[k], (int64_t)k);
    qz_sampler_free(&s);
}

TEST(Sampler, ReservoirKeepsDistinctRecordsInOrder)
{
    qz_random_seed(4);
    qz_sampler s;
    ASSERT_EQ(qz_sampler_init(&s, 1, 10, 0, 0), 0);
    run_sampler(s, 1000);
    ASSERT_EQ(qz_sampler_sort_slots(&s), 10u);
    std::set<int64_t> distinct(s.slots, s.slots + 10);
    EXPECT_EQ(distinct.size(), 10u);
    for (uint32_t k = 1; k < 10; k++)
        EXPECT_LT(s.slots[k - 1], s.slots[k]);
    EXPECT_LT(s.slots[9], 1000);
    // later records must get a chance: ten picks all below 100 would be a
    // broken reservoir (probability about 1e-10)
    EXPECT_GE(s.slots[9], 100);
    qz_sampler_free(&s);
}

TEST(Sampler, FractionOfUnknownCount)
{
    // The seed alone does not fix the sequence, because a word left by earlier tests in the same
    // process enters it. The bounds have to hold for practically any sequence.
    qz_random_seed(5);
    qz_sampler s;
    ASSERT_EQ(qz_sampler_init(&s, 2, 0, 0.25, 0), 0);
    auto taken = run_sampler(s, 10000);
    // binomial(10000, 0.25): mean 2500, sd 43; 8 sd either side
    EXPECT_GT(taken.size(), 2150u);
    EXPECT_LT(taken.size(), 2850u);
    qz_sampler_free(&s);

    // At the ends chance must play no part: 0 and below take nothing, and 1.0 further down takes
    // each record.
    for (double f : {0.0, -1.0}) {
        ASSERT_EQ(qz_sampler_init(&s, 2, 0, f, 0), 0);
        EXPECT_TRUE(run_sampler(s, 100).empty());
        qz_sampler_free(&s);
    }
    ASSERT_EQ(qz_sampler_init(&s, 2, 0, 1.0, 0), 0);
    EXPECT_EQ(run_sampler(s, 100).size(), 100u);
    qz_sampler_free(&s);
}

TEST(Sampler, SelectionEndsWhenNothingIsWanted)
{
    qz_sampler s;
    // With nothing wanted the first call already reports the end, so a caller need not read
    // through the 50 records.
    ASSERT_EQ(qz_sampler_init(&s, 1, 0, 0, 50), 0);
    int64_t slot;
    EXPECT_EQ(qz_sampler_next(&s, &slot), QZ_SAMPLE_END);
    qz_sampler_free(&s);
    ASSERT_EQ(qz_sampler_init(&s, 1, 60, 0, 50), 0);
    EXPECT_EQ(run_sampler(s, 50).size(), 50u);
    EXPECT_EQ(qz_sampler_next(&s, &slot), QZ_SAMPLE_END);
    qz_sampler_free(&s);
}

} // namespace

#include "qz_test_drivers.h"

namespace {

struct PartitionCase {
    long nrec;
    int p;
    long held;
    int partitioned;
};

TEST(Partition, HoldsOutExactlyTheRest)
{
    const PartitionCase cases[] = {
        {1000, 70, 300, 1}, {1000, 0, 1000, 1}, {1000, 100, 0, 0}, {1000, 150, 0, 0},
        {7, 50, 4, 1},      {25001, 33, 16751, 1}, {0, 50, 0, 1},
    };
    for (const PartitionCase &c : cases) {
        qzt_fix::test_host host;
        qzd *d = qz_data_alloc(0);
        d->nrec = c.nrec;
        qzt *root = qz_tree_create(d);
        ASSERT_NE(root, nullptr);
        // The context is set before the partition, since the status reports counted below arrive
        // through the host.
        qz_tree_set_ctx(root, host.ctx);
        ASSERT_EQ(qz_data_partition(root, c.p), 0);
        qzi *info = root->info;
        EXPECT_EQ(info->partitioned, c.partitioned) << c.nrec << " " << c.p;
        long set = 0;
        // Without a partition sample is null and its size 0, so each bit reads 0 and the count
        // still matches held = 0.
        for (long j = 0; j < c.nrec; j++)
            set += qz_sample_bit(info->sample, info->sample_bytes, (uint32_t)j);
        EXPECT_EQ(set, c.held) << c.nrec << " " << c.p;
        if (c.partitioned) {
            // 25001 records need 25008 / 8 = 3126 bytes and 35000 / 10000 + 1 = 4 reports. An
            // empty data set still reports once.
            EXPECT_EQ(info->sample_bytes, (uint32_t)((c.nrec + 7) / 8));
            // status at record 0, every 10000 records and at the end
            EXPECT_EQ((long)host.statuses.size(), (c.nrec + 9999) / 10000 + 1);
        } else {
            EXPECT_EQ(info->sample, nullptr);
            EXPECT_EQ(info->sample_bytes, 0u);
        }
        qz_node_free(root);
        qz_data_free(d);
    }
}

// The 50 percent call puts a sample in place first. The second call must clear both the flag and
// the pointer, or code that looks at either one would still see records held out.
TEST(Partition, HundredPercentRemovesASampleInForce)
{
    qzt_fix::test_host host;
    qzd *d = qz_data_alloc(0);
    d->nrec = 100;
    qzt *root = qz_tree_create(d);
    qz_tree_set_ctx(root, host.ctx);
    ASSERT_EQ(qz_data_partition(root, 50), 0);
    EXPECT_EQ(root->info->partitioned, 1);
    ASSERT_NE(root->info->sample, nullptr);
    ASSERT_EQ(qz_data_partition(root, 100), 0);
    EXPECT_EQ(root->info->partitioned, 0);
    EXPECT_EQ(root->info->sample, nullptr);
    qz_node_free(root);
    qz_data_free(d);
}

} // namespace
