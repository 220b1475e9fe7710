// helpkeys: help keys, the key -> topic table, topic file names and the
// plain text of a topic.
#include "helpkeys.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Leads from the names of nested widgets to a help topic and turns a topic's HTML into plain text.
// help_key_build joins the names into one upper-case key, help_topic_of looks that key up in this
// table, and help_topic_file makes the file path from the id; help_html_text works on content that
// has already been read. The lookup is exact, so keys here must be spelled as the builder writes
// them. Different keys may share an id.
const help_topic_row topic_rows[] = {
    {"_MSWQZ_IFFEDITOR", 102},       {"_MSWQZ_CHANGEDV", 102},       {"_MSWQZ_CROSSTAB", 104},
    {"_MSWQZ_RULES", 105},           {"_MSWQZ_PICKDVCATEGORY", 106}, {"_MSWQZ_PRINTSETUP", 111},
    {"_MSWQZ_PAGESETUP", 112},       {"_MSWQZ_GLOBALEDITVIEW", 201}, {"_MSWQZ_EDIT", 201},
    {"_MSWQZ_MAPEDITPICK", 202},     {"_MSWQZ_MAPEDIT", 2021},       {"_MSWQZ_MAPEDIT_SEL_ITEM", 2022},
    {"_MSWQZ_NEWDV", 204},           {"_MSWQZ_SETCOSTS", 205},       {"_MSWQZ_SETCOLORS", 206},
    {"_MSWQZ_WEIGHTING", 207},       {"_MSWQZ_FORCESPLITPICK", 402}, {"_MSWQZ_FORCESPLIT", 4021},
    {"_MSWQZ_GOTOSPLIT", 503},       {"_MSWQZ_ERASESPLIT", 510},     {"_MSWQZ_TESTINFO", 601},
    {"_MSWQZ_PARTITIONDATA", 602},   {"_MSWQZ_TREECONFIG", 701},     {"_MSWQZ_PRECISION", 702},
    {"_MSWQZ_HELP/CONTENTS", 902},   {"_MSWQZ_HELP/INDEX", 903},
};

bool starts_tag(const std::string &tag, const char *name)
{
    size_t n = std::strlen(name);
    if (tag.size() < n || tag.compare(0, n, name) != 0)
        return false;
    // The character after the name must end it, so "p" doesn't match "pre" and "li" doesn't match
    // "link", while "br/" still counts as "br".
    return tag.size() == n || tag[n] == ' ' || tag[n] == '/' || tag[n] == '\t' || tag[n] == '\n';
}

} // namespace

int help_key_build(const char *const *names, size_t count, char *buf, size_t size)
{
    if (buf == nullptr || size == 0)
        return 0;
    buf[0] = '\0';
    // The names outermost first, each behind a "_"; the whole key must fit
    // with its end.
    size_t used = 0;
    for (size_t i = count; i-- > 0;) {
        const char *name = names[i] ? names[i] : "";
        size_t n = std::strlen(name);
        // Room is needed for the "_", the name and the final zero: with 6 bytes used, an 8-letter
        // name needs a size of at least 16. A key that doesn't fit is dropped whole, since a cut
        // one could match another row.
        if (used + 1 + n + 1 > size) {
            buf[0] = '\0';
            return 0;
        }
        buf[used++] = '_';
        // toupper needs an unsigned char value; passing it a negative char is undefined behaviour.
        for (size_t k = 0; k < n; ++k)
            buf[used++] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k])));
    }
    buf[used] = '\0';
    return used > 0 ? 1 : 0;
}

int help_topic_of(const char *key)
{
    if (key == nullptr)
        return 0;
    for (const help_topic_row &r : topic_rows)
        if (std::strcmp(r.key, key) == 0)
            return r.id;
    return 0;
}

const help_topic_row *help_topics(size_t *count)
{
    *count = sizeof topic_rows / sizeof topic_rows[0];
    return topic_rows;
}

std::string help_topic_file(int id)
{
    return "help/" + std::to_string(id) + ".html";
}

std::string help_html_text(const std::string &html)
{
    static const struct {
        const char *name;
        char c;
    } entities[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", ' '}};
    std::string out;
    bool skip = false; // inside <style> or <script>
    auto line_end = [&](int want) {
        // At most want line ends in a row (want 2: a blank line).
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        // Counts the line ends already there so that only the missing ones are added: "</p><p>"
        // gives one blank line, not two. Nothing is added at the very start of the text.
        int have = 0;
        for (size_t i = out.size(); i > 0 && out[i - 1] == '\n' && have < want; --i)
            ++have;
        if (out.empty())
            return;
        for (; have < want; ++have)
            out += '\n';
    };
    for (size_t i = 0; i < html.size();) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            if (end == std::string::npos)
                break;
            std::string tag = html.substr(i + 1, end - i - 1);
            i = end + 1;
            for (char &t : tag)
                t = static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
            bool closing = !tag.empty() && tag[0] == '/';
            std::string name = closing ? tag.substr(1) : tag;
            // Tested before the other tags and before the skip test, so that the closing tag can
            // switch skip off again.
            if (starts_tag(name, "style") || starts_tag(name, "script")) {
                skip = !closing;
                continue;
            }
            if (skip)
                continue;
            if (starts_tag(name, "br"))
                line_end(1);
            else if (starts_tag(name, "li") && !closing) {
                line_end(1);
                out += "- ";
            } else if (starts_tag(name, "title") || starts_tag(name, "h1") || starts_tag(name, "h2") ||
                       starts_tag(name, "h3") || starts_tag(name, "p") || starts_tag(name, "ul") ||
                       starts_tag(name, "ol") || starts_tag(name, "table"))
                line_end(2);
            else if (starts_tag(name, "div") || starts_tag(name, "tr") || starts_tag(name, "dt") ||
                     starts_tag(name, "dd"))
                line_end(1);
            else if (starts_tag(name, "td") && !closing && !out.empty() && out.back() != '\n')
                out += "  ";
            continue;
        }
        ++i;
        if (skip)
            continue;
        // i already stands behind the "&". If nothing below decodes the entity, "&" goes out alone
        // and the rest follows as ordinary text, so "&copy;" comes out unchanged.
        if (c == '&') {
            size_t semi = html.find(';', i);
            bool done = false;
            if (semi != std::string::npos && semi - i <= 8) {
                std::string ent = html.substr(i, semi - i);
                for (const auto &e : entities)
                    if (ent == e.name) {
                        out += e.c;
                        done = true;
                    }
                if (!done && ent.size() > 1 && ent[0] == '#') {
                    long v = std::strtol(ent.c_str() + 1, nullptr, 10);
                    // Only ASCII codes are decoded: "&#65;" gives "A", while "&#160;" stays as it
                    // is. A hex form such as "&#x41;" reads as 0 and stays too.
                    if (v > 0 && v < 128) {
                        out += static_cast<char>(v);
                        done = true;
                    }
                }
                if (done)
                    i = semi + 1;
            }
            if (!done)
                out += '&';
            continue;
        }
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
            // Folds blanks and drops them at the start of a line. A decoded "&nbsp;" doesn't pass
            // through here, so several in a row keep their width.
            if (!out.empty() && out.back() != ' ' && out.back() != '\n')
                out += ' ';
            continue;
        }
        out += c;
    }
    // Text that isn't empty ends in exactly one line end; empty text stays empty.
    while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
        out.pop_back();
    if (!out.empty())
        out += '\n';
    return out;
}
