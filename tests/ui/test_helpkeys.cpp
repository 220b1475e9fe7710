// Help keys from widget names (upper case, outermost first, bounded to 256
// bytes), the key -> topic table, a topic file for every id of the table,
// and the plain text of a topic.
#include "helpkeys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

namespace {

std::string key_of(std::initializer_list<const char *> names)
{
    std::vector<const char *> v(names);
    char buf[HELP_KEY_SIZE];
    help_key_build(v.data(), v.size(), buf, sizeof buf);
    return buf;
}

TEST(HelpKeys, BuiltFromWidgetNames)
{
    // The crosstab dialog and the window's form carry help callbacks.
    EXPECT_EQ(key_of({"crossTab", "MswQZ"}), "_MSWQZ_CROSSTAB");
    EXPECT_EQ(help_topic_of(key_of({"crossTab", "MswQZ"}).c_str()), 104);
    EXPECT_EQ(key_of({"help/contents", "MswQZ"}), "_MSWQZ_HELP/CONTENTS");
    EXPECT_EQ(help_topic_of("_MSWQZ_HELP/CONTENTS"), HELP_TOPIC_CONTENTS);
    EXPECT_EQ(help_topic_of("_MSWQZ_HELP/INDEX"), HELP_TOPIC_INDEX);
    EXPECT_EQ(key_of({"sel_item", "mapEdit", "MswQZ"}), "_MSWQZ_MAPEDIT_SEL_ITEM");
    EXPECT_EQ(help_topic_of("_MSWQZ_MAPEDIT_SEL_ITEM"), 2022);
    // A toolbar button's key has no topic; the lookup is case-sensitive.
    EXPECT_EQ(help_topic_of(key_of({"findSplit", "toolbar", "MswQZ"}).c_str()), 0);
    EXPECT_EQ(help_topic_of("_mswqz_crosstab"), 0);
    EXPECT_EQ(help_topic_of(""), 0);
    EXPECT_EQ(help_topic_of(nullptr), 0);
}

TEST(HelpKeys, BoundedToTheBuffer)
{
    char buf[HELP_KEY_SIZE];
    // "_MSWQZ_" and 248 letters: 255 bytes and the end fit exactly.
    std::string fits(248, 'a');
    const char *names[] = {fits.c_str(), "MswQZ"};
    ASSERT_EQ(help_key_build(names, 2, buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), "_MSWQZ_" + std::string(248, 'A'));
    // One more letter finds no topic, and nothing is written past the end.
    std::string longer(249, 'a');
    char guarded[HELP_KEY_SIZE + 8];
    std::fill(std::begin(guarded), std::end(guarded), '#');
    const char *more[] = {longer.c_str(), "MswQZ"};
    EXPECT_EQ(help_key_build(more, 2, guarded, HELP_KEY_SIZE), 0);
    EXPECT_STREQ(guarded, "");
    for (size_t i = HELP_KEY_SIZE; i < sizeof guarded; ++i)
        EXPECT_EQ(guarded[i], '#');
    EXPECT_EQ(help_topic_of(guarded), 0);
    EXPECT_EQ(help_key_build(names, 0, buf, sizeof buf), 0);
}

TEST(HelpKeys, EveryIdHasATopicFile)
{
    size_t n = 0;
    const help_topic_row *rows = help_topics(&n);
    ASSERT_EQ(n, 26u);
    std::set<int> ids;
    for (size_t i = 0; i < n; ++i) {
        ids.insert(rows[i].id);
        EXPECT_EQ(help_topic_of(rows[i].key), rows[i].id) << rows[i].key;
    }
    EXPECT_EQ(ids.size(), 24u);
    for (int id : ids) {
        std::ifstream in(std::string(SOURCE_DIR) + "/ui/lib/en/" + help_topic_file(id));
        std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(html.empty()) << id;
        std::string text = help_html_text(html);
        EXPECT_EQ(text.rfind("Dendrava Help: ", 0), 0u) << id;
        EXPECT_GT(text.size(), 60u) << id;
    }
    EXPECT_EQ(help_topic_file(602), "help/602.html");
}

TEST(HelpKeys, TopicAsText)
{
    const std::string html =
        "<html><head><title>T &amp; U</title><style>p { x: 1 }</style></head>\n<body><h1>Head</h1>\n"
        "<p>One\n  two&nbsp;&lt;3&gt;</p><ul><li>a</li><li>b &#65;</li></ul>line<br>next &bogus; &</body></html>";
    EXPECT_EQ(help_html_text(html), "T & U\n\nHead\n\nOne two <3>\n\n- a\n- b A\n\nline\nnext &bogus; &\n");
    EXPECT_EQ(help_html_text(""), "");
    EXPECT_EQ(help_html_text("<p>cut <b"), "cut\n");
}

} // namespace
