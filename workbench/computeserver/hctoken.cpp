// How much of a token is pattern (see hcserver.h): a token that repeats a
// shorter text, or that a simple compressor of repeats and steps shrinks to
// well below its length, holds far fewer random bits than its alphabet
// suggests.
#include "hcserver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/random.h>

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

namespace {

const char TOKEN_BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of a base64 character of either alphabet (standard "+/", or
// the URL one, "-_"), -1 for any other; kind tells which alphabet's two
// symbols it is of (0 for letters and digits).
int token_value(char c, int &kind)
{
    kind = 0;
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    kind = c == '+' || c == '/' ? 1 : c == '-' || c == '_' ? 2 : -1;
    return kind < 0 ? -1 : c == '+' || c == '-' ? 62 : 63;
}

// log of the chance of k successes in n trials of chance p.
double token_logPmf(long n, long k, double p)
{
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(p) +
           (n - k) * std::log1p(-p);
}

// The chance of a count at least as far from what chance gives as k is,
// on its side (the larger tail is never taken).
double token_tail(long n, long k, double p)
{
    const bool above = k > n * p;
    double sum = 0;
    for (long i = k; above ? i <= n : i >= 0; i += above ? 1 : -1)
        sum += std::exp(token_logPmf(n, i, p));
    return sum;
}

// Where a key lies on a keyboard (row, column), row -1 for none.
std::pair<int, int> token_key(char c)
{
    static const char *const rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const char low = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; rows[r][k]; ++k)
            if (rows[r][k] == low)
                return {r, k};
    return {-1, 0};
}

// A less likely than this by chance is taken for a pattern.
const double TOKEN_UNLIKELY = 1e-9;

} // namespace

namespace {

// Whether the characters of a token are as chance spreads them over an
// alphabet of size letters: as many different ones as chance gives (at
// least half), and digits (and, in base64, letters of each case) in their
// shares; and no walk over the keyboard (at most two thirds of
// neighbouring characters on neighbouring or the same keys).
bool token_charsLikeChance(const std::string &body, double size)
{
    const long n = static_cast<long>(body.size());
    long lower = 0, upper = 0, digits = 0;
    std::vector<bool> seen(256, false);
    for (char c : body) {
        lower += c >= 'a' && c <= 'z';
        upper += c >= 'A' && c <= 'Z';
        digits += c >= '0' && c <= '9';
        seen[static_cast<unsigned char>(c)] = true;
    }
    const double expected = size * (1.0 - std::pow((size - 1) / size, static_cast<double>(n)));
    if (2.0 * static_cast<double>(std::count(seen.begin(), seen.end(), true)) < expected)
        return false;
    if (token_tail(n, digits, 10.0 / size) < TOKEN_UNLIKELY)
        return false;
    if (size == 64 && (token_tail(n, lower, 26.0 / 64) < TOKEN_UNLIKELY || token_tail(n, upper, 26.0 / 64) < TOKEN_UNLIKELY))
        return false;
    long near = 0;
    for (long i = 1; i < n; ++i) {
        auto a = token_key(body[static_cast<size_t>(i - 1)]), b = token_key(body[static_cast<size_t>(i)]);
        near += a.first >= 0 && b.first >= 0 && std::abs(a.first - b.first) <= 1 && std::abs(a.second - b.second) <= 1;
    }
    return 3 * near <= 2 * (n - 1);
}

// Whether the bytes a token stands for are as chance makes them: not a
// text (printable characters far above their share of 98 in 256, as a
// phrase with a few other bytes added), no byte value far above its share
// of one in 256 (every second byte zero, as a text in UTF-16), and no
// pattern.
bool token_bytesLikeChance(const std::string &bytes)
{
    const long n = static_cast<long>(bytes.size());
    long printable = 0;
    std::vector<long> counts(256, 0);
    for (char c : bytes) {
        printable += (c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r';
        ++counts[static_cast<unsigned char>(c)];
    }
    if (printable == n || (printable > n * 98.0 / 256 && token_tail(n, printable, 98.0 / 256) < TOKEN_UNLIKELY))
        return false;
    // Any of the 256 values may be the most frequent one.
    const long most = *std::max_element(counts.begin(), counts.end());
    if (most > 1 && 256 * token_tail(n, most, 1.0 / 256) < TOKEN_UNLIKELY)
        return false;
    return !hcserver_token_is_patterned(bytes);
}

// The bytes of hexadecimal digits (either case, an even count).
std::string token_fromHex(const std::string &text)
{
    std::string bytes;
    auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<char>(value(text[i]) * 16 + value(text[i + 1])));
    return bytes;
}

} // namespace

