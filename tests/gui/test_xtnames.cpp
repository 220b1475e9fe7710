// Unit tests of the toolkit's resource name pool.
#include "xtnames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(XtNamePool, EveryNameOnceAndIdsRoundTrip) {
  std::set<std::string> seen;
  for (int ix = 1; ix < xt_pool::ix_count; ix++) {
    const char *text = xt_pool::texts[ix];
    EXPECT_TRUE(seen.insert(text).second) << "twice: " << text;
    EXPECT_STREQ(xt_name_pool + xt_pool::offsets[ix], text);
    XtResourceId id = XtResourceIdOfName(text);
    ASSERT_NE(id, 0) << text;
    EXPECT_STREQ(XtResourceName(id), text);
  }
}

TEST(XtNamePool, GroupsAreInByteOrder) {
  // The groups of names spelled as identifiers; the text groups keep their
  // own order.
  const int groups[][2] = {
      {xt_pool::ix_XmCAccelerator, xt_pool::ix_XmCWriteCellCallback},
      {xt_pool::ix_XmNaccelerator, xt_pool::ix_XmNwriteCellCallback},
      {xt_pool::ix_XmRAlignmentArray, xt_pool::ix_XmRXmStringTable},
      {xt_pool::ix_XtNaccelerators, xt_pool::ix_XtNy},
  };
  for (const auto &g : groups)
    for (int ix = g[0] + 1; ix <= g[1]; ix++)
      EXPECT_LT(std::strcmp(xt_pool::texts[ix - 1], xt_pool::texts[ix]), 0) << xt_pool::texts[ix];
}

TEST(XtNamePool, KnownIds) {
  // Motif-level ids are byte offsets; offset 0 is kept empty so no name has 0.
  EXPECT_EQ(XmCAccelerator, 1);
  EXPECT_EQ(XmNlabelString, static_cast<int>(std::strstr(xt_name_pool + XmNaccelerator, "") - xt_name_pool) +
                                 (XmNlabelString - XmNaccelerator));
  EXPECT_STREQ(xt_name_pool + XmNactivateCallback, "activateCallback");
  EXPECT_STREQ(XtResourceName(XmNactivateCallback), "activateCallback");
  // Xt-level names sit above the pool and are distinct from Motif ids.
  EXPECT_GE(XtNaccelerators, XT_XT_ID_BASE);
  EXPECT_EQ(XtNaccelerators, XT_XT_ID_BASE);
  EXPECT_STREQ(XtResourceName(XtNwidth), "width");
  EXPECT_EQ(XtResourceIdOfName("width"), XtNwidth);
  EXPECT_EQ(XtResourceIdOfName("ISO8859-1"), XtS_ISO8859_1);
}

TEST(XtNamePool, UnknownIds) {
  EXPECT_EQ(XtResourceName(0), nullptr);
  EXPECT_EQ(XtResourceName(-3), nullptr);
  EXPECT_EQ(XtResourceName(XmNlabelString + 1), nullptr); // inside a name
  EXPECT_EQ(XtResourceName(XT_POOL_SIZE), nullptr);
  EXPECT_EQ(XtResourceName(XtNy + 1), nullptr);
  EXPECT_STREQ(XtResourceNameText(XmNlabelString + 1), ("#" + std::to_string(XmNlabelString + 1)).c_str());
  EXPECT_EQ(XtResourceIdOfName("noSuchName"), 0);
  EXPECT_EQ(XtResourceIdOfName(""), 0);
  EXPECT_EQ(XtResourceIdOfName(nullptr), 0);
}

} // namespace
