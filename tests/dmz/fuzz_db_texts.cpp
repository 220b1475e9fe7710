// Fuzz target over the database drivers' texts: a connection text built
// from any data-source name, user and password reads back as exactly those
// three attributes; without its password attributes it keeps the other
// two and holds no password; a table's default query reads back as the
// table's name.
// fuzz-runs: 20000
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "dmz_db.h"
#include "iff.h"

namespace {

// Attributes of a connection text: key=value; with braced values ("}}" an
// inner "}").
std::vector<std::pair<std::string, std::string>> attributes(const std::string &s)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t i = 0;
    while (i < s.size()) {
        size_t eq = s.find('=', i);
        if (eq == std::string::npos)
            abort();
        std::string key = s.substr(i, eq - i), value;
        i = eq + 1;
        if (i < s.size() && s[i] == '{') {
            i++;
            for (;;) {
                if (i >= s.size())
                    abort();
                if (s[i] == '}') {
                    if (i + 1 < s.size() && s[i + 1] == '}') {
                        value += '}';
                        i += 2;
                        continue;
                    }
                    i++;
                    break;
                }
                value += s[i++];
            }
            if (i < s.size() && s[i] != ';')
                abort();
        } else {
            size_t semi = s.find(';', i);
            value = s.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
            i = semi == std::string::npos ? s.size() : semi;
        }
        if (i < s.size() && s[i] == ';')
            i++;
        out.emplace_back(key, value);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Three NUL-free parts separated by byte 0.
    std::string parts[3];
    int k = 0;
    for (size_t i = 0; i < size && k < 3; i++) {
        if (data[i] == 0)
            k++;
        else
            parts[k] += (char)data[i];
    }
    const std::string &dsn = parts[0], &user = parts[1], &password = parts[2];
    std::string text = dmz_odbc_connection_text(dsn.c_str(), user.c_str(), password.c_str());
    auto attrs = attributes(text);
    std::vector<std::pair<std::string, std::string>> want = {{"DSN", dsn}};
    if (!user.empty())
        want.emplace_back("UID", user);
    if (!password.empty())
        want.emplace_back("PWD", password);
    if (attrs != want)
        abort();

    std::string stripped = iff_strip_passwords(text.c_str());
    for (const auto &a : attributes(stripped))
        if (a.first == "PWD" || a.first == "PASSWORD")
            abort();
    want.resize(user.empty() ? 1 : 2);
    if (attributes(stripped) != want)
        abort();

    std::string query = dmz_db_table_query(dsn.c_str(), '"');
    std::string name = query.substr(14);
    if (query.compare(0, 14, "SELECT * from ") != 0)
        abort();
    if (!name.empty() && name[0] == '"') {
        std::string back;
        for (size_t i = 1; i + 1 < name.size(); i++) {
            back += name[i];
            if (name[i] == '"') {
                if (name[i + 1] != '"')
                    abort();
                i++;
            }
        }
        name = back;
    }
    if (name != dsn)
        abort();
    return 0;
}
