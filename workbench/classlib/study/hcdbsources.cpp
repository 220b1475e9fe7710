// Database sources of received studies: only data sources that this
// process's driver manager has configured (the allowed ones among them),
// and no connection keyword of the study's own (see hcdb.h).
#include "hcdb.h"

#include "dbkit.h"

#include "hcbx.h"
#include "hclds.h"
#include "hcstudy.h"

#include <strings.h>

namespace {

// The rules of the calling thread's connections, once a received study
// confined them.
struct HCDbThreadRules {
    bool confined = false;
    std::vector<std::string> allowed;
};
thread_local HCDbThreadRules t_rules;

std::string hcdb_trimmed(const std::string &text)
{
    size_t from = text.find_first_not_of(" \t{");
    if (from == std::string::npos)
        return {};
    size_t to = text.find_last_not_of(" \t}");
    return text.substr(from, to - from + 1);
}

// The first connection keyword in text other than skip: the name before
// "=" of a ";"-separated piece, as a driver that splits on ";" alone reads
// it (braces do not protect). Empty when there is none.
std::string hcdb_keywordIn(const std::string &text, const char *skip)
{
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find(';', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(pos, end - pos);
        size_t eq = piece.find('=');
        if (eq != std::string::npos) {
            std::string key = hcdb_trimmed(piece.substr(0, eq));
            if (!key.empty() && (!skip || strcasecmp(key.c_str(), skip) != 0))
                return key;
        }
        pos = end + 1;
    }
    return {};
}

bool hcdb_hasControl(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

std::string hcdb_keywordRefusal(const std::string &keyword)
{
    return "the connection keyword \"" + hcbx_cut_name(keyword) + "\" is not allowed in a received study";
}

// The refusal of one text field that a connection passes or a driver could
// read: a keyword hidden in it (after a ";"), else the field's own keyword
// when it holds a character that ends or quotes a value (or "=" where
// equals is true); empty when the field is clean.
std::string hcdb_fieldRefusal(const std::string &value, const char *own, bool equals)
{
    bool bad = value.find_first_of(";{}") != std::string::npos || hcdb_hasControl(value) ||
               (equals && value.find('=') != std::string::npos);
    if (!bad)
        return {};
    std::string hidden = value.find(';') != std::string::npos ? hcdb_keywordIn(value, nullptr) : std::string();
    return hcdb_keywordRefusal(hidden.empty() ? own : hidden);
}

bool hcdb_isConfigured(const std::string &dsn)
{
    std::vector<DbkSourceInfo> sources;
    dbk_list_sources(sources);
    for (const DbkSourceInfo &s : sources)
        if (s.name == dsn)
            return true;
    return false;
}

} // namespace

std::string hcdb_sourceRefusal(const RWCString &dsn, const RWCString &uid, const RWCString &pwd,
                               const RWCString &database, const RWCString &qual, const RWCString &quote,
                               const std::vector<std::string> &allowed)
{
    std::string name = dsn.str();
    if (name.empty())
        return "no data source named";
    // A data source field with "=" is a whole connection string.
    if (name.find('=') != std::string::npos) {
        std::string key = hcdb_keywordIn(name, "DSN");
        return hcdb_keywordRefusal(key.empty() ? "DSN" : key);
    }
    std::string why = hcdb_fieldRefusal(name, "DSN", false);
    if (why.empty())
        why = hcdb_fieldRefusal(uid.str(), "UID", true);
    if (why.empty())
        why = hcdb_fieldRefusal(pwd.str(), "PWD", false);
    if (why.empty() && !database.isNull()) {
        std::string hidden = hcdb_keywordIn(database.str(), nullptr);
        why = hcdb_keywordRefusal(hidden.empty() ? "DATABASE" : hidden);
    }
    if (why.empty())
        why = hcdb_fieldRefusal(qual.str(), "qualifier", true);
    if (why.empty())
        why = hcdb_fieldRefusal(quote.str(), "quote", true);
    if (!why.empty())
        return why;
    if (!hcdb_isConfigured(name))
        return "the data source \"" + hcbx_cut_name(name) + "\" is not configured on this server";
    if (allowed.empty())
        return {};
    for (const std::string &a : allowed)
        if (strcasecmp(a.c_str(), name.c_str()) == 0)
            return {};
    return "the data source \"" + hcbx_cut_name(name) + "\" is not one of this server's allowed data sources";
}

const std::vector<std::string> *hcdb_threadRules() { return t_rules.confined ? &t_rules.allowed : nullptr; }

std::string HCDbDsr::receivedRefusal(const std::vector<std::string> &allowed) const
{
    return hcdb_sourceRefusal(dsn_, uid_, pwd_, database_, qual_, quote_, allowed);
}

int hcdb_confineStudySources(HCStudyManager &study, const std::vector<std::string> &allowed, std::string &error)
{
    t_rules.confined = true;
    t_rules.allowed = allowed;
    int uses = 0;
    for (unsigned slot = 0; slot < study.tableLength(4); ++slot) {
        auto *lds = static_cast<HCLogicalDataSource *>(study.getObject(static_cast<long>(slot), 4));
        auto *db = lds ? dynamic_cast<HCDbDsr *>(lds->getPhysicalSource()) : nullptr;
        if (!db)
            continue;
        std::string why = db->receivedRefusal(allowed);
        if (!why.empty()) {
            error = "table '" + hcbx_cut_name(lds->getName().data()) + "': " + why;
            return -1;
        }
        uses = 1;
    }
    return uses;
}

std::string hcdb_sourceOnlyHere(HCStudyManager &study)
{
    for (unsigned slot = 0; slot < study.tableLength(4); ++slot) {
        auto *lds = static_cast<HCLogicalDataSource *>(study.getObject(static_cast<long>(slot), 4));
        auto *db = lds ? dynamic_cast<HCDbDsr *>(lds->getPhysicalSource()) : nullptr;
        if (!db)
            continue;
        std::string why = db->receivedRefusal({});
        const std::string dsn = db->getDSN().str();
        if (why.empty() && !dbk_is_system_source(dsn))
            why = "the data source \"" + hcbx_cut_name(dsn) + "\" is a user data source of this computer";
        if (!why.empty())
            return "table '" + hcbx_cut_name(lds->getName().data()) + "': " + why;
    }
    return std::string();
}

namespace {
// Whether the configured data source s is one a received study may name.
bool hcdb_sourceListed(const DbkSourceInfo &s, const std::vector<std::string> &allowed)
{
    bool listed = allowed.empty();
    for (const std::string &a : allowed)
        listed = listed || strcasecmp(a.c_str(), s.name.c_str()) == 0;
    return listed;
}
} // namespace

bool hcdb_allowedSourcesUseLocalSockets(const std::vector<std::string> &allowed)
{
    std::vector<DbkSourceInfo> sources;
    dbk_list_sources(sources);
    for (const DbkSourceInfo &s : sources) {
        if (!hcdb_sourceListed(s, allowed))
            continue;
        if (!dbk_source_setting(s.name, "Socket").empty())
            return true;
        std::string server;
        for (const char *key : {"Servername", "Server", "Host"})
            if (server.empty())
                server = dbk_source_setting(s.name, key);
        const std::string file = dbk_source_setting(s.name, "Database");
        if (server.empty() ? file.empty() || file[0] != '/' : server[0] == '/')
            return true;
    }
    return false;
}

std::vector<HCDbEndpoint> hcdb_allowedSourceEndpoints(const std::vector<std::string> &allowed)
{
    std::vector<HCDbEndpoint> endpoints;
    std::vector<DbkSourceInfo> sources;
    dbk_list_sources(sources);
    for (const DbkSourceInfo &s : sources) {
        if (!hcdb_sourceListed(s, allowed) || !dbk_source_setting(s.name, "Socket").empty())
            continue;
        std::string server;
        for (const char *key : {"Servername", "Server", "Host"})
            if (server.empty())
                server = dbk_source_setting(s.name, key);
        if (server.empty() || server[0] == '/')
            continue;
        std::string port;
        for (const char *key : {"Port", "PortNumber"})
            if (port.empty())
                port = dbk_source_setting(s.name, key);
        char *end = nullptr;
        const long number = port.empty() ? 0 : strtol(port.c_str(), &end, 10);
        endpoints.push_back({server, number > 0 && number < 65536 && end && *end == '\0' ? number : 0});
    }
    return endpoints;
}

std::vector<long> hcdb_allowedSourcePorts(const std::vector<std::string> &allowed)
{
    std::vector<long> ports;
    for (const HCDbEndpoint &e : hcdb_allowedSourceEndpoints(allowed))
        ports.push_back(e.port);
    return ports;
}

std::vector<std::string> hcdb_allowedSourceFolders(const std::vector<std::string> &allowed)
{
    std::vector<std::string> folders;
    std::vector<DbkSourceInfo> sources;
    dbk_list_sources(sources);
    for (const DbkSourceInfo &s : sources) {
        if (!hcdb_sourceListed(s, allowed))
            continue;
        // A file database (SQLite) keeps its journal beside the file: its
        // folder is what the driver works in. A file at the top of the
        // file system gives no folder of its own.
        std::string file = dbk_source_setting(s.name, "Database");
        size_t slash = file.rfind('/');
        if (file.empty() || file[0] != '/' || slash == 0 || slash == std::string::npos)
            continue;
        folders.push_back(file.substr(0, slash));
    }
    return folders;
}
