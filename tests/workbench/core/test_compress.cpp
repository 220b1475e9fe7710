// Chained buffers and the streaming codec: hand-computed encoded forms,
// round trips fed whole and in small pieces, and refusal of bad input.

#include "compress_helpers.h"
#include "hc_compress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

Bytes bytes_of(const std::string &s)
{
    return Bytes(s.begin(), s.end());
}

// The parentheses pick the constructor for n copies of v. Braces would ask for a list of two
// elements instead.
Bytes repeat(uint8_t v, size_t n)
{
    return Bytes(n, v);
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The standard fixes the output of mt19937, so one seed gives the same bytes on every run and a
// failure can be repeated.
Bytes random_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

// Words drawn from a small vocabulary with skewed frequencies, like the
// text files of a study.
Bytes text_bytes(size_t n, uint32_t seed)
{
    static const char *words[] = {"field", "agent", "the", "value", "model", "0.25", "study",
                                  "category", "1", ";", "table", "\r\n", "goal", "bin"};
    std::mt19937 rng(seed);
    // Index 0 is drawn with probability 0.25, index 1 with 0.1875, index 2 with about 0.14 and so
    // on; the modulo below folds the long tail back into the table. The standard does not fix how
    // the distribution uses the generator, so tests may rely on the general shape of this text but
    // not on its exact bytes.
    std::geometric_distribution<int> pick(0.25);
    std::string s;
    while (s.size() < n) {
        s += words[static_cast<size_t>(pick(rng)) % std::size(words)];
        s += ' ';
    }
    // The loop stops only after a whole word and its space, so the text can be longer than n; this
    // cuts it to size, possibly inside a word.
    s.resize(n);
    return bytes_of(s);
}

// Runs of random lengths (many above 254) of a few values, 0xFF among them.
Bytes run_bytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    // 0xFF is the run-length escape, while 0xFE and 0x04 are also the largest and smallest count
    // of a coded run. Using them as data shows whether the expander confuses a value with a count.
    const uint8_t values[] = {0x00, 0xFF, 0x41, 0xFE, 0x04};
    Bytes b;
    while (b.size() < n) {
        Bytes run = repeat(values[rng() % std::size(values)], 1 + rng() % 600);
        b.insert(b.end(), run.begin(), run.end());
    }
    b.resize(n);
    return b;
}

// The buffer sizes of the study transfer. Copying needs room for each
// piece, so its input goes in pieces of the output size.
CodecRun compress_whole(int16_t method, const Bytes &in)
{
    return codec_run(method, COMPRESS_DIR_COMPRESS, in, method == COMPRESS_COPY ? 2048 : 0, 2048);
}

// Counterpart of compress_whole with larger pieces. A piece argument of 0 hands the input over
// uncut; only copying is cut up, to the output size.
CodecRun expand_whole(int16_t method, const Bytes &in)
{
    return codec_run(method, COMPRESS_DIR_EXPAND, in, method == COMPRESS_COPY ? 10240 : 0, 10240);
}

// ---------------------------------------------------------------------------
// Chained buffer

