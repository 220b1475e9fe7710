// The 2,201-passenger Titanic survival table (tests/data/qz/titanic.txt):
// its cells, each with the words of survival, age group, sex and class and
// the number of people in it. For the engine's tests, the renderer's trees
// and the printing benchmark.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct titanic_cell {
    std::string survived, age, sex, cls;
    int count = 0;
};

// The cells of the table file at path; none when it cannot be read.
inline std::vector<titanic_cell> titanic_cells(const std::string &path)
{
    std::vector<titanic_cell> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        titanic_cell c;
        ls >> c.survived >> c.age >> c.sex >> c.cls >> c.count;
        out.push_back(c);
    }
    return out;
}
