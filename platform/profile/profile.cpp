/* profile.cpp - owns the reading and rewriting of INI profile files and the
 * choice of the user profile's path. It knows nothing of what the keys mean.
 *
 * A file is read whole into a list of lines; lookups walk the list, writes
 * change it and replace the file through a temporary file and rename().
 */
#include "profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/* Serialises writers of this process; other processes see whole files only. */
std::mutex profile_lock;

// LINE_OTHER covers blank lines, comments and malformed lines. Lookups skip them, but they stay in
// the list so that a rewrite puts them back.
enum LineKind { LINE_OTHER, LINE_SECTION, LINE_ENTRY };

// Only text is written back to the file; name and value serve lookups. A change to an entry must
// therefore go into text to reach the disk.
struct Line {
    LineKind kind;
    std::string text;  /* the line as it was read or written */
    std::string name;  /* section or key name, trimmed */
    std::string value; /* entry value, trimmed */
};

// The carriage return counts as a blank, so names and values from files with CR LF line ends
// compare and read cleanly.
std::string profile_trim(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool profile_same(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

/* A line is read as the text before its first NUL byte, so that a name or
 * value never holds one: a line whose '=' or ']' lies beyond it is
 * malformed. The whole line is kept for rewriting. */
Line profile_parse_line(const std::string &raw)
{
    Line line{LINE_OTHER, raw, std::string(), std::string()};
    std::string t = profile_trim(raw.substr(0, raw.find('\0')));
    if (t.empty() || t[0] == ';' || t[0] == '#') return line;
    if (t[0] == '[') {
        // Whatever follows the first ']' is ignored: "[ Colors ] x" opens the section "Colors".
        // Without a ']' the line stays LINE_OTHER, even if it holds a '='.
        size_t close = t.find(']');
        if (close != std::string::npos) {
            line.kind = LINE_SECTION;
            line.name = profile_trim(t.substr(1, close - 1));
        }
        return line;
    }
    // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". Quotes are still in
    // the value here; profile_unquote takes them off on reading.
    size_t eq = t.find('=');
    if (eq == std::string::npos) return line;
    std::string key = profile_trim(t.substr(0, eq));
    if (key.empty()) return line;
    line.kind = LINE_ENTRY;
    line.name = key;
    line.value = profile_trim(t.substr(eq + 1));
    return line;
}

// A file that cannot be opened gives an empty list, the same as an empty file. This is how a first
// write can start from nothing.
std::vector<Line> profile_load(const char *file)
{
    std::vector<Line> lines;
    FILE *fp = fopen(file, "r");
    if (!fp) return lines;
    std::string cur;
    // c must stay an int, so that the byte 0xFF is not taken for EOF.
    int c;
    while ((c = fgetc(fp)) != EOF) {
        if (c == '\n') {
            lines.push_back(profile_parse_line(cur));
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(c));
        }
    }
    // A last line without a newline still counts; profile_save will end it with one.
    if (!cur.empty()) lines.push_back(profile_parse_line(cur));
    fclose(fp);
    return lines;
}

/* Index of the section line, or -1. */
long profile_find_section(const std::vector<Line> &lines, const char *section)
{
    // The first match wins. If a section name occurs twice, keys under the second heading are not
    // found.
    for (size_t i = 0; i < lines.size(); i++)
        if (lines[i].kind == LINE_SECTION && profile_same(lines[i].name, section))
            return static_cast<long>(i);
    return -1;
}

/* One past the last line that belongs to the section starting at sec. */
size_t profile_section_end(const std::vector<Line> &lines, size_t sec)
{
    size_t i = sec + 1;
    while (i < lines.size() && lines[i].kind != LINE_SECTION) i++;
    // For the last section this is lines.size(), so callers use the result as an exclusive bound.
    return i;
}

// Accepts the -1 of profile_find_section as sec, so the two calls can be chained without a check
// between them. Of duplicate keys in the section, the first is found.
long profile_find_key(const std::vector<Line> &lines, long sec, const char *key)
{
    if (sec < 0) return -1;
    size_t end = profile_section_end(lines, static_cast<size_t>(sec));
    for (size_t i = static_cast<size_t>(sec) + 1; i < end; i++)
        if (lines[i].kind == LINE_ENTRY && profile_same(lines[i].name, key))
            return static_cast<long>(i);
    return -1;
}

std::string profile_unquote(const std::string &v)
{
    // The length test keeps a lone quote from matching itself as both ends. Blanks inside the
    // quotes survive, because trimming took place before the quotes came off.
    if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
        return v.substr(1, v.size() - 2);
    return v;
}

long profile_copy_text(const std::string &text, char *buffer, size_t size)
{
    if (!buffer || size == 0) return 0;
    // One byte is kept for the NUL: "hello" into 4 bytes gives "hel" and returns 3.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<long>(n);
}

/* Writes names as a list of NUL-terminated texts ended by a second NUL. */
long profile_copy_list(const std::vector<std::string> &names, char *buffer, size_t size)
{
    if (!buffer || size == 0) return 0;
    // One byte holds only a terminator; size - 2 further down needs at least two.
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (const std::string &n : names) {
        if (pos + n.size() + 2 > size) {
            size_t room = size - 2 - pos;
            memcpy(buffer + pos, n.data(), room);
            pos += room;
            buffer[pos] = '\0';
            buffer[pos + 1] = '\0';
            return static_cast<long>(size - 2);
        }
        memcpy(buffer + pos, n.data(), n.size());
        pos += n.size();
        buffer[pos++] = '\0';
    }
    // The second NUL ends the list and is not counted: "ab" and "c" in a roomy buffer become ab,
    // NUL, c, NUL, NUL, and 5 is returned. An empty list is a single NUL and returns 0.
    buffer[pos] = '\0';
    return static_cast<long>(pos);
}

// Worked out anew for each call that uses the user profile, so a change of the environment takes
// effect at the next one. With HOME unset or empty the password database gives the folder, and
// /tmp is the last resort.
std::string profile_user_path()
{
    const char *env = getenv(PROFILE_ENV_VAR);
    if (env && *env) return env;
    const char *home = getenv("HOME");
    if (!home || !*home) {
        struct passwd *pw = getpwuid(getuid());
        home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/halcyra/win.ini";
}

/* Creates every missing folder above the file. */
void profile_make_parents(const std::string &file)
{
    // Starts at 1 so that the leading '/' of an absolute path is not taken for a folder with an
    // empty name. "/a/b/f.ini" makes "/a", then "/a/b".
    for (size_t i = 1; i < file.size(); i++) {
        if (file[i] != '/') continue;
        std::string dir = file.substr(0, i);
        // A folder that exists already is no error. Any other failure ends the loop silently; if
        // the folder is then missing, mkstemp in profile_save fails and reports it.
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

int profile_save(const std::string &file, const std::vector<Line> &lines)
{
    profile_make_parents(file);
    // The temporary file lies beside the target, so that rename stays within one file system and
    // swaps the file in a single step.
    std::string tmp = file + ".XXXXXX";
    // mkstemp writes the chosen name into its argument, hence a writable, NUL-terminated copy.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    std::string out;
    for (const Line &l : lines) {
        out += l.text;
        out += '\n';
    }
    size_t done = 0;
    // write may take only part of the data or be interrupted by a signal, so it is repeated from
    // where it stopped. On a real error the temporary file is removed and the old file stays as it
    // was.
    while (done < out.size()) {
        ssize_t n = write(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            close(fd);
            unlink(name.data());
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    /* Keep the permissions of the file being replaced. */
    struct stat st;
    fchmod(fd, stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0600);
    // close can report a write error that came late, so it is checked before rename replaces the
    // old file.
    if (close(fd) != 0 || rename(name.data(), file.c_str()) != 0) {
        unlink(name.data());
        return -1;
    }
    return 0;
}

// A null section is tested first, so key is then ignored. The lists repeat a name as often as the
// file does, and a missing section gives an empty list, not the default.
long profile_get(const std::string &file, const char *section, const char *key, const char *deflt,
                 char *buffer, size_t size)
{
    std::lock_guard<std::mutex> guard(profile_lock);
    std::vector<Line> lines = profile_load(file.c_str());
    if (!section) {
        std::vector<std::string> names;
        for (const Line &l : lines)
            if (l.kind == LINE_SECTION) names.push_back(l.name);
        return profile_copy_list(names, buffer, size);
    }
    long sec = profile_find_section(lines, section);
    if (!key) {
        std::vector<std::string> names;
        if (sec >= 0) {
            size_t end = profile_section_end(lines, static_cast<size_t>(sec));
            for (size_t i = static_cast<size_t>(sec) + 1; i < end; i++)
                if (lines[i].kind == LINE_ENTRY) names.push_back(lines[i].name);
        }
        return profile_copy_list(names, buffer, size);
    }
    long at = profile_find_key(lines, sec, key);
    // The default is trimmed like a stored value, but its quotes are kept.
    if (at < 0) return profile_copy_text(deflt ? profile_trim(deflt) : std::string(), buffer, size);
    return profile_copy_text(profile_unquote(lines[static_cast<size_t>(at)].value), buffer, size);
}

long profile_get_int(const std::string &file, const char *section, const char *key, long deflt)
{
    if (!section || !key) return deflt;
    std::lock_guard<std::mutex> guard(profile_lock);
    std::vector<Line> lines = profile_load(file.c_str());
    long at = profile_find_key(lines, profile_find_section(lines, section), key);
    if (at < 0) return deflt;
    // Digits are read in base 10 up to the first other character: "12px" gives 12 and "0x10" gives
    // 0. A number too large for long comes back as LONG_MAX or LONG_MIN.
    return strtol(profile_unquote(lines[static_cast<size_t>(at)].value).c_str(), nullptr, 10);
}

int profile_put(const std::string &file, const char *section, const char *key, const char *value)
{
    if (!section) return -1;
    // Held from loading to saving; otherwise two threads could load the same lines and the later
    // save would drop the earlier change.
    std::lock_guard<std::mutex> guard(profile_lock);
    std::vector<Line> lines = profile_load(file.c_str());
    long sec = profile_find_section(lines, section);
    if (!key) {
        // Removing what is not there succeeds without touching the file.
        if (sec < 0) return 0;
        size_t end = profile_section_end(lines, static_cast<size_t>(sec));
        // Comments and blank lines up to the next section heading go with the section.
        lines.erase(lines.begin() + sec, lines.begin() + static_cast<long>(end));
        return profile_save(file, lines);
    }
    long at = profile_find_key(lines, sec, key);
    if (!value) {
        if (at < 0) return 0;
        lines.erase(lines.begin() + at);
        return profile_save(file, lines);
    }
    std::string text = std::string(key) + "=" + value;
    // Parsing the new line as a reader would refuses a key that is empty or starts with '[', ';'
    // or '#', since it could not be found again. A newline would split the entry into two lines.
    Line entry = profile_parse_line(text);
    if (entry.kind != LINE_ENTRY || strchr(text.c_str(), '\n')) return -1;
    entry.name = key; /* keep the caller's spelling of the key */
    if (at >= 0) {
        lines[static_cast<size_t>(at)] = entry;
    } else if (sec >= 0) {
        /* After the section's last entry, before trailing blank lines. */
        size_t end = profile_section_end(lines, static_cast<size_t>(sec));
        size_t pos = end;
        // With the heading at 0, an entry at 1 and blank lines at 2 and 3, pos goes from 4 to 2.
        // The bound sec + 1 keeps it below the heading.
        while (pos > static_cast<size_t>(sec) + 1 && lines[pos - 1].kind == LINE_OTHER &&
               profile_trim(lines[pos - 1].text).empty())
            pos--;
        lines.insert(lines.begin() + static_cast<long>(pos), entry);
    } else {
        std::string head = std::string("[") + section + "]";
        // Either character would end the heading early. Returning here leaves the file unchanged.
        if (strchr(section, ']') || strchr(section, '\n')) return -1;
        lines.push_back(profile_parse_line(head));
        lines.push_back(entry);
    }
    return profile_save(file, lines);
}

/* The public calls never let an exception out (out of memory, a lock that
 * fails): they answer as for a missing file, and a write fails. */
template <typename Body, typename Failure> auto profile_no_throw(Body &&body, Failure &&failure)
{
    // The return type is deduced from both returns, so body and failure must give exactly the same
    // type.
    try {
        return body();
    } catch (const std::exception &) {
        return failure();
    }
}

/* The default into buffer without allocating; its length. */
long profile_copy_default(const char *deflt, char *buffer, size_t size)
{
    if (!buffer || size == 0) return 0;
    size_t n = deflt ? strlen(deflt) : 0;
    if (n > size - 1) n = size - 1;
    // Skipped for a null default, which must not reach memcpy.
    if (n > 0) memcpy(buffer, deflt, n);
    buffer[n] = '\0';
    return static_cast<long>(n);
}

} // namespace

long profile_Path(char *buffer, size_t size)
{
    return profile_no_throw(
        [&]() -> long {
            std::string path = profile_user_path();
            // Unlike the string reads, a path is not cut: if it does not fit with its NUL, the
            // buffer is left untouched.
            if (!buffer || path.size() + 1 > size) return -1;
            memcpy(buffer, path.c_str(), path.size() + 1);
            return static_cast<long>(path.size());
        },
        [] { return -1L; });
}

long profile_GetString(const char *section, const char *key, const char *deflt, char *buffer,
                       size_t size)
{
    return profile_no_throw([&] { return profile_get(profile_user_path(), section, key, deflt, buffer, size); },
                            [&] { return profile_copy_default(deflt, buffer, size); });
}

long profile_GetPrivateString(const char *section, const char *key, const char *deflt,
                              char *buffer, size_t size, const char *file)
{
    if (!file) return profile_copy_default(deflt, buffer, size);
    return profile_no_throw([&] { return profile_get(file, section, key, deflt, buffer, size); },
                            [&] { return profile_copy_default(deflt, buffer, size); });
}

long profile_GetInt(const char *section, const char *key, long deflt)
{
    return profile_no_throw([&] { return profile_get_int(profile_user_path(), section, key, deflt); },
                            [&] { return deflt; });
}

long profile_GetPrivateInt(const char *section, const char *key, long deflt, const char *file)
{
    if (!file) return deflt;
    return profile_no_throw([&] { return profile_get_int(file, section, key, deflt); }, [&] { return deflt; });
}

int profile_WriteString(const char *section, const char *key, const char *value)
{
    return profile_no_throw([&] { return profile_put(profile_user_path(), section, key, value); },
                            [] { return -1; });
}

int profile_WritePrivateString(const char *section, const char *key, const char *value,
                               const char *file)
{
    if (!file) return -1;
    return profile_no_throw([&] { return profile_put(file, section, key, value); }, [] { return -1; });
}
