// Writes Sawtooth questionnaire pairs (layout ".alp" and data ".tab") from
// questions and answer lines in memory, laid out as the format is
// documented. Used by the reader's tests and its fuzz seeds.
#pragma once

#include <string>
#include <vector>

namespace sawtooth_gen {

struct question {
    int number;
    std::string type;
    int start;  // column, from 1
    int repeat; // repetitions
    int width;
    std::string name;
    std::vector<std::string> notes; // lines the reader skips
};

inline std::string layout(const std::vector<question> &qs, bool end_with_empty_name = true)
{
    std::string out;
    for (const question &q : qs) {
        out += std::to_string(q.number) + " " + q.type + " 0 " + std::to_string(q.start) + " " +
               std::to_string(q.repeat) + " " + std::to_string(q.width) + "\n";
        out += q.name + "\n";
        out += std::to_string(q.notes.size()) + "\n";
        for (const std::string &n : q.notes)
            out += n + "\n";
    }
    if (end_with_empty_name)
        out += "999 END 0 1 1 1\n\n";
    return out;
}

// The fixture: an id, a repeated question, a text answer, a question of no
// width, and a number that needs 32 bits.
inline std::vector<question> survey()
{
    return {
        {1, "N", 1, 1, 3, "ID", {}},
        {2, "S", 5, 1, 0, "INTRO", {"Welcome to the survey.", "Thank you."}},
        {3, "M", 10, 3, 2, "Q5", {"three answers"}},
        {4, "T", 17, 1, 4, "CITY", {}},
        {5, "N", 22, 1, 6, "INCOME", {}},
    };
}

// A data line with each text placed at its column (from 1).
inline std::string line(const std::vector<std::pair<int, std::string>> &cells)
{
    std::string out;
    for (const auto &c : cells) {
        if (out.size() < (size_t)c.first - 1)
            out.resize((size_t)c.first - 1, ' ');
        out.replace((size_t)c.first - 1, c.second.size(), c.second);
    }
    return out;
}

// Four respondents, an empty line among them, and no line end after the
// last one.
inline std::string survey_data()
{
    return line({{1, "  1"}, {10, "1 2 3 "}, {17, "Bern"}, {22, "40000"}}) + "\n" +
           line({{1, "  2"}, {10, "  1a 7"}, {17, "Zug "}}) + "\n\n" +
           line({{1, "  3"}, {10, "99"}, {17, "Chur"}, {22, "   123"}}) + "\n" +
           line({{1, " 10"}, {17, "Basel"}});
}

} // namespace sawtooth_gen
