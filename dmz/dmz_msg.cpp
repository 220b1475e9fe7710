// dmz_msg: catalogue texts of the import messages, copied or formatted
// into the callers' message buffers.
#include "dmz_msg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dir.h"
#include "import_driver.h"
#include "internat.h"

#include <map>
#include <mutex>
#include <string>

namespace {

// The stand-in text of an id without a catalogue text: one per id, kept for
// the life of the process, so that a text handed out never changes under
// its holder (a shared buffer would take the next id's text).
const char *stand_in(uint32_t id)
{
    static std::mutex lock;
    static auto *texts = new std::map<uint32_t, std::string>; // never freed
    std::lock_guard<std::mutex> hold(lock);
    std::string &text = (*texts)[id];
    if (text.empty()) {
        char buf[32];
        snprintf(buf, sizeof buf, "message 0x%08X", (unsigned)id);
        text = buf;
    }
    return text.c_str();
}

} // namespace

const char *dmz_text(uint32_t id)
{
    const char *home = home_dir();
    if (home == nullptr || home[0] == '\0')
        home_dir_set(nullptr);
    if (internat_language() < 0)
        internat_set_language(nullptr, nullptr);
    const char *cat = (id >> 24) == 3 ? "qze" : "qz";
    const char *text = internat_get(internat_open_shared(cat), id);
    if (text != nullptr)
        return text;
    return stand_in(id);
}

void dmz_msg_set(char *message, uint32_t id)
{
    if (message == nullptr)
        return;
    snprintf(message, IMPORT_MESSAGE_SIZE, "%s", dmz_text(id));
}

static void vformat_into(char *buf, size_t size, uint32_t id, va_list args)
{
    if (buf == nullptr || size == 0)
        return;
    // The text is a printf format of a trusted catalogue; copy it first, the
    // catalogue's cache may be reused by a lookup among the arguments.
    char format[IMPORT_MESSAGE_SIZE];
    snprintf(format, sizeof format, "%s", dmz_text(id));
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    vsnprintf(buf, size, format, args);
#pragma GCC diagnostic pop
}

void dmz_msg_printf(char *message, uint32_t id, ...)
{
    va_list args;
    va_start(args, id);
    vformat_into(message, IMPORT_MESSAGE_SIZE, id, args);
    va_end(args);
}

void dmz_msg_printf_n(char *buf, size_t size, uint32_t id, ...)
{
    va_list args;
    va_start(args, id);
    vformat_into(buf, size, id, args);
    va_end(args);
}
