// The error dialog's texts: prompt and failing record on two lines with
// empty details, a code without text worded as "Undefined error.", an empty
// prompt leaving a leading line feed, a chain of three records listing the
// second and third in the details, each ended by CR LF, and the last (the
// reason) named in the message too when it has a text; %1..%4 expanded.
#include "hcatom.h"
#include "hcerrtext.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

class EtAtom : public HCAtom {
public:
    unsigned long getAtomType() const override { return 1; }
    void fail(unsigned long code, long detail, const char *text, HCError *related = nullptr)
    {
        setErrorCode(1, code, detail, text, related);
    }
    void failExt(unsigned long code, long detail, long second, const char *text, const char *second_text)
    {
        setErrorCodeExt(1, code, detail, second, text, second_text);
    }
};

const std::map<unsigned, std::string> et_table = {
    {20000, "Undefined error."},
    {20586, "Directory '%1' cannot be created."},
    {20588, "File '%1' cannot be found."},
    {20589, "File '%1' cannot be opened (mode = %2)."},
    {20001, "%3 and %4, %x and 100%"},
};

bool et_lookup(unsigned id, std::string &out, void *ctx)
{
    const auto *table = static_cast<const std::map<unsigned, std::string> *>(ctx);
    auto it = table->find(id);
    if (it == table->end())
        return false;
    out = it->second;
    return true;
}

void *et_ctx() { return const_cast<std::map<unsigned, std::string> *>(&et_table); }

TEST(HcErrorTexts, PromptAndRecordMakeTwoLinesWithoutDetails)
{
    EtAtom a;
    a.fail(586, 0, "html");
    std::string message, details;
    hc_ErrorDialogTexts("The report cannot be generated.", &a, et_lookup, et_ctx(), message, details);
    EXPECT_EQ(message, "The report cannot be generated.\nDirectory 'html' cannot be created.");
    EXPECT_EQ(details, "");
}

TEST(HcErrorTexts, CodeWithoutTextIsUndefined)
{
    EtAtom a;
    a.fail(700, 0, "x");
    std::string message, details;
    hc_ErrorDialogTexts("P", &a, et_lookup, et_ctx(), message, details);
    EXPECT_EQ(message, "P\nUndefined error.");
    // A table without 20000 still gives the same words.
    std::map<unsigned, std::string> bare;
    hc_ErrorDialogTexts("P", &a, et_lookup, &bare, message, details);
    EXPECT_EQ(message, "P\nUndefined error.");
}

TEST(HcErrorTexts, EmptyPromptStartsWithLineFeedAndChainGoesToDetails)
{
    EtAtom first, second, third;
    third.fail(588, 0, "a.hcs");
    second.fail(589, 2, "b.hcs", third.getError());
    first.fail(586, 0, "dir", second.getError());
    std::string message, details;
    hc_ErrorDialogTexts("", &first, et_lookup, et_ctx(), message, details);
    EXPECT_EQ(message, "\nDirectory 'dir' cannot be created.\nFile 'a.hcs' cannot be found.");
    EXPECT_EQ(details, "File 'b.hcs' cannot be opened (mode = 2).\r\nFile 'a.hcs' cannot be found.\r\n");
}

// A wrapper whose reason is further down the chain: the message's last line
// names the reason; a reason the table does not word adds no line.
TEST(HcErrorTexts, TheMessageNamesTheReasonAtTheEndOfTheChain)
{
    const struct {
        unsigned long reason;
        const char *message;
    } cases[] = {
        {588, "Study cannot be loaded.\nFile 'top' cannot be opened (mode = 1).\nFile 'why.hcx' cannot be found."},
        {700, "Study cannot be loaded.\nFile 'top' cannot be opened (mode = 1)."},
    };
    for (const auto &c : cases) {
        EtAtom top, reason;
        reason.fail(c.reason, 0, "why.hcx");
        top.fail(589, 1, "top", reason.getError());
        std::string message, details;
        hc_ErrorDialogTexts("Study cannot be loaded.", &top, et_lookup, et_ctx(), message, details);
        EXPECT_EQ(message, c.message) << c.reason;
        EXPECT_EQ(details, c.reason == 588 ? "File 'why.hcx' cannot be found.\r\n" : "Undefined error.\r\n");
    }
}

TEST(HcErrorTexts, PromptAloneWithoutRecord)
{
    EtAtom clean;
    std::string message, details;
    const struct {
        const HCAtom *object;
        const char *prompt, *message;
    } cases[] = {{nullptr, "Only this.", "Only this."}, {&clean, "Only this.", "Only this."}, {nullptr, "", ""}};
    for (const auto &c : cases) {
        hc_ErrorDialogTexts(c.prompt, c.object, et_lookup, et_ctx(), message, details);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(details, "");
    }
}

TEST(HcErrorTexts, SecondTextAndNumberExpand)
{
    EtAtom a;
    a.failExt(1, 5, 42, "first", "second");
    EXPECT_EQ(hc_ErrorText(*a.getError(), et_lookup, et_ctx()), "second and 42, %x and 100%");
}

} // namespace

// One width unit per character: a fixed-pitch stand-in for a font.
int et_chars(const char *, size_t length, void *) { return static_cast<int>(length); }

TEST(HcErrorTexts, WordsWiderThanTheBoxAreBrokenAtAGoodPlace)
{
    struct Case {
        const char *what, *text;
        int width;
        const char *shown;
    };
    const Case cases[] = {
        {"words that fit stay", "The table cannot be opened.", 10, "The table cannot be opened."},
        {"cut after the last colon of the second half", "was AB:CD:EF:01:23 then", 8, "was AB:CD:\nEF:01:23 then"},
        {"no good place: cut where it fits", "x abcdefghijkl", 5, "x abcde\nfghij\nkl"},
        {"a colon in the first half only", "ab:cdefghij", 6, "ab:cde\nfghij"},
        {"line ends and blanks kept", "a\nlong-long-word\r\n b", 6, "a\nlong-\nlong-\nword\r\n b"},
        {"no width: unchanged", "abcdefgh", 0, "abcdefgh"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hc_BreakLongWords(c.text, c.width, et_chars, nullptr), c.shown) << c.what;
    // A fingerprint of 64 hex digits in pairs, as the TLS check names it:
    // every piece fits and the text reads the same without the breaks.
    std::string fp;
    for (int i = 0; i < 32; ++i)
        fp += std::string(i ? ":" : "") + "A" + std::to_string(i % 10);
    const std::string text = "(it showed SHA-256 fingerprint " + fp + ")";
    const std::string shown = hc_BreakLongWords(text, 40, et_chars, nullptr);
    std::string joined;
    size_t from = 0;
    for (size_t at; (at = shown.find('\n', from)) != std::string::npos; from = at + 1) {
        // The piece of the word on that line (the box wraps at the blank).
        size_t blank = shown.rfind(' ', at);
        size_t word = blank == std::string::npos || blank < from ? from : blank + 1;
        EXPECT_LE(at - word, 40u);
        EXPECT_EQ(shown[at - 1], ':'); // cut after a colon
        joined += shown.substr(from, at - from);
    }
    joined += shown.substr(from);
    EXPECT_EQ(joined, text);
    EXPECT_LE(shown.size() - from, 40u);
}
