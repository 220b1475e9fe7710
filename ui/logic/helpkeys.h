// helpkeys: the context help of the tree-analysis program without its
// windows: the help key made of the names of the widgets that carry help
// callbacks, the table of keys and their topic ids, the topic files
// ("help/<id>.html" in the catalogue folders) and the plain text of a
// topic for the text viewer.
#pragma once

#include <cstddef>
#include <string>

enum {
    HELP_KEY_SIZE = 256,   // bytes of a key, its end included
    HELP_TOPIC_CONTENTS = 902,   // Help/Contents
    HELP_TOPIC_INDEX = 903       // Help/Index: the finder
};

// The key of a chain of widget names, innermost first: "_" and the names
// outermost first, joined by "_", in upper case ("_MSWQZ_CROSSTAB" for
// {"crossTab", "MswQZ"}). 1 with the key in buf; 0 and an empty buf when
// it does not fit into size bytes (a key longer than the buffer finds no
// topic) or there is no name.
int help_key_build(const char *const *names, size_t count, char *buf, size_t size);

// The topic id of a key (exact, case-sensitive), 0 when none.
int help_topic_of(const char *key);

struct help_topic_row {
    const char *key;
    int id;
};
// The table's rows; *count receives their number.
const help_topic_row *help_topics(size_t *count);

// The catalogue-folder file of a topic id: "help/<id>.html".
std::string help_topic_file(int id);

// The readable text of a topic's HTML: tags dropped, block ends and <br>
// as line ends, the common entities decoded, runs of blanks folded, the
// title as its first line.
std::string help_html_text(const std::string &html);
