// How much of a token is pattern (see hcserver.h): a token that repeats a
// shorter text, or that a simple compressor of repeats and steps shrinks to
// well below its length, holds far fewer random bits than its alphabet
// suggests.
#include "hcserver.h"

#include <algorithm>
#include <vector>

namespace {

// A match must be this long to be worth a reference, which costs as much as
// three characters.
const size_t TOKEN_MATCH_LEAST = 4;
const size_t TOKEN_MATCH_COST = 3;

// The length of text when each run that repeats an earlier stretch (the two
// may overlap) is replaced by a reference: literals count one each.
size_t token_packedLength(const std::vector<int> &text)
{
    const size_t n = text.size();
    size_t cost = 0;
    for (size_t i = 0; i < n;) {
        size_t best = 0;
        for (size_t j = 0; j < i; ++j) {
            size_t l = 0;
            while (i + l < n && text[j + l] == text[i + l])
                ++l;
            best = std::max(best, l);
        }
        if (best >= TOKEN_MATCH_LEAST) {
            cost += TOKEN_MATCH_COST;
            i += best;
        } else {
            cost += 1;
            i += 1;
        }
    }
    return cost;
}

} // namespace

size_t hcserver_token_period(const std::string &text)
{
    const size_t n = text.size();
    for (size_t p = 1; p < n; ++p) {
        size_t i = 0;
        while (i + p < n && text[i] == text[i + p])
            ++i;
        if (i + p == n)
            return p;
    }
    return n;
}

bool hcserver_token_is_patterned(const std::string &token)
{
    // The '=' that pad a base64 text are no part of the pattern.
    std::string body = token;
    while (!body.empty() && body.back() == '=')
        body.pop_back();
    const size_t n = body.size();
    if (n < 2)
        return false;
    // A repeated shorter text ("abab...", "passwordpasswordpass").
    if (2 * hcserver_token_period(body) <= n)
        return true;
    // Repeats, and steps between neighbours ("abcdef...", "acegi..."): the
    // text or its differences packed to under three quarters of its length.
    std::vector<int> chars(body.begin(), body.end()), steps;
    for (size_t i = 1; i < n; ++i)
        steps.push_back((static_cast<unsigned char>(body[i]) - static_cast<unsigned char>(body[i - 1]) + 256) % 256);
    const size_t packed = std::min(token_packedLength(chars), 1 + token_packedLength(steps));
    return 4 * packed < 3 * n;
}
