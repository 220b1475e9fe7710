/* hcpaths.cpp - DOS/Unix path pair and the program's file names. */
#include "hcpaths.h"

#include "profile.h"
#include "textenc.h"

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// The cast matters: isalpha is undefined for negative values, which a plain char above 127 can
// have.
bool hp_has_drive(const std::string &p)
{
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// An empty WINEPREFIX counts as unset. With HOME missing as well, the prefix is "/.wine".
std::string hp_prefix()
{
    const char *prefix = std::getenv("WINEPREFIX");
    if (prefix && *prefix)
        return prefix;
    const char *home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.wine";
}

std::string hp_swap(std::string s, char from, char to)
{
    for (char &c : s)
        if (c == from)
            c = to;
    return s;
}

/* rest of path below root (with root a whole leading component), or false. */
bool hp_below(const std::string &path, const std::string &root, std::string &rest)
{
    if (root.empty() || path.compare(0, root.size(), root) != 0)
        return false;
    // The match must end at a component boundary: below "/p/drive_c", "/p/drive_c/x" leaves "/x",
    // while "/p/drive_c2" is refused.
    if (path.size() > root.size() && path[root.size()] != '/')
        return false;
    rest = path.substr(root.size());
    return true;
}

} // namespace

std::string hc_DosToUnix(const std::string &given)
{
    // File names are UTF-8 on this side; a name read through the system's
    // ANSI calls (a file dialog's, a text typed in code page 1252) is in
    // 1252, so its letters are those of the very file.
    const std::string dos = textenc_recode(given, 1);
    if (!hp_has_drive(dos))
        return hp_swap(dos, '\\', '/');
    // The prefix names its drive links in lower case and Unix names are case-sensitive, so "C:\a"
    // must become "<prefix>/dosdevices/c:/a".
    char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(dos[0])));
    std::string rest = hp_swap(dos.substr(2), '\\', '/');
    if (drive == 'z')
        return rest.empty() ? std::string("/") : rest;
    return hp_prefix() + "/dosdevices/" + drive + ":" + rest;
}

std::string hc_UnixToDos(const std::string &unix_path)
{
    if (unix_path.empty() || unix_path[0] != '/')
        return hp_swap(unix_path, '/', '\\');
    std::string prefix = hp_prefix(), rest;
    // This is the directory drive C: normally links to, so files reached by their real path also
    // show as C: rather than Z:. An empty rest becomes a backslash, because "C:" alone would mean
    // the drive's current directory.
    if (hp_below(unix_path, prefix + "/drive_c", rest))
        return "C:" + (rest.empty() ? std::string("\\") : hp_swap(rest, '/', '\\'));
    std::string links = prefix + "/dosdevices/";
    // The size test comes first, as it guarantees that the letter and the colon can be indexed.
    // "<prefix>/dosdevices/d:/x" gives "D:\x"; a name such as "d::" fails in hp_below and falls
    // through to Z:.
    if (unix_path.size() >= links.size() + 2 && unix_path.compare(0, links.size(), links) == 0 &&
        std::isalpha(static_cast<unsigned char>(unix_path[links.size()])) && unix_path[links.size() + 1] == ':' &&
        hp_below(unix_path, unix_path.substr(0, links.size() + 2), rest)) {
        char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(unix_path[links.size()])));
        return std::string(1, drive) + ":" + (rest.empty() ? std::string("\\") : hp_swap(rest, '/', '\\'));
    }
    return "Z:" + hp_swap(unix_path, '/', '\\');
}

std::string hc_AppDirectory(const char *deflt)
{
    char dir[1024];
    profile_GetString("Halcyra", "HC Directory", deflt, dir, sizeof dir);
    return dir;
}

std::string hc_JoinDos(const std::string &dir, const char *name)
{
    if (dir.empty())
        return name;
    if (dir.back() == '\\')
        return dir + name;
    return dir + "\\" + name;
}

// The recent-file list lives with the settings in the application
// directory, not in whatever directory the program was started from.
std::string hc_ProfileFile() { return hc_AppFile("Halcyra.ini"); }

std::string hc_AppFile(const char *name) { return hc_JoinDos(hc_AppDirectory("C:\\Halcyra"), name); }

std::string hc_StudyArchivePath(const std::string &study_dir, const char *archive_name)
{
    // A directory already in DOS form survives the conversion, since without a leading slash only
    // its forward slashes change.
    return hc_JoinDos(hc_UnixToDos(study_dir), archive_name);
}

// With max 36, "C:\Halcyra\Studies\Stdy_007\halcyra.app" (39 characters) becomes
// "C:\...\Studies\Stdy_007\halcyra.app" (35); adding "Halcyra" would make 43.
std::string hc_RecentFileText(const std::string &dos_path, size_t max)
{
    if (dos_path.size() <= max)
        return dos_path;
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = dos_path.find('\\', start)) != std::string::npos; start = at + 1)
        parts.push_back(dos_path.substr(start, at - start));
    parts.push_back(dos_path.substr(start));
    // With fewer than three parts there is no middle to leave out, so the path comes back whole
    // even when it is longer than max.
    if (parts.size() < 3)
        return dos_path;
    std::string tail = parts[parts.size() - 2] + "\\" + parts.back();
    const std::string head = parts.front() + "\\...\\";
    // Parts are added from right to left, so those nearest the archive are kept. Taking in
    // parts[1] as well would give dos_path plus four characters, already over max, so the loop
    // breaks there at the latest.
    for (size_t i = parts.size() - 2; i > 1; --i) {
        std::string longer = parts[i - 1] + "\\" + tail;
        if (head.size() + longer.size() > max)
            break;
        tail = longer;
    }
    return head + tail;
}

bool hc_SameStudyDirectory(const std::string &archive_a, const std::string &archive_b)
{
    // Equal positions of the last backslash mean directory parts of equal length, which lets one
    // index walk both strings below. The archive names after it are not compared, and a path
    // without a backslash matches nothing, not even itself.
    size_t a = archive_a.rfind('\\'), b = archive_b.rfind('\\');
    if (a == std::string::npos || b == std::string::npos || a != b)
        return false;
    for (size_t i = 0; i <= a; ++i)
        if (std::tolower(static_cast<unsigned char>(archive_a[i])) !=
            std::tolower(static_cast<unsigned char>(archive_b[i])))
            return false;
    return true;
}