TEST(ChainBuffer, AppendAcrossChunksReadsBackAndFreesReadChunks)
{
    ChainBuffer *b = nullptr;
    ASSERT_EQ(buf_create_buffer(&b), 0);
    // Three full chunks and 100 bytes more need a fourth chunk. The second append must go on at
    // the byte where the first stopped, or the chunk count and the end offset checked below would
    // not hold.
    const Bytes data = random_bytes(3 * BUF_CHUNK_SIZE + 100, 7);
    ASSERT_EQ(buf_append_buf(b, data.data(), 1000), 0);
    ASSERT_EQ(buf_append_buf(b, data.data() + 1000, static_cast<uint32_t>(data.size() - 1000)), 0);
    EXPECT_EQ(b->chunkCount, 4u);
    EXPECT_EQ(b->end, data.size());
    Bytes back;
    uint8_t c = 0, peeked = 0;
    // Peeking must not consume: the byte it shows has to be the one that the following read
    // returns.
    while (buf_peek_char(b, &peeked) == 0) {
        ASSERT_EQ(buf_next_char(b, &c), 0);
        ASSERT_EQ(c, peeked);
        back.push_back(c);
        // Reading the last byte of a chunk frees that chunk at once, and the read offset starts
        // again at 0 in the next one.
        if (back.size() == BUF_CHUNK_SIZE) {
            EXPECT_EQ(b->chunkCount, 3u);
            EXPECT_EQ(b->read, 0u);
        }
    }
    EXPECT_EQ(back, data);
    // An empty buffer answers -1, which is also what ends the read loops in these tests.
    EXPECT_EQ(buf_next_char(b, &c), -1);
    EXPECT_EQ(buf_free_buffer(&b), 0);
    EXPECT_EQ(b, nullptr);
}

TEST(ChainBuffer, SaveLastRestoresBytesAcrossAFreedChunk)
{
    ChainBuffer *b = nullptr;
    ASSERT_EQ(buf_create_buffer(&b), 0);
    const Bytes data = random_bytes(BUF_CHUNK_SIZE + 3, 11);
    ASSERT_EQ(buf_append_buf(b, data.data(), static_cast<uint32_t>(data.size())), 0);
    uint8_t c;
    while (buf_next_char(b, &c) == 0) {
    }
    EXPECT_EQ(b->chunkCount, 1u);  // the first chunk went when it was read
    // 13 bytes are more than the buffer remembers, so the request is refused as a whole and not
    // cut down to what is there.
    EXPECT_EQ(buf_savelast(b, 13), -1);
    // Only 3 bytes lie in the chunk that is left, so 5 of these 8 come from the chunk already
    // freed. The buffer must therefore remember recent bytes apart from its chunks.
    ASSERT_EQ(buf_savelast(b, 8), 0);
    ASSERT_EQ(buf_restorelast(b, 8), 0);
    Bytes back;
    while (buf_next_char(b, &c) == 0)
        back.push_back(c);
    EXPECT_EQ(back, Bytes(data.end() - 8, data.end()));
    buf_free_buffer(&b);
}

TEST(ChainBuffer, RestoreGivesAtMostTheRememberedBytes)
{
    ChainBuffer *b = nullptr;
    ASSERT_EQ(buf_create_buffer(&b), 0);
    const Bytes data = bytes_of("abcdef");
    ASSERT_EQ(buf_append_buf(b, data.data(), 6), 0);
    uint8_t c;
    while (buf_next_char(b, &c) == 0) {
    }
    ASSERT_EQ(buf_savelast(b, 3), 0);
    // Three bytes, "def", are saved but two are asked for. The restore counts from the end, so it
    // gives "ef" and not "de".
    ASSERT_EQ(buf_restorelast(b, 2), 0);
    Bytes back;
    while (buf_next_char(b, &c) == 0)
        back.push_back(c);
    EXPECT_EQ(back, bytes_of("ef"));
    buf_free_buffer(&b);
}

// ---------------------------------------------------------------------------
// Encoded forms worked out by hand from the stream formats

struct Golden {
    // Also used as the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores, as GoogleTest demands.
    const char *name;
    int16_t method;
    Bytes plain;
    Bytes encoded;
};

