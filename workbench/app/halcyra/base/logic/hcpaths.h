/* hcpaths.h - where the workbench program finds its files, and the one pair
 * of conversions between the paths the user sees and the paths handed to
 * the libraries.
 *
 * The program shows and takes DOS paths ("C:\Halcyra\halcyra.app", as the
 * common dialogs give them); the native libraries take Unix paths. Drive Z:
 * is the Unix root; any other drive is the drive link of the Wine prefix
 * ($WINEPREFIX, or $HOME/.wine), "<prefix>/dosdevices/<letter>:". Paths
 * without a drive only change their separators.
 *
 * The application directory is the profile entry "HC Directory" of section
 * "Halcyra" (platform/profile, as the class library reads it).
 */
#ifndef HCPATHS_H
#define HCPATHS_H

#include <string>

/* DOS path -> Unix path ("Z:\tmp\a" -> "/tmp/a"), in UTF-8 (a DOS path
 * in code page 1252 is recoded). */
std::string hc_DosToUnix(const std::string &dos);
/* Unix path -> DOS path ("/tmp/a" -> "Z:\tmp\a"; a path inside the prefix's
 * drive links -> that drive). */
std::string hc_UnixToDos(const std::string &unix_path);

/* The application directory: "HC Directory", or deflt without the entry. */
std::string hc_AppDirectory(const char *deflt);
/* dir and name joined with one backslash (none added when dir is empty or
 * already ends with one). */
std::string hc_JoinDos(const std::string &dir, const char *name);
/* The framework's profile file (the recent-file list): "Halcyra.ini" of
 * the application directory (default "C:\Halcyra", as the settings). */
std::string hc_ProfileFile();
/* A file of the application directory (default "C:\Halcyra"), for instance
 * "halcyra.app" or "hc.hlp"; a DOS path. */
std::string hc_AppFile(const char *name);

/* The text of a recent study archive in a menu: the DOS path whole when
 * it has at most max characters, else its drive or first part, "\...\"
 * and as many of its last parts as fit (at least the last two, the study
 * directory and the archive, as every archive has the same name). */
std::string hc_RecentFileText(const std::string &dos_path, size_t max);

/* The study directory of an archive path (up to and including its last
 * backslash; empty without one), compared without regard to case. */
bool hc_SameStudyDirectory(const std::string &archive_a, const std::string &archive_b);

/* The study archive a printed page names: the study's directory in DOS
 * form (a Unix directory converted) joined with the archive's name. */
std::string hc_StudyArchivePath(const std::string &study_dir, const char *archive_name);

#endif
