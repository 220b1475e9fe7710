// Replay driver for fuzz targets built without libFuzzer.
//
// Runs the target over every file of the seed corpus, then over a fixed-seed
// series of mutations of those seeds (bit flips, interesting byte values,
// truncation, deletion, insertion and duplication of byte ranges). The series
// is the same on every run, so a failure found by the suite is reproducible;
// the sanitizers turn a bad access into a failed test.
//
//   <target> [--runs N] [--seed S] [--corpus DIR] [FILE...]
// Files given on the command line are run once each and nothing else.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

Bytes read_file(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void run_one(const Bytes &input)
{
    // A copy in a buffer of exactly the input's size lets the address
    // sanitizer see a read one byte past the end.
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(input.empty() ? 1 : input.size()));
    if (!input.empty())
        std::memcpy(copy, input.data(), input.size());
    LLVMFuzzerTestOneInput(copy, input.size());
    std::free(copy);
}

void mutate(Bytes &data, std::mt19937_64 &rng)
{
    static const uint8_t interesting[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x20};
    auto below = [&rng](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    int steps = 1 + static_cast<int>(below(4));
    for (int s = 0; s < steps; ++s) {
        switch (below(7)) {
        case 0:
            if (!data.empty())
                data[below(data.size())] ^= static_cast<uint8_t>(1u << below(8));
            break;
        case 1:
            if (!data.empty())
                data[below(data.size())] = interesting[below(sizeof interesting)];
            break;
        case 2:
            data.resize(below(data.size() + 1));
            break;
        case 3:
            if (!data.empty()) {
                size_t at = below(data.size());
                size_t len = 1 + below(std::min<size_t>(16, data.size() - at));
                data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + len));
            }
            break;
        case 4: {
            size_t at = below(data.size() + 1);
            size_t len = 1 + below(16);
            Bytes ins(len);
            for (auto &b : ins)
                b = static_cast<uint8_t>(rng());
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), ins.begin(), ins.end());
            break;
        }
        case 5:
            if (!data.empty()) {
                size_t at = below(data.size());
                size_t len = 1 + below(std::min<size_t>(64, data.size() - at));
                Bytes dup(data.begin() + static_cast<std::ptrdiff_t>(at),
                          data.begin() + static_cast<std::ptrdiff_t>(at + len));
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(below(data.size() + 1)),
                            dup.begin(), dup.end());
            }
            break;
        default:
            if (data.size() >= 4) {
                // Overwrite a 32-bit word with a large or small count.
                size_t at = below(data.size() - 3);
                uint32_t v = below(2) ? 0xFFFFFFFFu - static_cast<uint32_t>(below(4))
                                      : static_cast<uint32_t>(below(3));
                std::memcpy(&data[at], &v, 4);
            }
            break;
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    long runs = 20000;
    unsigned long long seed = 0x5EED;
    std::vector<std::string> corpus_dirs, files;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atol(argv[++i]);
        else if (arg == "--seed" && i + 1 < argc)
            seed = std::strtoull(argv[++i], nullptr, 0);
        else if (arg == "--corpus" && i + 1 < argc)
            corpus_dirs.push_back(argv[++i]);
        else
            files.push_back(arg);
    }

    if (!files.empty()) {
        for (const auto &f : files)
            run_one(read_file(f));
        return 0;
    }

    std::vector<Bytes> seeds;
    for (const auto &dir : corpus_dirs) {
        std::error_code ec;
        std::vector<std::filesystem::path> paths;
        for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
            if (entry.is_regular_file())
                paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const auto &p : paths)
            seeds.push_back(read_file(p));
    }
    seeds.push_back(Bytes{});
    for (const auto &s : seeds)
        run_one(s);

    std::mt19937_64 rng(seed);
    for (long i = 0; i < runs; ++i) {
        Bytes data = seeds[rng() % seeds.size()];
        mutate(data, rng);
        run_one(data);
    }
    std::printf("fuzz: %zu seeds, %ld mutated inputs, no failure\n", seeds.size(), runs);
    return 0;
}