bool hcserver_token_is_strong(const std::string &token)
{
    const bool hexDigits = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    std::string body, bytes;
    if (hexDigits) {
        // Hexadecimal digits of one case, two for each of at least
        // HCSERVER_TOKEN_BYTES bytes.
        const bool oneCase = std::none_of(token.begin(), token.end(), [](char c) { return c >= 'a' && c <= 'f'; }) ||
                             std::none_of(token.begin(), token.end(), [](char c) { return c >= 'A' && c <= 'F'; });
        if (!oneCase || token.size() % 2 != 0 || token.size() < 2 * HCSERVER_TOKEN_BYTES)
            return false;
        body = token;
        for (char &c : body)
            c = static_cast<char>(c >= 'A' && c <= 'F' ? c | 0x20 : c);
        bytes = token_fromHex(body);
        if (!token_charsLikeChance(body, 16))
            return false;
    } else {
        // Up to two '=' pad a base64 text to a multiple of four.
        size_t pad = 0;
        while (pad < 2 && pad < token.size() && token[token.size() - 1 - pad] == '=')
            ++pad;
        body = token.substr(0, token.size() - pad);
        if ((pad > 0 && token.size() % 4 != 0) || body.size() < HCSERVER_TOKEN_CHARS)
            return false;
        int kinds = 0;
        unsigned bits = 0, held = 0;
        for (char c : body) {
            int kind = 0;
            const int v = token_value(c, kind);
            if (v < 0)
                return false; // not base64
            kinds |= kind == 1 ? 1 : kind == 2 ? 2 : 0;
            held = (held << 6) | static_cast<unsigned>(v);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes.push_back(static_cast<char>((held >> bits) & 0xFF));
            }
        }
        // One alphabet's symbols.
        if (kinds == 3 || !token_charsLikeChance(body, 64))
            return false;
    }
    if (!token_bytesLikeChance(bytes))
        return false;
    // No pattern in it, nor in every second or third of its characters
    // (interleaved sequences).
    if (hcserver_token_is_patterned(body))
        return false;
    for (size_t step : {2, 3})
        for (size_t phase = 0; phase < step; ++phase) {
            std::string every;
            for (size_t i = phase; i < body.size(); i += step)
                every.push_back(body[i]);
            if (hcserver_token_is_patterned(every))
                return false;
        }
    return true;
}

std::string hcserver_make_token()
{
    for (;;) {
        unsigned char random[HCSERVER_TOKEN_BYTES];
        size_t got = 0;
        while (got < sizeof random) {
            const ssize_t n = getrandom(random + got, sizeof random - got, 0);
            if (n < 0)
                return std::string();
            got += static_cast<size_t>(n);
        }
        std::string text;
        for (size_t i = 0; i < sizeof random; i += 3) {
            unsigned v = static_cast<unsigned>(random[i]) << 16;
            if (i + 1 < sizeof random)
                v |= static_cast<unsigned>(random[i + 1]) << 8;
            if (i + 2 < sizeof random)
                v |= random[i + 2];
            text.push_back(TOKEN_BASE64[(v >> 18) & 63]);
            text.push_back(TOKEN_BASE64[(v >> 12) & 63]);
            text.push_back(i + 1 < sizeof random ? TOKEN_BASE64[(v >> 6) & 63] : '=');
            text.push_back(i + 2 < sizeof random ? TOKEN_BASE64[v & 63] : '=');
        }
        // Chance alone makes a token that looks patterned once in about a
        // billion: another is drawn.
        if (hcserver_token_is_strong(text))
            return text;
    }
}
