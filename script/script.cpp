// script: see script.h.
#include "script.h"

#include <cerrno>
#include <fstream>
#include <sstream>

std::vector<std::string> script_words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> out;
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

// A quote is special only at the start of a word: a"b c" gives a"b and c", while "a"b gives a and
// b, since the closing quote ends the word. A pair of quotes with nothing between them gives an
// empty word.
int script_quoted_words(const std::string &line, std::vector<std::string> *words)
{
    words->clear();
    // The carriage return counts as blank so that a line ending in CR LF leaves none on its last
    // word.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    size_t i = 0;
    for (;;) {
        while (i < line.size() && blank(line[i]))
            i++;
        if (i >= line.size())
            return 0;
        std::string w;
        if (line[i] == '"') {
            i++;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // The character after a backslash is taken as it stands, so an escaped quote does
                // not close the word.
                if (c == '\\' && i < line.size())
                    c = line[i++];
                w += c;
            }
            if (!closed)
                return -1;
        } else {
            while (i < line.size() && !blank(line[i]))
                w += line[i++];
        }
        words->push_back(w);
    }
}

namespace {

void script_read_lines(std::istream &in, std::vector<script_step> *steps)
{
    std::string line;
    int number = 0;
    while (std::getline(in, line))
        steps->push_back({++number, line, script_words(line)});
}

} // namespace

void script_read_text(const char *text, std::vector<script_step> *steps)
{
    steps->clear();
    if (text == nullptr)
        return;
    std::istringstream in(text);
    script_read_lines(in, steps);
}

int script_read(const char *path, std::vector<script_step> *steps)
{
    steps->clear();
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return -1;
    }
    // Cleared so that an older error is not reported as the cause of a failed open.
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        if (errno == 0)
            errno = ENOENT;
        return -1;
    }
    script_read_lines(in, steps);
    // The reading loop stops alike at the end of the file and on a read error; only bad() tells
    // them apart.
    if (in.bad()) {
        steps->clear();
        errno = EIO;
        return -1;
    }
    return 0;
}

bool script_is_step(const script_step &step)
{
    return !step.words.empty() && step.words[0][0] != '#';
}