std::vector<Golden> golden_cases()
{
    // Neither the escape nor any count used in the table, so an encoder that swaps count and value
    // cannot pass by chance.
    const uint8_t v = 0x37;
    // A run of 4 or more becomes 0xFF, count, value; shorter ones stay literal. The count stops at
    // 254 because 0xFF after the escape means one literal 0xFF. Thus 300 bytes give a run of 254
    // and one of 46 (0x2E), while 255 give a run of 254 and a single byte. Huffman bits fill each
    // byte from the top, and the last byte is padded with zeros: "AB" is 1, 01000001, 00,
    // 01000010, 01, which is 21 bits or A0 88 48.
    return {
        {"rle_empty", COMPRESS_RLE, {}, {}},
        {"rle_run_of_five", COMPRESS_RLE, repeat(0x41, 5), {0xFF, 0x05, 0x41}},
        {"rle_run_of_three", COMPRESS_RLE, repeat(0x41, 3), {0x41, 0x41, 0x41}},
        {"rle_run_of_four", COMPRESS_RLE, repeat(0x41, 4), {0xFF, 0x04, 0x41}},
        {"rle_single_escape", COMPRESS_RLE, {0xFF}, {0xFF, 0xFF}},
        {"rle_three_escapes", COMPRESS_RLE, repeat(0xFF, 3), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"rle_run_of_escapes", COMPRESS_RLE, repeat(0xFF, 9), {0xFF, 0x09, 0xFF}},
        {"rle_run_of_254", COMPRESS_RLE, repeat(v, 254), {0xFF, 0xFE, v}},
        {"rle_run_of_255", COMPRESS_RLE, repeat(v, 255), {0xFF, 0xFE, v, v}},
        {"rle_run_of_258", COMPRESS_RLE, repeat(v, 258), {0xFF, 0xFE, v, 0xFF, 0x04, v}},
        {"rle_run_of_300", COMPRESS_RLE, repeat(v, 300), {0xFF, 0xFE, v, 0xFF, 0x2E, v}},
        {"rle_mixed", COMPRESS_RLE, bytes_of("ABBBBC"), {0x41, 0xFF, 0x04, 0x42, 0x43}},
        // END alone is the single bit 0.
        {"huffman_empty", COMPRESS_HUFFMAN, {}, {0x00}},
        // ESCAPE (1), 'A' (01000001), END (1): 1010 0000 11.
        {"huffman_one_byte", COMPRESS_HUFFMAN, bytes_of("A"), {0xA0, 0xC0}},
        // The second 'A' has its own code 01, END then is 01.
        {"huffman_repeat", COMPRESS_HUFFMAN, bytes_of("AA"), {0xA0, 0xA8}},
        // 'B' is ESCAPE (00) and 01000010, END is 01.
        {"huffman_two_new_bytes", COMPRESS_HUFFMAN, bytes_of("AB"), {0xA0, 0x88, 0x48}},
        {"copy", COMPRESS_COPY, bytes_of("plain"), bytes_of("plain")},
    };
}

// GoogleTest finds this function through the argument's namespace, so it must stay in the same
// namespace as the type. Without it, failures would show the object's raw bytes.
void PrintTo(const Golden &c, std::ostream *os)
{
    *os << c.name;
}

class GoldenTest : public testing::TestWithParam<Golden> {};

TEST_P(GoldenTest, CompressesToTheHandComputedBytes)
{
    const Golden &g = GetParam();
    const CodecRun whole = compress_whole(g.method, g.plain);
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(whole.output, g.encoded);
    if (g.method == COMPRESS_RLE)
        return;  // runs end at every call, so single bytes are coded alone
    // Feeding one byte per call must not change the stream: the Huffman coder has to carry
    // unfinished bits from call to call and may not pad between them.
    const CodecRun single = codec_run(g.method, COMPRESS_DIR_COMPRESS, g.plain, 1, 2048);
    ASSERT_EQ(single.status, 0);
    EXPECT_EQ(single.output, g.encoded);
}

TEST_P(GoldenTest, ExpandsBackWholeAndByteByByte)
{
    const Golden &g = GetParam();
    const CodecRun whole = expand_whole(g.method, g.encoded);
    ASSERT_EQ(whole.status, 0);
    EXPECT_EQ(whole.output, g.plain);
    // With single-byte input, the escape, count and value of a run arrive in three separate calls,
    // and a Huffman code may be split between two, so the expander must keep its position inside a
    // code. 256 is the smallest output size that the run-length method accepts.
    const CodecRun single = codec_run(g.method, COMPRESS_DIR_EXPAND, g.encoded, 1, 256);
    ASSERT_EQ(single.status, 0);
    EXPECT_EQ(single.output, g.plain);
}

