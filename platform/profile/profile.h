/* profile.h - WIN.INI-style profile strings over plain INI files.
 *
 * The native libraries and the windowed programs read and write their
 * settings through these calls so that both sides see the same values.
 * The user profile (what the libraries call WIN.INI) is one INI file whose
 * path is the environment variable HALCYRA_PROFILE, or
 * $HOME/.config/halcyra/win.ini when the variable is unset or empty.
 * The "Private" forms work on a file named by the caller (for instance the
 * program's own "Halcyra.ini").
 *
 * File syntax: "[Section]" lines open a section, "key=value" lines hold a
 * value, lines starting with ';' or '#' are comments. Section and key names
 * compare without regard to case; blanks around names and values are
 * dropped, and one pair of matching quotes around a value is removed when it
 * is read. A line ends, for reading, at its first NUL byte. Any other line
 * is malformed: it is ignored when reading and kept as it is when the file
 * is rewritten.
 */
#ifndef PROFILE_H
#define PROFILE_H

#include <stddef.h>

/* Name of the environment variable that names the user profile file. */
#define PROFILE_ENV_VAR "HALCYRA_PROFILE"

/* Copies the path of the user profile into buffer (at most size bytes,
 * NUL-terminated). Returns its length, or -1 when it does not fit. */
long profile_Path(char *buffer, size_t size);

/* Reads a string. With a null key the buffer receives every key of the
 * section, with a null section every section name, each NUL-terminated and
 * the list ended by a second NUL. A missing entry gives the default (an
 * empty text for a null default). Returns the number of characters copied,
 * not counting the final NUL; the text is cut to size - 1 characters (a list
 * to size - 2) when the buffer is too small. */
long profile_GetString(const char *section, const char *key, const char *deflt, char *buffer,
                       size_t size);
long profile_GetPrivateString(const char *section, const char *key, const char *deflt,
                              char *buffer, size_t size, const char *file);

/* Reads a whole number: the decimal digits at the start of the value (after
 * an optional sign); a missing entry gives the default, a value without
 * digits 0. */
long profile_GetInt(const char *section, const char *key, long deflt);
long profile_GetPrivateInt(const char *section, const char *key, long deflt, const char *file);

/* Writes a string. A null value removes the key, a null key the whole
 * section. The file (and the folder of the user profile) is created when
 * missing, and replaced as a whole so that readers never see half a file.
 * Returns 0, or -1 when the file cannot be written or section is null. */
int profile_WriteString(const char *section, const char *key, const char *value);
int profile_WritePrivateString(const char *section, const char *key, const char *value,
                               const char *file);

#endif
