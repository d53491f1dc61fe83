/*
 * Checks that a nonzero reply byte becomes flag "1" and a zero byte "0", joined in order, so 01 00
 * FF reads 101.
 */
#include "data/label_infos.h"

#include <gtest/gtest.h>

namespace tovem {
namespace {

TEST(LabelInfos, OneFlagPerReplyByteInSlotOrder) {
  struct Case {
    std::vector<uint8_t> reply;
    std::vector<std::string> flags;
    std::string map;
  } cases[] = {
      {{0x01, 0x00, 0xFF}, {"1", "0", "1"}, "101"},
      {{}, {}, ""},
      {{0x00, 0x00}, {"0", "0"}, "00"},
      {{0x80, 0x02, 0x00, 0x7F}, {"1", "1", "0", "1"}, "1101"},
  };
  // One object serves all cases, so the empty reply must also clear the three flags before it.
  TLabelInfos infos;
  infos.Flags = {"stale"};
  for (const Case& c : cases) {
    EXPECT_TRUE(infos.LoadFlags(c.reply));
    EXPECT_EQ(infos.Flags, c.flags);  // replaced, never appended
    EXPECT_EQ(infos.MapText(), c.map);
  }
}

}  // namespace
}  // namespace tovem
