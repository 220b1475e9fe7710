// script: reading a test script into its steps, and the table from an
// operation's name to its handler that an interpreter of such scripts keeps.
// A script is plain text, one step a line: words separated by blanks, the
// first the operation; blank lines and lines whose first word starts with
// '#' are no steps. The reader owns no state; running the steps (when, and
// against what) is the interpreter's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct script_step {
    int line;                       // 1-based line number in the file
    std::string text;               // the line as written
    std::vector<std::string> words; // its blank-separated words
};

// The blank-separated words of a line.
std::vector<std::string> script_words(const std::string &line);
// The words of a line where a "double quoted" word may hold blanks (\" and
// \\ stand for a quote and a backslash inside it; the quotes go). 0, or -1
// when a quote is left open (words then hold what came before it).
int script_quoted_words(const std::string &line, std::vector<std::string> *words);

// Reads every line of a text into steps as script_read does a file's; a
// NULL text has no lines.
void script_read_text(const char *text, std::vector<script_step> *steps);

// Reads every line of the file at path into steps (blank and comment lines
// too, so that the interpreter keeps the script's rhythm). 0, or -1 with
// errno set when the file cannot be read (steps then empty).
int script_read(const char *path, std::vector<script_step> *steps);
// Whether a line is a step (it has words and is no comment).
bool script_is_step(const script_step &step);

// One row of an interpreter's table: the operation's name, the fewest words
// the step needs (the operation included), and its handler.
template <class Handler> struct script_op {
    const char *name;
    size_t min_words;
    Handler handler;
};
// The first row of the step's name whatever its words, or NULL: an
// interpreter tells "not my step" from "my step with too few words".
template <class Handler, size_t N>
const script_op<Handler> *script_named(const script_op<Handler> (&table)[N], const std::vector<std::string> &words)
{
    if (words.empty())
        return nullptr;
    for (const script_op<Handler> &op : table)
        if (words[0] == op.name)
            return &op;
    return nullptr;
}
// The row for a step's words: the first row of that name with enough words,
// or NULL.
template <class Handler, size_t N>
const script_op<Handler> *script_find(const script_op<Handler> (&table)[N], const std::vector<std::string> &words)
{
    if (words.empty())
        return nullptr;
    for (const script_op<Handler> &op : table)
        if (words[0] == op.name && words.size() >= op.min_words)
            return &op;
    return nullptr;
}
