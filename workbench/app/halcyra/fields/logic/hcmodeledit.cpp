// The window-free rules of the model, goal and mapping editors
// (hcmodeledit.h).
#include "hcmodeledit.h"

#include "hcassistant.h"
#include "hcfield.h"
#include "hclds.h"
#include "hcmodelobj.h"
#include "hcstudy.h"

#include <algorithm>
#include <cctype>

// Turns a study's models, a topic's fields and the texts of edited cells into the rows, choice
// lists and decisions the editors show, and writes edits back as requested usages or mapping ids.
// A changed usage cell passes through three steps: hc_UsageCode reads its text,
// hc_ClassifyUsageEdit decides what the code means, and hc_RequestFieldUsage hands a plain change
// to the model. Mapping cells work the same way round: hc_MappingCells offers field names and
// hc_MappingFromValues looks the chosen names up again. Nothing is remembered between calls, so
// the caller carries values such as the output field's id from one to the next.
const char *const hc_UsageChoices = "Input\nOutput\nIgnored\nIdentifier\n";

namespace {

// The index is the usage code, so the order has to agree with constants such as HCUsageOutput.
// hc_UsageChoices spells the same texts; if the two differ, a picked choice reads back as -1 and
// the edit is ignored.
const char *const me_usage_texts[] = {"Input", "Output", "Ignored", "Identifier"};

std::string me_name(HCObject &object) {
  RWCString name;
  object.getName(name);
  return name.data();
}

// Case-insensitive order of a sorted drop-down list.
int me_compare_nocase(const std::string &a, const std::string &b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast matters: tolower is undefined for a negative char, which a letter above 127 can be.
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb)
      return ca < cb ? -1 : 1;
  }
  // With an equal common part the shorter name sorts first: "Age" comes before "Agent".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

const char *hc_UsageText(unsigned long usage) { return usage < 4 ? me_usage_texts[usage] : "Uninitialized"; }

int hc_UsageCode(const std::string &text) {
  for (int i = 0; i < 4; ++i)
    if (text == me_usage_texts[i])
      return i;
  return -1;
}

std::vector<HcModelRow> hc_ModelRows(HCStudyManager &study) {
  std::vector<HcModelRow> rows;
  HCStudyIterator it(study, HC_TYPE_MODEL);
  HCModel *model = nullptr;
  while (it.getNextModel(model) == 0 && model)
    rows.push_back(HcModelRow{me_name(*model), model->getId()});
  return rows;
}

HcFieldUsageRows hc_FieldUsageRows(HCModel &model, HCTopic *topic) {
  HcFieldUsageRows out;
  out.output_label = "Output Field: ";
  HCFidAndUsageRWGOrderedVector usages(64);
  // The 1 asks for the field map the grid shows; hc_RequestFieldUsage passes 0 to get the
  // requested usages instead.
  model.getFieldsUsage(usages, 1);
  for (unsigned i = 0; i < usages.entries(); ++i) {
    HcFieldUsageRow row;
    row.field_id = usages(i).fieldId;
    row.usage = usages(i).usage;
    // Stays in place when the topic is null or lacks the field, even if the usage code itself is
    // valid.
    row.usage_text = "Uninitialized";
    HCField *field = nullptr;
    if (topic && topic->getField(row.field_id, field) == 0 && field) {
      row.name = me_name(*field);
      row.id_text = std::to_string(field->getId());
      row.usage_text = hc_UsageText(row.usage);
      // Reached only for a field the topic holds, so output_id stays -1 when the output field is
      // not in the topic.
      if (row.usage == HCUsageOutput) {
        out.output_label += row.name;
        out.output_id = field->getId();
      }
    }
    out.rows.push_back(row);
  }
  return out;
}

HcUsageEdit hc_ClassifyUsageEdit(int new_code, unsigned long old_usage, long field_id, long output_id, bool known) {
  // The test for a negative code comes first because the cast would turn -1 into a huge usage
  // number.
  if (new_code < 0 || static_cast<unsigned long>(new_code) == old_usage || !known)
    return HC_USAGE_UNCHANGED;
  // With output field 7, choosing Output for field 5 gives HC_USAGE_OUTPUT_TAKEN; with no output
  // field (-1) it gives HC_USAGE_SET_OUTPUT.
  if (new_code == HCUsageOutput)
    return output_id == -1 || output_id == field_id ? HC_USAGE_SET_OUTPUT : HC_USAGE_OUTPUT_TAKEN;
  return HC_USAGE_SET;
}

