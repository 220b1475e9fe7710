/* hcpredictfill.h - what the case prediction window shows, without the
 * window: the results grid (one row per predicted case, four columns per
 * output: label, state, score, differentiation, under ordinal headers), the
 * score text of a single case, the 2D chart of one case's scores and the 3D
 * grid of the scores of all cases over one field's values.
 *
 * Owns: the texts and the arithmetic of those tables. Does not own: the
 * prediction itself (HCModel::predictCase), the windows, the explanation
 * table.
 */
#ifndef HCPREDICTFILL_H
#define HCPREDICTFILL_H

#include "gxcore.h"
#include "xrt.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct HCPrediction;
class HCExample;
class HCModel;
class HCStringArray;

/* One prediction as the window shows it: the output's full label (the
 * output field's name, a separator and the value), its score and
 * differentiation, and whether it is validated. */
struct HcPredictionText {
  std::string label;
  double score = 0.0;
  double differentiation = 0.0;
  bool validated = false;
};
HcPredictionText hc_PredictionText(const HCPrediction &prediction);

/* The header of output group g (from 0): "Best Output", then "2nd Output",
 * "3rd Output", and "%dth Output" for every later one (21th included). */
std::string hc_OutputHeader(int group);

/* "V %.0f (%.0f%%)" for a validated prediction, else "U ..." (score and
 * differentiation). */
std::string hc_ScoreText(const HcPredictionText &prediction);

/* Row r of the results grid from a case's predictions, best first: for r
 * = 1 the grid starts again (headers of as many groups as predictions);
 * a later row with more predictions than groups shown adds the groups it
 * needs, so that no prediction is cut. Column 4g + 1 the label, + 2
 * "Validated"/"Unvalidated", + 3 and + 4 the score and differentiation
 * ("%g"). */
void hc_FillPredictionRow(GxGridCore &grid, GXROWCOL row, const std::vector<HcPredictionText> &predictions);

/* The scores of all cases over one field's values: x labels the values, y
 * labels the outputs of the first case (cut after the output field's name
 * and separator), values[x][y] the scores; an output first seen in a later
 * case is left out. */
struct HcPredictionGrid {
  std::vector<std::string> xlabels, ylabels;
  std::vector<std::vector<double>> values;
};
/* Case i of k values (value: its text). */
void hc_AddPredictionCase(HcPredictionGrid &grid, size_t i, size_t k, const std::string &value,
                          const std::vector<HcPredictionText> &predictions, std::string_view output_name);
/* The chart component's grid data of it (origin 0, step 1); the caller
 * destroys it. Null for an empty grid. */
Xrt3dData *hc_PredictionGridData(const HcPredictionGrid &grid);

/* The 2D chart of one case: one series "Score", point i + 1 the score of
 * prediction i, point labels the cut labels. The data belong to the
 * caller. */
struct HcPredictionChart {
  XrtData *data = nullptr;
  std::vector<std::string> labels;
};
HcPredictionChart hc_PredictionChart2D(const std::vector<HcPredictionText> &predictions, std::string_view output_name);

/* All cases over one field: the case's value at position pos becomes each
 * of the values in turn and the model predicts it as case number i + 1
 * (explained into the table why_id, -1 none); on_case gets each case's
 * index, value and predictions and answers whether to go on. The number of
 * cases predicted, or -1 when a prediction failed (the model keeps the
 * error). */
long hc_PredictAllCases(HCModel &model, HCExample &example, unsigned pos, const HCStringArray &values, long why_id,
                        const std::function<bool(size_t i, const std::string &value,
                                                 const std::vector<HcPredictionText> &predictions)> &on_case);

/* The values a case of a field may take, in the order the window lists
 * them. A number field's values in value order: its bins as the binner
 * orders them (bin_names, the zero bin first when it has one), then plain
 * numbers from the least; a text that is neither is a missing value (such
 * as "NA") and is not listed. Other fields' values as the model gives them,
 * without the empty text. */
std::vector<std::string> hc_CaseValues(const std::vector<std::string> &values, bool number,
                                       const std::vector<std::string> &bin_names);

/* The standard 3D chart set-up of the case prediction window. */
void hc_SetupPredictionChart3D(Xrt3dHandle chart);

/* The explanation grid of the prediction influence window: headers
 * "Example", "Output", "Input", "Conjunction", "Impact", "Required",
 * "State" in columns 1 to 7, then one grid row per table row in file order
 * (a row without values stays empty). */
void hc_FillExplanation(const std::vector<std::vector<std::string>> &rows, GxGridCore &grid);

#endif
