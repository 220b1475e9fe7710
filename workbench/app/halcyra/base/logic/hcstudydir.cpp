/* hcstudydir.cpp - decision logic of the new-study directory check. */
#include "hcstudydir.h"

#include "hcpaths.h"
#include "sys_deps.h"

#include <dirent.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Decides whether a new study may use a directory and, on request, creates it. The path is checked
// as text first, against its form and the open studies; then the disk is consulted, and whatever
// exists there must pass further tests and a Yes from the user before it is deleted. Comparisons
// use lower-case DOS paths, while disk calls use the converted Unix path.
std::string sd_lower(std::string s)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // accented letters can give as plain char.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

HcStudyDirResult sd_refuse(unsigned id)
{
    HcStudyDirResult r;
    r.message = id;
    return r;
}

int sd_chdir(const HcStudyDirCheck &check, const std::string &dos)
{
    if (check.set_current_dir)
        return check.set_current_dir(dos, check.context);
    return ::chdir(hc_DosToUnix(dos).c_str()) == 0 ? 0 : -1;
}

} // namespace

int hc_IsStudyOrEmptyDirectory(const std::string &unix_dir)
{
    DIR *dir = opendir(unix_dir.c_str());
    // A directory that cannot be opened counts as neither empty nor a study, so the caller refuses
    // to delete it.
    if (!dir)
        return 0;
    bool empty = true, study = false;
    while (struct dirent *e = readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        empty = false;
        if (!strcasecmp(e->d_name, "study.hc") || !strcasecmp(e->d_name, "StudyDoc.hcs") ||
            !strcasecmp(e->d_name, "s.hct"))
            study = true;
    }
    closedir(dir);
    return empty || study;
}

HcStudyDirResult hc_CheckStudyDirectory(const HcStudyDirCheck &check)
{
    const std::string &dir = check.directory;
    if (dir.empty())
        return sd_refuse(HC_IDS_DIR_SELECT);
    // The shortest accepted form is like "C:\a"; a bare root "C:\" has three characters and is
    // refused.
    if (dir.size() < 4 || dir[1] != ':' || dir[2] != '\\')
        return sd_refuse(HC_IDS_DIR_CANNOT_CREATE);

    std::string d = dir;
    if (d.back() == '\\')
        d.pop_back();
    // The closing backslash in s keeps names with a common start apart: "c:\data\" is not found in
    // an open "c:\data2\", but it is found in "c:\data\x\".
    std::string l = sd_lower(d), s = l + "\\", w = sd_lower(check.windir);

    /* Neither inside an open study's directory nor around one. */
    for (const std::string &open : check.open_studies) {
        // An empty string is found in every string, so an empty entry would refuse every
        // directory.
        if (open.empty())
            continue;
        std::string p = sd_lower(open);
        if (s.find(p) != std::string::npos || p.find(s) != std::string::npos)
            return sd_refuse(HC_IDS_DIR_CANNOT_CREATE);
    }

    std::string unix_d = hc_DosToUnix(d);
    FileStat st{};
    if (sys_deps_fio_Stat(unix_d.c_str(), &st) == 0) {
        /* Without "windir" there is no Windows directory to keep out. */
        if (!w.empty() && l.find(w) != std::string::npos)
            return sd_refuse(HC_IDS_DIR_CANNOT_CREATE);
        // This is an equality test, so a directory below the program's own is not refused here.
        if (l == sd_lower(check.program_dir) || l == "c:\\halcyra")
            return sd_refuse(HC_IDS_DIR_CANNOT_CREATE);
        if (st.isDirectory && !hc_IsStudyOrEmptyDirectory(unix_d))
            return sd_refuse(HC_IDS_DIR_CANNOT_CREATE);
        unsigned question = st.isDirectory ? HC_IDS_DIR_EXISTS : HC_IDS_FILE_EXISTS;
        if (!check.ask || check.ask(question, d, check.context) != 1)
            return HcStudyDirResult{};
        /* Step out of the directory so that it is not in use. */
        if (!check.windir.empty())
            sd_chdir(check, check.windir);
        if (st.isDirectory) {
            if (sys_deps_dir_Delete(unix_d.c_str()) != 0)
                return sd_refuse(HC_IDS_DIR_DELETE_FAILED);
        } else if (sys_deps_fio_Delete(unix_d.c_str()) != 0) {
            return sd_refuse(HC_IDS_FILE_DELETE_FAILED);
        }
    }

    HcStudyDirResult ok;
    ok.accepted = 1;
    // With create at 0 the call ends here, after any confirmed deletion above.
    if (!check.create)
        return ok;
    if (sys_deps_dir_Create(unix_d.c_str()) != 0)
        return sd_refuse(HC_IDS_DIR_CANNOT_CREATE);
    std::FILE *f = std::fopen(hc_DosToUnix(d + "\\s.hct").c_str(), "wb");
    if (!f)
        return sd_refuse(HC_IDS_DIR_CANNOT_WRITE);
    static const unsigned char zeros[HC_EMPTY_ARCHIVE_SIZE] = {};
    bool written = std::fwrite(zeros, 1, sizeof zeros, f) == sizeof zeros;
    // fclose stands first so that the file is closed even after a short write; it also reports
    // errors that appear only when the buffer is flushed.
    if (std::fclose(f) != 0 || !written)
        return sd_refuse(HC_IDS_DIR_CANNOT_WRITE);
    // The result is ignored: the study directory is accepted even if the change of directory
    // fails.
    sd_chdir(check, d);
    return ok;
}
