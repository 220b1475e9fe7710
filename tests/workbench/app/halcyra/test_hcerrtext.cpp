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