INSTANTIATE_TEST_SUITE_P(Codec, GoldenTest, testing::ValuesIn(golden_cases()),
                         [](const testing::TestParamInfo<Golden> &info) { return info.param.name; });

TEST(Compress, RunsDoNotCrossCalls)
{
    // Each call writes its pending run, so a run fed in two calls is coded
    // as two runs.
    const CodecRun split = codec_run(COMPRESS_RLE, COMPRESS_DIR_COMPRESS, repeat(0x41, 10), 5, 256);
    ASSERT_EQ(split.status, 0);
    // One call with all ten bytes would give FF 0A 41. The split form is longer but expands to the
    // same data.
    EXPECT_EQ(split.output, (Bytes{0xFF, 0x05, 0x41, 0xFF, 0x05, 0x41}));
}

// ---------------------------------------------------------------------------
// Round trips

struct RoundTrip {
    const char *name;
    Bytes data;
};

// Inputs for every method, chosen for their edge cases. In the doubled table of byte values, the
// first pass makes the Huffman coder escape each value once, and the second finds all of them
// already known.
std::vector<RoundTrip> round_trip_data()
{
    Bytes everyByte(256);
    for (int i = 0; i < 256; ++i)
        everyByte[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    return {
        {"empty", {}},
        {"one_byte", {0xFF}},
        {"every_byte_value", concat({everyByte, everyByte})},
        {"text", text_bytes(100000, 1)},
        {"random", random_bytes(70000, 2)},
        {"constant", repeat(0x00, 90000)},
        {"constant_escape", repeat(0xFF, 5000)},
        {"runs", run_bytes(60000, 3)},
        // Enough text to rebuild the Huffman tree several times, with
        // a new byte value arriving after the first rebuild.
        {"text_then_new_bytes", concat({text_bytes(80000, 4), everyByte, text_bytes(2000, 5)})},
    };
}

void PrintTo(const RoundTrip &c, std::ostream *os)
{
    *os << c.name;
}

class RoundTripTest : public testing::TestWithParam<std::tuple<int16_t, RoundTrip>> {};

TEST_P(RoundTripTest, ExpandGivesTheInputBackWholeOrInPieces)
{
    const int16_t method = std::get<0>(GetParam());
    const Bytes &data = std::get<1>(GetParam()).data;
    const CodecRun packed = compress_whole(method, data);
    ASSERT_EQ(packed.status, 0);
    // The encoded stream does not depend on how the input was cut up,
    // except for run-length runs, which end at every call.
    const CodecRun packedOdd =
        codec_run(method, COMPRESS_DIR_COMPRESS, data, method == COMPRESS_COPY ? 300 : 1000, 300);
    // A piece of 1000 bytes can encode to more than the 300 bytes of room, so the codec has to
    // hold back the rest and deliver it in later calls without loss or reordering.
    ASSERT_EQ(packedOdd.status, 0);
    if (method != COMPRESS_RLE) {
        EXPECT_EQ(packedOdd.output, packed.output);
    }

    // For run-length coding the two streams can differ and must still expand to the same data. A
    // piece of 1000 equal bytes ends as runs of 254, 254, 254 and 238, where uncut input would go
    // on with another 254.
    for (const CodecRun *p : {&packed, &packedOdd}) {
        const CodecRun whole = expand_whole(method, p->output);
        ASSERT_EQ(whole.status, 0);
        EXPECT_TRUE(whole.output == data);
        const CodecRun single = codec_run(method, COMPRESS_DIR_EXPAND, p->output, 1, 256);
        ASSERT_EQ(single.status, 0);
        EXPECT_TRUE(single.output == data);
    }
}

// Three methods times nine inputs make 27 tests.
INSTANTIATE_TEST_SUITE_P(Codec, RoundTripTest,
                         testing::Combine(testing::Values(COMPRESS_COPY, COMPRESS_HUFFMAN, COMPRESS_RLE),
                                          testing::ValuesIn(round_trip_data())),
                         [](const auto &info) {
                             // The data name alone would appear once for each method, and
                             // GoogleTest needs unique names, so the method number goes in front.
                             return std::string("method") + std::to_string(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(Compress, SizesShowWhatEachMethodIsFor)
{
    const Bytes text = text_bytes(50000, 9);
    const Bytes noise = random_bytes(50000, 10);
    const Bytes flat = repeat(0x20, 50000);
    EXPECT_LT(compress_whole(COMPRESS_HUFFMAN, text).output.size(), text.size() * 3 / 4);
    // 50000 equal bytes are 196 runs of 254 and one of 216. At 3 bytes a run that makes 591, which
    // leaves a little slack below 700.
    EXPECT_LT(compress_whole(COMPRESS_RLE, flat).output.size(), 700u);
    // Incompressible data grows by at most a small fraction.
    EXPECT_LT(compress_whole(COMPRESS_HUFFMAN, noise).output.size(), noise.size() * 102 / 100);
    // In noise, nearly all growth comes from single 0xFF bytes, which are doubled. They are about
    // one byte in 256, or 0.4 percent, well under the 1 percent allowed.
    EXPECT_LT(compress_whole(COMPRESS_RLE, noise).output.size(), noise.size() * 101 / 100);
}

// ---------------------------------------------------------------------------
// Refusals and bad input

TEST(Compress, MethodTwoAndUnknownMethodsAreRefused)
{
    for (int16_t method : {int16_t{2}, int16_t{4}, int16_t{-1}}) {
        CompressState *s = nullptr;
        // compress_init takes any method number; the refusal comes with the first compress_buffer,
        // which also sets the length to 0.
        ASSERT_EQ(compress_init(&s, method, COMPRESS_DIR_COMPRESS), 0);
        uint8_t out[512];
        uint16_t length = sizeof out;
        EXPECT_EQ(compress_buffer(s, "abc", 3, out, &length), -1);
        EXPECT_EQ(length, 0);
        // The length is the room on entry and the bytes written on return, so it has to be set
        // again before each call.
        length = sizeof out;
        // Even when it reports -1, compress_end frees the state and clears the pointer, so a
        // caller has nothing left to release.
        EXPECT_EQ(compress_end(&s, out, &length), -1);
        EXPECT_EQ(s, nullptr);
    }
}

TEST(Compress, OutputBelowTheMethodMinimumIsRefusedWithoutTakingInput)
{
    CompressState *s = nullptr;
    ASSERT_EQ(compress_init(&s, COMPRESS_RLE, COMPRESS_DIR_COMPRESS), 0);
    uint8_t out[256];
    // One byte less than the run-length minimum of 256.
    uint16_t length = 255;
    EXPECT_EQ(compress_buffer(s, "AAAAA", 5, out, &length), -1);
    EXPECT_EQ(length, 0);
    length = 256;
    // A call without input would write out anything still held, so a length of 0 proves that the
    // refused call took none of the five bytes.
    ASSERT_EQ(compress_buffer(s, nullptr, 0, out, &length), 0);
    EXPECT_EQ(length, 0);  // nothing was buffered
    length = 256;
    ASSERT_EQ(compress_end(&s, out, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(s, nullptr);

    ASSERT_EQ(compress_init(&s, COMPRESS_COPY, COMPRESS_DIR_COMPRESS), 0);
    // Copying has no fixed minimum: the output needs room for the whole piece, so 4 is too small
    // for five bytes and 5 is just enough.
    length = 4;
    EXPECT_EQ(compress_buffer(s, "abcde", 5, out, &length), -1);
    length = 5;
    EXPECT_EQ(compress_buffer(s, "abcde", 5, out, &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::memcmp(out, "abcde", 5), 0);
    length = 256;
    EXPECT_EQ(compress_end(&s, out, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(s, nullptr);
}

TEST(Compress, EndWithANullStateGivesNothing)
{
    CompressState *s = nullptr;
    uint8_t out[8];
    uint16_t length = sizeof out;
    EXPECT_EQ(compress_end(&s, out, &length), 0);
    EXPECT_EQ(length, 0);
}

TEST(Compress, EndKeepsTheStateWhileItWritesOutput)
{
    // A Huffman stream whose buffered input does not fit in one call: the
    // first ends only drain, the last writes END and frees the state.
    CompressState *s = nullptr;
    ASSERT_EQ(compress_init(&s, COMPRESS_HUFFMAN, COMPRESS_DIR_COMPRESS), 0);
    const Bytes data = random_bytes(2000, 12);
    uint8_t out[600];
    // Room for only 5 bytes makes the codec accept all 2000 input bytes while keeping nearly all
    // of them inside the state.
    uint16_t length = 5;
    ASSERT_EQ(compress_buffer(s, data.data(), 2000, out, &length), 0);
    Bytes packed(out, out + length);
    int calls = 0;
    // Each call returns 0, whether or not more is to come; only the cleared pointer tells that the
    // stream is complete. A caller that stopped after the first call would lose data and leak the
    // state.
    while (s) {
        length = sizeof out;
        ASSERT_EQ(compress_end(&s, out, &length), 0);
        packed.insert(packed.end(), out, out + length);
        ++calls;
    }
    // Random bytes hardly shrink, so some 2000 bytes have to leave through a 600-byte buffer.
    EXPECT_GT(calls, 2);
    EXPECT_EQ(packed, compress_whole(COMPRESS_HUFFMAN, data).output);
}

struct BadStream {
    const char *name;
    int16_t method;
    Bytes encoded;
    // Output decoded ahead of the fault is still delivered, so a caller must check the status and
    // not take the presence of output as success.
    Bytes expandedBeforeTheFault;
};

std::vector<BadStream> bad_streams()
{
    // After the escape, only 4 to 254 (a run) and 0xFF (a literal) are valid, so 0 and 3 are
    // refused. The streams that are cut short look like unfinished input until no more comes, so
    // their fault can show only when the stream is ended.
    return {
        {"rle_escape_then_zero", COMPRESS_RLE, {0x41, 0xFF, 0x00, 0x42}, {0x41}},
        {"rle_escape_then_three", COMPRESS_RLE, {0xFF, 0x03, 0x42}, {}},
        {"rle_cut_after_escape", COMPRESS_RLE, {0x41, 0xFF}, {0x41}},
        {"rle_cut_inside_a_run", COMPRESS_RLE, {0x41, 0xFF, 0x09}, {0x41}},
        // ESCAPE, 'A', then ESCAPE (00) and 'A' again: a byte cannot be new twice.
        {"huffman_escape_of_a_known_byte", COMPRESS_HUFFMAN, {0xA0, 0x88, 0x20}, {0x41}},
        {"huffman_without_end", COMPRESS_HUFFMAN, {0xA0}, {}},
        {"huffman_cut_before_end", COMPRESS_HUFFMAN, {0xA0, 0x80}, {0x41}},
    };
}

void PrintTo(const BadStream &c, std::ostream *os)
{
    *os << c.name;
}

class BadStreamTest : public testing::TestWithParam<BadStream> {};

TEST_P(BadStreamTest, ExpansionIsRefused)
{
    const BadStream &b = GetParam();
    // 0 feeds the stream uncut and 1 feeds it byte by byte; the fault and the output before it
    // must be the same in both.
    for (size_t piece : {size_t{0}, size_t{1}}) {
        const CodecRun run = codec_run(b.method, COMPRESS_DIR_EXPAND, b.encoded, piece, 256);
        EXPECT_EQ(run.status, -1) << "piece " << piece;
        EXPECT_EQ(run.output, b.expandedBeforeTheFault) << "piece " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Codec, BadStreamTest, testing::ValuesIn(bad_streams()),
                         [](const testing::TestParamInfo<BadStream> &info) { return info.param.name; });

TEST(Compress, AStateThatMetCorruptInputRefusesFurtherCalls)
{
    CompressState *s = nullptr;
    ASSERT_EQ(compress_init(&s, COMPRESS_RLE, COMPRESS_DIR_EXPAND), 0);
    uint8_t out[256];
    uint16_t length = sizeof out;
    // A count of 1 is below the shortest coded run, so this is corrupt.
    const uint8_t bad[] = {0xFF, 0x01, 0x41};
    EXPECT_EQ(compress_buffer(s, bad, sizeof bad, out, &length), -1);
    length = sizeof out;
    // "A" would be valid input by itself. It is refused because the failure stays in the state,
    // which can then only be ended.
    EXPECT_EQ(compress_buffer(s, "A", 1, out, &length), -1);
    length = sizeof out;
    EXPECT_EQ(compress_end(&s, out, &length), -1);
    EXPECT_EQ(s, nullptr);
}

TEST(Compress, BytesAfterTheHuffmanEndAreIgnored)
{
    // A0 C0 is the complete stream for "A" with its END; the two bytes behind it must be neither
    // decoded nor reported as an error.
    const CodecRun run = expand_whole(COMPRESS_HUFFMAN, {0xA0, 0xC0, 0xFF, 0x12});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, bytes_of("A"));
}

} // namespace

namespace {

// The shape every adaptive tree must keep: weights never grow along the node
// table, an internal node weighs what its two children weigh, parent links
// and the leaf table point at each other, and children come in odd/even
// pairs (so that the odd one codes 0).
void expect_sound_tree(const HuffModel &m, const char *when)
{
    // The smallest tree is a root with the leaves for END and ESCAPE, hence 3 nodes. A failed
    // ASSERT returns only from this helper, and the calling test goes on.
    ASSERT_GE(m.nextFreeNode, 3) << when;
    ASSERT_LE(m.nextFreeNode, HUFF_NODES) << when;
    EXPECT_EQ(m.nodes[0].parent, -1) << when;
    // This order lets an update keep the codes optimal by swapping nodes instead of building the
    // tree anew.
    for (int32_t i = 1; i < m.nextFreeNode; ++i)
        ASSERT_LE(m.nodes[i].weight, m.nodes[i - 1].weight) << when << " node " << i;
    int leaves = 0;
    for (int32_t i = 0; i < m.nextFreeNode; ++i) {
        const HuffNode &n = m.nodes[i];
        if (n.childIsLeaf) {
            ++leaves;
            ASSERT_EQ(m.leaf[n.child], i) << when << " node " << i;
            continue;
        }
        // The root is node 0, so pairs start at 1, 3, 5 and so on. The child field names the odd
        // node, and its sibling is the next one.
        ASSERT_EQ(n.child % 2, 1) << when << " node " << i;
        // Children always stand behind their parent, so a walk down the tree cannot loop.
        ASSERT_GT(n.child, i) << when << " node " << i;
        ASSERT_LT(n.child + 1, m.nextFreeNode) << when << " node " << i;
        ASSERT_EQ(m.nodes[n.child].parent, i) << when << " node " << i;
        ASSERT_EQ(m.nodes[n.child + 1].parent, i) << when << " node " << i;
        ASSERT_EQ(n.weight, m.nodes[n.child].weight + m.nodes[n.child + 1].weight) << when << " node " << i;
    }
    // In a binary tree where every internal node has two children, n leaves need n - 1 internal
    // nodes.
    EXPECT_EQ(m.nextFreeNode, 2 * leaves - 1) << when;
    // A symbol not seen yet has a negative leaf entry. Equal counts show that no entry is left
    // over for a symbol without a leaf.
    int known = 0;
    for (int32_t s = 0; s < HUFF_SYMBOLS; ++s)
        known += m.leaf[s] >= 0;
    EXPECT_EQ(known, leaves) << when;
}

TEST(HuffmanModel, StaysSoundThroughUpdatesAndRebuildsAndMatchesTheExpander)
{
    // Skewed text long enough for several rebuilds, then every byte value.
    Bytes data = text_bytes(150000, 21);
    // Most of these values are new to the model, so leaves are added to a tree that has already
    // been rebuilt.
    for (int i = 0; i < 256; ++i)
        data.push_back(static_cast<uint8_t>(i));
    CompressState *enc = nullptr;
    CompressState *dec = nullptr;
    ASSERT_EQ(compress_init(&enc, COMPRESS_HUFFMAN, COMPRESS_DIR_COMPRESS), 0);
    ASSERT_EQ(compress_init(&dec, COMPRESS_HUFFMAN, COMPRESS_DIR_EXPAND), 0);
    expect_sound_tree(*enc->model, "initial");
    uint8_t packed[4096], plain[10240];
    Bytes back;
    bool sawRebuild = false;
    for (size_t at = 0; at < data.size(); at += 997) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(997, data.size() - at));
        uint16_t length = sizeof packed;
        // The root weighs as much as all leaves together and grows with each coded symbol, so only
        // a rebuild can make it smaller after a call than before.
        const uint32_t rootBefore = enc->model->nodes[0].weight;
        ASSERT_EQ(compress_buffer(enc, data.data() + at, n, packed, &length), 0);
        sawRebuild |= enc->model->nodes[0].weight < rootBefore;
        expect_sound_tree(*enc->model, "after compressing");
        uint16_t out = sizeof plain;
        ASSERT_EQ(compress_buffer(dec, packed, length, plain, &out), 0);
        back.insert(back.end(), plain, plain + out);
        expect_sound_tree(*dec->model, "after expanding");
    }
    EXPECT_TRUE(sawRebuild);
    // 256 byte values with END and ESCAPE are 258 leaves, so 2 * 258 - 1 = 515 nodes, and the
    // table is full.
    EXPECT_EQ(enc->model->nextFreeNode, HUFF_NODES);
    // END, then both sides hold the same tree.
    const HuffModel encoderModel = *enc->model;
    // The last compress_end frees the encoder's state, which is why its model was copied first.
    // Each part is expanded at once, so the decoder also receives END.
    while (enc) {
        uint16_t length = sizeof packed;
        ASSERT_EQ(compress_end(&enc, packed, &length), 0);
        uint16_t out = sizeof plain;
        ASSERT_EQ(compress_buffer(dec, packed, length, plain, &out), 0);
        back.insert(back.end(), plain, plain + out);
    }
    EXPECT_TRUE(back == data);
    EXPECT_TRUE(dec->model->endSeen);
    // The copy dates from before END was written and the decoder has already read END, so the two
    // match only if coding END leaves the tree as it was.
    EXPECT_EQ(dec->model->nextFreeNode, encoderModel.nextFreeNode);
    // Comparing the whole array is meaningful because the table is full here and has no unused
    // nodes.
    EXPECT_EQ(std::memcmp(dec->model->nodes, encoderModel.nodes, sizeof encoderModel.nodes), 0);
    EXPECT_EQ(std::memcmp(dec->model->leaf, encoderModel.leaf, sizeof encoderModel.leaf), 0);
    uint16_t out = sizeof plain;
    // Ending gives 0 only because END was read; a stream without it would be refused here.
    EXPECT_EQ(compress_end(&dec, plain, &out), 0);
    EXPECT_EQ(dec, nullptr);
}

} // namespace