long hc_RequestFieldUsage(HCModel &model, long field_id, unsigned long usage) {
  HCFidAndUsageRWGOrderedVector requested(64);
  // The whole requested list is read, changed in one entry and set again, so that the requests for
  // other fields survive.
  model.getFieldsUsage(requested, 0);
  bool found = false;
  for (unsigned i = 0; i < requested.entries(); ++i)
    if (requested(i).fieldId == field_id) {
      requested(i).usage = static_cast<uint32_t>(usage);
      found = true;
    }
  if (!found)
    requested.insert(HCFidAndUsage{field_id, static_cast<uint32_t>(usage)});
  return model.setFieldsUsage(requested);
}

std::vector<std::string> hc_SortedModelNames(const std::vector<std::string> &table_order, int *selected) {
  std::vector<std::string> list;
  int at = -1;
  for (const std::string &name : table_order) {
    // After every entry that does not sort behind the new one.
    auto pos = std::upper_bound(list.begin(), list.end(), name, [](const std::string &a, const std::string &b) {
      return me_compare_nocase(a, b) < 0;
    });
    // Only the last name's position is kept, and no later insertion can shift it. For "b", "A",
    // "a" the list becomes "A", "a", "b" and the position is 1, as "a" goes behind its equal "A".
    at = static_cast<int>(pos - list.begin());
    list.insert(pos, name);
  }
  if (selected)
    *selected = at;
  return list;
}

std::vector<HcGoalChoice> hc_GoalChoices(HCTopic &topic, long output_id, long *preselected,
                                         const std::set<long> &left_out) {
  std::vector<HcGoalChoice> out;
  long chosen = -1;
  HCTopicIterator it(topic, HC_VIEW_ALL);
  while (!it.atEnd()) {
    HCField *field = nullptr;
    it.getNext(field);
    if (!field)
      continue;
    long id = field->getId();
    // The output field is listed even when it is to be left out, since otherwise there would be no
    // entry to preselect.
    if (left_out.count(id) && id != output_id)
      continue;
    out.push_back(HcGoalChoice{me_name(*field), id});
    // Without an output id each further output field overwrites the choice, so the last one wins.
    if (output_id != -1 ? id == output_id : field->getUsage() == HCUsageOutput)
      chosen = id;
  }
  if (preselected)
    *preselected = chosen;
  return out;
}

HcMappingCells hc_MappingCells(HCTopic &topic, const HCINT32Array &mapping, size_t rows, const std::string &unknown) {
  HcMappingCells out;
  HCTopicIterator it(topic, HC_VIEW_SOURCE | HC_VIEW_GENERATED);
  while (!it.atEnd()) {
    HCField *field = nullptr;
    it.getNext(field);
    if (field)
      out.choices += me_name(*field) + "\n";
  }
  bool unknown_added = false;
  for (size_t r = 0; r < rows; ++r) {
    HCField *field = nullptr;
    // The bound is tested before mapping(r) is read, so a mapping shorter than the row count gives
    // unmapped rows.
    if (r < mapping.entries() && topic.getField(mapping(static_cast<unsigned>(r)), field) == 0 && field) {
      out.cells.push_back(HcMappingCell{me_name(*field), out.choices});
      continue;
    }
    // The unknown text joins the choices at the first unmapped row and only once. If row 0 is
    // mapped and row 1 is not, cell 0 has the field names alone, while cell 1 and the later cells
    // also offer the unknown text.
    if (!unknown_added) {
      out.choices += unknown + "\n";
      unknown_added = true;
    }
    out.cells.push_back(HcMappingCell{unknown, out.choices});
  }
  return out;
}

long hc_MappingFromValues(HCTopic &topic, const std::vector<std::string> &values, HCINT32Array &out) {
  out.clear();
  for (size_t i = 0; i < values.size(); ++i) {
    long id = topic.getFieldId(RWCString(values[i].c_str()));
    // On failure out keeps the ids found so far: if the second of three names is unknown, the
    // result is 1 and out holds one id.
    if (id == -1)
      return static_cast<long>(i);
    out.insert(static_cast<INT32>(id));
  }
  return -1;
}
