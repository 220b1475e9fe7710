// msgcat_compile: build-time compiler of message catalogues. Reads a plain
// text source and writes the binary catalogue that the programs read
// (layout in misc/msgcat.cpp).
//
// Source lines:
//   # a comment            (also blank lines: ignored)
//   <set> <number> <text>  one message; the text is the rest of the line
//                          after one blank or tab, with backslash escapes
//                          (\n, \t, \\, octal and \x hexadecimal)
// Sets and numbers count from 1 (set up to 255, number up to 0xFFFFFF);
// every id may appear once in a source. Numbers left out of a set have no
// text.
//
//   msgcat_compile <source> [<overlay>...] <catalogue>
//
// An overlay (a language's own texts) is a source of the same form laid
// over the first one: each of its texts replaces the text of that id, or
// adds it. A language that translates a few texts thus still has every
// other text, in English.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "msgcat.h"
#include "stresc.h"

namespace {

using Sets = std::map<unsigned long, std::map<unsigned long, std::string>>;

bool parse_number(const char *&p, unsigned long max, unsigned long &out)
{
    char *end = nullptr;
    if (*p < '0' || *p > '9')
        return false;
    errno = 0;
    out = std::strtoul(p, &end, 10);
    if (errno || out == 0 || out > max)
        return false;
    p = end;
    return true;
}

// Reads one source into sets; with replace set (an overlay) an id that is
// already there takes the new text, else it is refused.
bool parse_source(const char *path, Sets &sets, bool replace)
{
    Sets own; // the ids of this source, each once

    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open: %s\n", path, std::strerror(errno));
        return false;
    }
    std::string line;
    for (int lineno = 1; std::getline(in, line); ++lineno) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const char *p = line.c_str() + first;
        unsigned long set = 0, number = 0;
        bool ok = parse_number(p, 255, set) && (*p == ' ' || *p == '\t');
        if (ok) {
            while (*p == ' ' || *p == '\t')
                ++p;
            ok = parse_number(p, 0xFFFFFF, number) && (*p == ' ' || *p == '\t' || *p == 0);
        }
        if (!ok) {
            std::fprintf(stderr, "%s:%d: expected <set> <number> <text>\n", path, lineno);
            return false;
        }
        if (*p)
            ++p; // the one separator before the text
        std::vector<char> text(std::strlen(p) + 1);
        stresc_decode(text.data(), p, static_cast<int>(text.size()));
        if (!own[set].emplace(number, text.data()).second ||
            (!replace && sets[set].count(number) != 0)) {
            std::fprintf(stderr, "%s:%d: message %lu of set %lu given twice\n", path, lineno,
                         number, set);
            return false;
        }
    }
    for (auto &[set, texts] : own)
        for (auto &[number, text] : texts)
            sets[set][number] = std::move(text);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <source> [<overlay>...] <catalogue>\n", argv[0]);
        return 2;
    }
    Sets sets;
    for (int i = 1; i < argc - 1; ++i)
        if (!parse_source(argv[i], sets, i > 1))
            return 1;

    const unsigned long nsets = sets.empty() ? 0 : sets.rbegin()->first;
    std::vector<std::vector<const char *>> texts(nsets);
    std::vector<msgcat_text_set> table(nsets);
    for (unsigned long s = 0; s < nsets; ++s) {
        auto it = sets.find(s + 1);
        if (it != sets.end() && !it->second.empty()) {
            texts[s].assign(it->second.rbegin()->first, nullptr);
            for (const auto &[number, text] : it->second)
                texts[s][number - 1] = text.c_str();
        }
        table[s].count = static_cast<uint32_t>(texts[s].size());
        table[s].texts = texts[s].data();
    }
    const char *out = argv[argc - 1];
    if (msgcat_write(out, static_cast<uint32_t>(nsets), table.data()) != 0) {
        std::fprintf(stderr, "%s: cannot write: %s\n", out, std::strerror(errno));
        return 1;
    }
    return 0;
}
