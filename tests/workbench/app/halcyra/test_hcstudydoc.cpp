// The diagram's zoom rules and the study document's archive: a hand-written
// byte image of a new study's first "StudyDoc.hcs", the empty "s.hct",
// round trips of both assistant kinds and damaged archives.
#include "hcstudydoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "afarchive.h"

namespace {

// The loop variable is unsigned char because a byte such as 0xff held in a signed char would be
// negative and index before the digit table.
std::string sd_hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Testing i + 1 against the size handles the empty string, where size() - 1 would wrap round, and
// drops an odd last digit.
std::string sd_unhex(const std::string &hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::vector<int> sd_states(CAssistant &a) {
  std::vector<int> s;
  for (short r = 0; r < a.GetStepCount(); ++r)
    s.push_back(a.GetStepState(r));
  return s;
}

}  // namespace

// Results are cut toward zero: 10 * 0.75 = 7.5 gives 7, and 7 * 4/3 = 9.33 gives 9, so a round
// trip can lose a unit, while 100 goes to 75 and back exactly. -10 gives -7, where rounding down
// would give -8.
TEST(StudyDocZoom, ShrinkAndEnlarge) {
  EXPECT_EQ(hc_ShrinkCoordinate(10), 7);
  EXPECT_EQ(hc_EnlargeCoordinate(7), 9);
  EXPECT_EQ(hc_EnlargeCoordinate(hc_ShrinkCoordinate(100)), 100);
  EXPECT_EQ(hc_ShrinkCoordinate(-10), -7);
  // The steps end at -5 and 4, the same limits outside which the archive refuses a stored zoom.
  const struct {
    int zoom, shrink, enlarge;
  } states[] = {{0, 1, 1}, {-4, 1, 1}, {-5, 0, 1}, {3, 1, 1}, {4, 1, 0}};
  for (auto s : states) {
    EXPECT_EQ(hc_CanShrink(s.zoom), s.shrink) << s.zoom;
    EXPECT_EQ(hc_CanEnlarge(s.zoom), s.enlarge) << s.zoom;
  }
}

TEST(StudyDocZoom, BaseGrid) {
  // 0.75^2 = 0.5625; (4/3)^2 = 1.7777..; the reciprocal factor below 0.
  const struct {
    long v;
    int zoom;
    // The two directions mirror each other: converting to the base at zoom 2 (56.25, cut to 56)
    // equals converting from it at zoom -2.
    long to_base, from_base;
  } cases[] = {
      {100, 0, 100, 100}, {100, 2, 56, 177}, {100, -2, 177, 56}, {100, 1, 75, 133}, {100, -1, 133, 75}, {0, 4, 0, 0},
  };
  for (auto c : cases) {
    EXPECT_EQ(hc_ToBase(c.v, c.zoom), c.to_base) << c.v << " " << c.zoom;
    EXPECT_EQ(hc_FromBase(c.v, c.zoom), c.from_base) << c.v << " " << c.zoom;
  }
}

TEST(StudyDocArchive, NewStudyFirstSave) {
  // A new study's "s.hct" (100 zero bytes) opens as two empty lists, zoom
  // 0 and the classification assistant in its initial states.
  std::string empty(100, '\0');
  CObArray modules, tasks;
  HcStudyDocItems doc;
  doc.modules = &modules;
  doc.tasks = &tasks;
  // A value other than 0 is set first, so the 0 expected below must come from the archive.
  doc.zoom = 3;
  CArchive in(empty.data(), empty.size());
  hc_SerializeStudyDoc(in, doc);
  EXPECT_EQ(in.GetError(), AFA_OK);
  EXPECT_EQ(doc.zoom, 0);
  // The stored kind is 0 here, which reads as 1 like other unknown kinds.
  EXPECT_EQ(doc.kind, 1);
  ASSERT_NE(doc.assistant, nullptr);
  EXPECT_STREQ(doc.assistant->GetName(), "Classification Assistant");

  CArchive out;
  hc_SerializeStudyDoc(out, doc);
  // Numbers are stored low byte first, so 0e000000 is 14. The list counts take 2 bytes each and
  // the other fields 4, which makes 2 + 2 + 4 + 4 + 4 + 14 * 4 = 72 bytes.
  const std::string golden =
      "0000"      // module icons: none
      "0000"      // task icons: none
      "00000000"  // zoom 0
      "01000000"  // kind 1
      "0e000000"  // 14 rows
      "04000000" "03000000" "02000000" "02000000" "02000000" "04000000" "02000000"
      "04000000" "02000000" "02000000" "02000000" "04000000" "02000000" "02000000";
  EXPECT_EQ(sd_hex(out.GetBytes()), golden);
}

// Kinds 2 and 3 share an assistant name, so the name cannot tell them apart and the kind itself is
// compared as well.
TEST(StudyDocArchive, RoundTripsAndKinds) {
  const struct {
    int32_t kind, zoom;
    const char *name;
  } cases[] = {{1, -5, "Classification Assistant"}, {2, 4, "Clustering Assistant"}, {3, -2, "Clustering Assistant"}};
  for (auto c : cases) {
    HcStudyDocItems doc;
    doc.zoom = c.zoom;
    doc.kind = c.kind;
    doc.assistant = hc_MakeAssistant(c.kind);
    // One state is changed after hc_MakeAssistant so that the comparison covers more than a
    // freshly made assistant.
    doc.assistant->m_steps.at(1).state = StepDone;
    CArchive out;
    hc_SerializeStudyDoc(out, doc);
    HcStudyDocItems back;
    CArchive in(out.GetBytes().data(), out.GetBytes().size());
    hc_SerializeStudyDoc(in, back);
    EXPECT_EQ(in.GetError(), AFA_OK) << c.kind;
    // Nothing may be left over: the reader has to consume exactly what the writer produced for
    // each kind.
    EXPECT_EQ(in.BytesLeft(), 0u) << c.kind;
    EXPECT_EQ(back.zoom, c.zoom);
    EXPECT_EQ(back.kind, c.kind);
    ASSERT_NE(back.assistant, nullptr);
    EXPECT_STREQ(back.assistant->GetName(), c.name);
    EXPECT_EQ(sd_states(*back.assistant), sd_states(*doc.assistant)) << c.kind;
  }
  // Without an assistant only the lists are written.
  HcStudyDocItems bare;
  CArchive out;
  hc_SerializeStudyDoc(out, bare);
  // These are the two 2-byte list counts; neither zoom nor kind follows.
  EXPECT_EQ(sd_hex(out.GetBytes()), "00000000");
}

TEST(StudyDocArchive, DamagedArchives) {
  // The bytes follow the layout of the golden image above. Stored faffffff is -6, one below the
  // lowest zoom. In the last case 14 rows are announced but only one 4-byte state follows, which
  // is reported as a bad count and not as the end of the file.
  const struct {
    const char *what;
    const char *hex;
    int error;
  } cases[] = {
      {"empty file", "", AFA_END_OF_FILE},
      {"cut inside the kind", "00000000000000000100", AFA_END_OF_FILE},
      {"zoom beyond 4", "0000000005000000" "00000000", AFA_GENERIC},
      {"zoom below -5", "0000" "0000" "faffffff" "00000000", AFA_GENERIC},
      {"a list of objects no class knows", "0100" "ffff" "0000" "0400" "4a756e6b", AFA_BAD_CLASS},
      {"states cut short", "00000000" "00000000" "01000000" "0e000000" "04000000", AFA_BAD_COUNT},
  };
  for (auto c : cases) {
    std::string bytes = sd_unhex(c.hex);
    HcStudyDocItems doc;
    CObArray modules, tasks;
    doc.modules = &modules;
    doc.tasks = &tasks;
    CArchive in(bytes.data(), bytes.size());
    hc_SerializeStudyDoc(in, doc);
    EXPECT_EQ(in.GetError(), c.error) << c.what;
    // A refused zoom of 5 or -6 must not reach the document.
    EXPECT_EQ(doc.zoom, 0) << c.what;
  }
  // An unknown kind reads as classification.
  std::string odd = sd_unhex("0000" "0000" "00000000" "07000000" "00000000");
  HcStudyDocItems doc;
  CArchive in(odd.data(), odd.size());
  hc_SerializeStudyDoc(in, doc);
  EXPECT_EQ(in.GetError(), AFA_OK);
  EXPECT_EQ(doc.kind, 1);
  EXPECT_STREQ(doc.assistant->GetName(), "Classification Assistant");
}
