// Plain logic of the Edit Task and Tasks dialogs.
#include "hctaskedit.h"

#include <strings.h>

namespace {

// An empty prefix matches any entry, so hc_SelectEntry has to deal with empty text before it
// searches.
bool te_starts(const std::string &entry, const std::string &prefix) {
  return entry.size() >= prefix.size() && strncasecmp(entry.c_str(), prefix.c_str(), prefix.size()) == 0;
}

int te_first(const std::vector<std::string> &entries, bool (*match)(const std::string &, const std::string &),
             const std::string &text) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (match(entries[i], text))
      return static_cast<int>(i);
  return -1;
}

// With the sizes equal, the prefix test covers the whole text.
bool te_equal(const std::string &entry, const std::string &text) {
  return entry.size() == text.size() && te_starts(entry, text);
}

} // namespace

unsigned hc_TaskRows(int kind) {
  switch (kind) {
  case HC_TASK_DISCOVERY:
    return HC_ROW_INPUT | HC_ROW_MODEL;
  case HC_TASK_UNDERSTANDING:
    return HC_ROW_MODEL | HC_ROW_OUTPUT;
  case HC_TASK_EVALUATION:
    return HC_ROW_INPUT | HC_ROW_MODEL | HC_ROW_OUTPUT | HC_ROW_SUMMARY | HC_ROW_ERROR_PROFILE | HC_ROW_THRESHOLD;
  case HC_TASK_PREDICTION:
    return HC_ROW_INPUT | HC_ROW_MODEL | HC_ROW_OUTPUT | HC_ROW_THRESHOLD;
  default:
    return 0;
  }
}

std::string hc_InputEntry(const std::string &table, int sample) { return table + ":" + std::to_string(sample); }

int hc_SelectEntry(const std::vector<std::string> &entries, const std::string &text, bool input_box,
                   bool empty_selects_first) {
  if (text.empty())
    return empty_selects_first && !entries.empty() ? 0 : -1;
  // Each pass runs over the whole list before the next, weaker one starts. For "sales" in
  // "Sales2:1", "Sales:1", the Input box finds "sales:" at index 1; another box falls through to
  // the plain prefix and gets index 0.
  int at = te_first(entries, te_equal, text);
  if (at < 0 && input_box)
    at = te_first(entries, te_starts, text + ":");
  if (at < 0)
    at = te_first(entries, te_starts, text);
  return at;
}

// Asks about base itself first, then counts up: with "Model" and "Model 1" in use the answer is
// "Model 2". The loop has no upper limit, so taken must answer false at some point.
std::string hc_NextFreeName(const std::string &base, bool (*taken)(const std::string &, void *), void *context) {
  std::string name = base;
  for (long n = 1; taken(name, context); ++n)
    name = base + " " + std::to_string(n);
  return name;
}

bool hc_DuplicateTables(long input, long output, long summary) {
  if (input != -1 && (input == output || input == summary))
    return true;
  // summary needs no -1 test of its own: if it equals an output that is not -1, it is a table too.
  return output != -1 && output == summary;
}

// Zero-based, unlike the numbers in the grid text: mask 0x14 (bits 2 and 4) gives 2. Bits above 15
// are not looked at.
int hc_LowestSample(unsigned mask) {
  for (int i = 0; i < 16; ++i)
    if (mask & (1u << i))
      return i;
  return -1;
}

std::string hc_TaskInputText(const std::string &table, unsigned mask) {
  std::string text = table;
  // Bit k-1 is written as k, so mask 5 on table "T" gives "T:1:3"; an empty mask leaves the bare
  // name.
  for (int k = 1; k <= 16; ++k)
    if (mask & (1u << (k - 1)))
      text.append(":").append(std::to_string(k));
  return text;
}

const char *hc_TaskTypeText(long object_type) {
  switch (object_type) {
  case 0x101:
    return "Predict";
  case 0x201:
    return "Evaluate";
  case 0x301:
    return "Understand";
  case 0x401:
    return "Discover";
  default:
    return "";
  }
}

const char *hc_TaskStatusText(int status) {
  static const char *const texts[] = {"To Do", "Done", "In Progress", "Aborted", "Error"};
  // The range test guards the array index. Callers must check for null before making a string of
  // the result, whereas hc_TaskTypeText answers "" for what it does not know.
  return status >= 0 && status <= 4 ? texts[status] : nullptr;
}
