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

int script_read(const char *path, std::vector<script_step> *steps)
{
    steps->clear();
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return -1;
    }
    errno = 0;
    std::ifstream in(path);
    if (!in) {
        if (errno == 0)
            errno = ENOENT;
        return -1;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line))
        steps->push_back({++number, line, script_words(line)});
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
