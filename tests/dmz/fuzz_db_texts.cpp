// Fuzz target over the database drivers' texts: a connection text built
// from any data-source name, user and password reads back as exactly those
// three attributes; without its password attributes it keeps the other
// two and holds no password (only the placeholder of one asked for); a
// table's default query reads back as the table's name. The password's bytes also script the connect dialog's
// hidden password field: typed characters, deletions, pastes and typing
// over a selection leave the secret as a plain string model says.
// fuzz-runs: 20000
#include <algorithm>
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

    // Only the placeholder of a password asked for stays.
    std::string stripped = iff_strip_passwords(text.c_str());
    size_t first = password.find_first_not_of(" \t");
    size_t last = password.find_last_not_of(" \t");
    bool placeholder = first != std::string::npos &&
                       password.substr(first, last - first + 1) == IFF_PASSWORD_PLACEHOLDER;
    for (const auto &a : attributes(stripped))
        if ((a.first == "PWD" || a.first == "PASSWORD") && !placeholder)
            abort();
    if (!placeholder)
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

    // Three bytes a change: where, how far, what (0: a deletion, 1: a
    // two-character paste, 2: typed over the stars shown, else one typed
    // character).
    dmz_db_secret secret{};
    std::string model;
    for (size_t i = 0; i + 2 < password.size(); i += 3) {
        long n = (long)model.size();
        long start = (unsigned char)password[i] % (n + 2), end = start + (unsigned char)password[i + 1] % 4;
        char c = password[i + 2];
        long s0 = std::min(start, n), e0 = std::min(std::max(end, s0), n);
        if (c == 1) {
            if (dmz_db_secret_change(&secret, start, end, "ab", 2))
                abort();
        } else if (c == 2) {
            std::string shown(model.size(), '*');
            shown.replace(s0, e0 - s0, "x");
            long caret = -1;
            bool fits = n - (e0 - s0) + 1 <= DMZ_DB_PASSWORD_MAX;
            if (dmz_db_secret_reconcile(&secret, shown.c_str(), &caret) != fits)
                abort();
            if (fits) {
                model.replace(s0, e0 - s0, "x");
                if (caret != s0 + 1)
                    abort();
            }
        } else {
            std::string block = c == 0 ? "" : std::string(1, c);
            bool fits = n - (e0 - s0) + (long)block.size() <= DMZ_DB_PASSWORD_MAX;
            if (dmz_db_secret_change(&secret, start, end, block.c_str(), (long)block.size()) != fits)
                abort();
            if (fits)
                model.replace(s0, e0 - s0, block);
        }
        if (std::string(secret.text, secret.length) != model || secret.text[secret.length] != 0)
            abort();
    }
    std::string taken = "old";
    dmz_db_secret_take(&secret, &taken);
    if (taken != model || secret.length != 0)
        abort();
    return 0;
}
