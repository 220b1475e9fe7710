// The Oracle driver's tests: a database of the stand-in client set up
// through the client's own calls (the library loaded by the caller).
#pragma once

#include <string>
#include <vector>

#include "oci7.h"
#include "sofcn.h"

namespace oci7_fix {

// Adds a user with a password to the database file; false on a failure.
inline bool add_user(void *lib, const char *file, const char *user, const char *password)
{
    auto add = reinterpret_cast<int (*)(const char *, const char *, const char *)>(so_symbol(lib, "oci7_add_user"));
    return add != nullptr && add(file, user, password) == 0;
}

// Runs the statements as scott/tiger: "" when all ran, else the failing
// step.
inline std::string exec(void *lib, const char *file, const std::vector<std::string> &statements)
{
    oci7_olog_fn olog;
    oci7_oopen_fn oopen;
    oci7_oparse_fn oparse;
    oci7_oexec_fn oexec;
    oci7_oclose_fn oclose;
    oci7_ologof_fn ologof;
    if (!so_bind(lib, &olog, "olog", &oopen, "oopen", &oparse, "oparse", &oexec, "oexec", &oclose, "oclose", &ologof,
                 "ologof", (void *)nullptr))
        return "binding";
    alignas(8) unsigned char lda[64] = {}, cda[64] = {}, hda[256] = {};
    if (olog(lda, hda, "scott", -1, "tiger", -1, file, -1, 0) != 0)
        return "logon";
    std::string failed;
    if (oopen(cda, lda, nullptr, -1, -1, nullptr, -1) != 0)
        failed = "open";
    for (const std::string &s : statements)
        if (failed.empty() && (oparse(cda, s.c_str(), -1, 1, 2) != 0 || oexec(cda) != 0))
            failed = s;
    oclose(cda);
    ologof(lda);
    return failed;
}

} // namespace oci7_fix
