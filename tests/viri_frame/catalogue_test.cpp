/*
 * Checks the built command catalogue against a hand-typed table and pins down the list and row
 * behaviour that callers of the catalogue depend on. The tests that need the full catalogue
 * construct their own list and call BuildCommandTable before reading it, so no rows are shared
 * between tests. Positions passed to GetItem count from 0 while the table and the failure messages
 * count rows from 1, so row 27 is GetItem(26). Lookup goes by ID, which equals the command code in
 * rows 1 to 125 and differs from it from row 126 on.
 */
#include <gtest/gtest.h>

#include <set>

#include "scale_comm/viri_commands.h"

using namespace tovem;

namespace {

// Aliases for the status and option columns of kGolden; inside the unnamed namespace such short
// names cannot clash with other test sources.
constexpr TViriLinkStatus D = ifDownload, U = ifUpload, C = ifConnection;
constexpr TProtocolOption S = poScale, O = poOpBox;

// One expected catalogue row. Captions have no column here, so a changed caption passes the table
// comparison and can only be noticed by the separate caption test.
struct GoldenRow {
  // Counts from 1 and must equal the array index plus 1. The comparison loop asserts this, so a
  // line dropped from or swapped in the typed table is reported as such instead of as a wrong
  // catalogue row.
  int row;
  // The lookup key, kept apart from the code because several IDs can lead to one code: 0x981E (row
  // 34) and 2001 (row 127) both carry code 0x981E.
  int32_t id;
  uint32_t code;
  TViriLinkStatus status;
  int32_t alength;
  TProtocolOption option;
};

// Typed by hand from the scale protocol's command list; never generated from
// the catalogue under test.
const GoldenRow kGolden[] = {
    {1, 0x9835, 0x9835, D, 256, S},
    {2, 0x9836, 0x9836, D, 256, S},
    {3, 0x9837, 0x9837, D, 256, S},
    {4, 0x9838, 0x9838, D, 256, S},
    {5, 0x9839, 0x9839, D, 256, S},
    {6, 0x983A, 0x983A, D, 256, S},
    {7, 0x983B, 0x983B, D, 256, S},
    {8, 0x6037, 0x6037, U, 0, S},
    {9, 0x6038, 0x6038, U, 0, S},
    {10, 0x6039, 0x6039, U, 0, S},
    {11, 0x603A, 0x603A, U, 0, S},
    {12, 0x983E, 0x983E, D, 256, S},
    {13, 0x983F, 0x983F, D, 256, S},
    {14, 0x9840, 0x9840, D, 256, S},
    {15, 0x603E, 0x603E, U, 0, S},
    {16, 0x603F, 0x603F, U, 0, S},
    {17, 0x6040, 0x6040, U, 0, S},
    {18, 0x8000, 0x8000, C, 0, S},
    {19, 0x9830, 0x9830, C, 0, S},
    {20, 0x7003, 0x7003, C, 0, S},
    {21, 0x9831, 0x9831, C, 0, S},
    {22, 0x9832, 0x9832, C, 0, S},
    {23, 0x982F, 0x982F, C, 0, S},
    {24, 0x80AA, 0x80AA, C, 0, S},
    {25, 0x9824, 0x9824, C, 0, S},
    {26, 0x982E, 0x982E, D, 512, S},
    {27, 0x9812, 0x9812, D, 256, S},
    {28, 0x9817, 0x9817, D, 256, S},
    {29, 0x9823, 0x9823, D, 256, S},
    {30, 0x9814, 0x9814, D, 256, S},
    {31, 0x9815, 0x9815, D, 256, S},
    {32, 0x9812, 0x9812, D, 256, S},
    {33, 0x9813, 0x9813, D, 256, S},
    {34, 0x981E, 0x981E, D, 256, S},
    {35, 0x981F, 0x981F, D, 256, S},
    {36, 0x9820, 0x9820, D, 256, S},
    {37, 0x9823, 0x9823, D, 256, S},
    {38, 0x982D, 0x982D, D, 256, S},
    {39, 0x982A, 0x982A, D, 512, S},
    {40, 0x9811, 0x9811, D, 256, S},
    {41, 0x9821, 0x9821, D, 512, S},
    {42, 0x9810, 0x9810, D, 256, S},
    {43, 0x9816, 0x9816, D, 256, S},
    {44, 0x981B, 0x981B, D, 256, S},
    {45, 0x9819, 0x9819, D, 256, S},
    {46, 0x981A, 0x981A, D, 256, S},
    {47, 0x981D, 0x981D, D, 256, S},
    {48, 0x981C, 0x981C, D, 256, S},
    {49, 0x9829, 0x9829, D, 256, S},
    {50, 0x9825, 0x9825, D, 512, S},
    {51, 0x9834, 0x9834, D, 256, S},
    {52, 0x9917, 0x9917, D, 256, S},
    {53, 0x9901, 0x9901, D, 256, S},
    {54, 0x9902, 0x9902, D, 256, S},
    {55, 0x9903, 0x9903, D, 256, S},
    {56, 0x9904, 0x9904, D, 256, S},
    {57, 0x9905, 0x9905, D, 256, S},
    {58, 0x9906, 0x9906, D, 256, S},
    {59, 0x9907, 0x9907, D, 256, S},
    {60, 0x9908, 0x9908, D, 256, S},
    {61, 0x9909, 0x9909, D, 256, S},
    {62, 0x990A, 0x990A, D, 256, S},
    {63, 0x990B, 0x990B, D, 256, S},
    {64, 0x990C, 0x990C, D, 256, S},
    {65, 0x990D, 0x990D, D, 256, S},
    {66, 0x990E, 0x990E, D, 256, S},
    {67, 0x990F, 0x990F, D, 256, S},
    {68, 0x9910, 0x9910, D, 256, S},
    {69, 0x9911, 0x9911, D, 256, S},
    {70, 0x9912, 0x9912, D, 256, S},
    {71, 0x9913, 0x9913, D, 256, S},
    {72, 0x991A, 0x991A, D, 256, S},
    {73, 0x991B, 0x991B, D, 256, S},
    {74, 0x991C, 0x991C, D, 256, S},
    {75, 0x991D, 0x991D, D, 256, S},
    {76, 0x992A, 0x992A, D, 256, S},
    {77, 0x992B, 0x992B, D, 256, S},
    {78, 0x992C, 0x992C, D, 256, S},
    {79, 0x992D, 0x992D, D, 256, S},
    {80, 0x992E, 0x992E, D, 256, S},
    {81, 0x992F, 0x992F, D, 256, S},
    {82, 0x9930, 0x9930, D, 256, S},
    {83, 0x9931, 0x9931, D, 256, S},
    {84, 0x9932, 0x9932, D, 256, S},
    {85, 0x991E, 0x991E, D, 256, S},
    {86, 0x991F, 0x991F, D, 256, S},
    {87, 0x9921, 0x9921, D, 256, S},
    {88, 0x9922, 0x9922, D, 256, S},
    {89, 0x9928, 0x9928, D, 256, S},
    {90, 0x9923, 0x9923, D, 256, S},
    {91, 0x9924, 0x9924, D, 256, S},
    {92, 0x9925, 0x9925, D, 256, S},
    {93, 0x9926, 0x9926, D, 256, S},
    {94, 0x9927, 0x9927, D, 256, S},
    {95, 0x601D, 0x601D, U, 10, S},
    {96, 0x601A, 0x601A, U, 10, S},
    {97, 0x6019, 0x6019, U, 10, S},
    {98, 0x601B, 0x601B, U, 10, S},
    {99, 0x6016, 0x6016, U, 10, S},
    {100, 0x6010, 0x6010, U, 10, S},
    {101, 0x6021, 0x6021, U, 10, S},
    {102, 0x6017, 0x6017, U, 10, S},
    {103, 0x6029, 0x6029, U, 10, S},
    {104, 0x602D, 0x602D, U, 10, S},
    {105, 0x6022, 0x6022, U, 10, S},
    {106, 0x601E, 0x601E, U, 10, S},
    {107, 0x601F, 0x601F, U, 10, S},
    {108, 0x6020, 0x6020, U, 10, S},
    {109, 0x6013, 0x6013, U, 10, S},
    {110, 0x6012, 0x6012, U, 10, S},
    {111, 0x6015, 0x6015, U, 10, S},
    {112, 0x602E, 0x602E, U, 10, S},
    {113, 0x6014, 0x6014, U, 10, S},
    {114, 0x6011, 0x6011, U, 10, S},
    {115, 0x6032, 0x6032, U, 10, S},
    {116, 0x6023, 0x6023, U, 10, S},
    {117, 0x6031, 0x6031, U, 10, S},
    {118, 0x6027, 0x6027, U, 10, S},
    {119, 0x6026, 0x6026, U, 10, S},
    {120, 0x6028, 0x6028, U, 256, S},
    {121, 0xA004, 0xA004, U, 10, S},
    {122, 0xA005, 0xA005, D, 256, S},
    {123, 0xA006, 0xA006, D, 256, S},
    {124, 0x9849, 0x9849, D, 69, S},
    {125, 0x984A, 0x984A, U, 69, S},
    {126, 1001, 0x7003, C, 0, S},
    {127, 2001, 0x981E, D, 256, S},
    {128, 2002, 0x981F, D, 256, S},
    {129, 2003, 0x9820, D, 256, S},
    {130, 2004, 0x5006, D, 512, S},
    {131, 2005, 0x5002, C, 256, S},
    {132, 2006, 0x5003, C, 256, S},
    {133, 2007, 0x5007, U, 256, S},
    {134, 2008, 0x5004, C, 256, S},
    {135, 2009, 0x5008, C, 256, S},
    {136, 2010, 0x5009, C, 256, S},
    {137, 2011, 0x500A, C, 256, S},
    {138, 2012, 0x500B, C, 256, S},
    {139, 2101, 0x9901, D, 256, S},
    {140, 2102, 0x9902, D, 256, S},
    {141, 2103, 0x9903, D, 256, S},
    {142, 2104, 0x9904, D, 256, S},
    {143, 2105, 0x9905, D, 256, S},
    {144, 2106, 0x9906, D, 256, S},
    {145, 2107, 0x9907, D, 256, S},
    {146, 2108, 0x9908, D, 256, S},
    {147, 2109, 0x9909, D, 256, S},
    {148, 2110, 0x990A, D, 256, S},
    {149, 2111, 0x990B, D, 256, S},
    {150, 2112, 0x990C, D, 256, S},
    {151, 2113, 0x990D, D, 256, S},
    {152, 2114, 0x990E, D, 256, S},
    {153, 2115, 0x990F, D, 256, S},
    {154, 2116, 0x9910, D, 256, S},
    {155, 2117, 0x9911, D, 256, S},
    {156, 2118, 0x9912, D, 256, S},
    {157, 2119, 0x9913, D, 256, S},
    {158, 2126, 0x991A, D, 256, S},
    {159, 2127, 0x991B, D, 256, S},
    {160, 2128, 0x991C, D, 256, S},
    {161, 2129, 0x991D, D, 256, S},
    {162, 2142, 0x992A, D, 256, S},
    {163, 2143, 0x992B, D, 256, S},
    {164, 2144, 0x992C, D, 256, S},
    {165, 2145, 0x992D, D, 256, S},
    {166, 2146, 0x992E, D, 256, S},
    {167, 2147, 0x992F, D, 256, S},
    {168, 2148, 0x9930, D, 256, S},
    {169, 2149, 0x9931, D, 256, S},
    {170, 2150, 0x9932, D, 256, S},
    {171, 2151, 0x990A, D, 256, S},
    {172, 2152, 0x990B, D, 256, S},
    {173, 3001, 0x8004, C, 256, O},
    {174, 3002, 0x8003, C, 256, O},
    {175, 3003, 0x8002, U, 256, O},
    {176, 3004, 0x8005, C, 256, O},
    {177, 3005, 0x8006, C, 256, O},
    {178, 3006, 0x8001, C, 256, O},
    {179, 3007, 0x900B, C, 256, O},
    {180, 3008, 0x9009, C, 256, O},
    {181, 3009, 0x900A, C, 256, O},
    {182, 3010, 0x9000, C, 256, O},
    {183, 3011, 0x9001, C, 256, O},
    {184, 3012, 0x9007, C, 256, O},
    {185, 3013, 0x9008, C, 256, O},
    {186, 3014, 0x9003, C, 256, O},
    {187, 3015, 0x9004, C, 256, O},
    {188, 3016, 0x9110, C, 256, O},
    {189, 3017, 0x9111, C, 256, O},
    {190, 3018, 0x9117, C, 256, O},
    {191, 3019, 0x9002, C, 256, O},
};

}  // namespace

// Both sizes are asserted before the loop because it indexes the table and the list up to 190; a
// failed ASSERT leaves the test, so a short catalogue is never indexed past its end. Adding a row
// means changing kGolden and the three literals 191 here, and the counts in the later tests as
// well.
TEST(ViriCatalogue, EveryRowAsTheProtocolListsIt) {
  TViriCommandList list;
  list.BuildCommandTable();
  ASSERT_EQ(std::size(kGolden), 191u);
  ASSERT_EQ(list.Count(), 191);
  for (int i = 0; i < 191; ++i) {
    const GoldenRow& g = kGolden[i];
    ASSERT_EQ(g.row, i + 1);
    const TccViriCommand& r = list.GetItem(i);
    // The field checks are EXPECTs, so one run reports all differing fields of all rows; the row
    // number in the message tells which one is meant.
    EXPECT_EQ(r.ID, g.id) << "row " << g.row;
    EXPECT_EQ(r.Command, g.code) << "row " << g.row;
    EXPECT_EQ(r.Status, g.status) << "row " << g.row;
    EXPECT_EQ(r.ALength, g.alength) << "row " << g.row;
    EXPECT_EQ(r.Option, g.option) << "row " << g.row;
    // The valid parameter slots are 0 to 5, and a freshly built catalogue must hold zero in them.
    for (int p = 0; p < 6; ++p) EXPECT_EQ(r.GetParam(p), 0) << "row " << g.row;
  }
}

// Captions are checked by property and not by text: which ones are blank, how long they may be,
// and which pairs agree or differ.
TEST(ViriCatalogue, CaptionsAreShortEightBitTexts) {
  TViriCommandList list;
  list.BuildCommandTable();
  for (int i = 0; i < list.Count(); ++i) {
    const std::string& c = list.GetItem(i).Caption;
    // Rows 85 to 94, indices 84 to 93, must have an empty caption and the others must not. The
    // comparison works both ways, so filling in one of these captions fails just as losing another
    // one does.
    const bool blank = i + 1 >= 85 && i + 1 <= 94;
    EXPECT_EQ(c.empty(), blank) << "row " << i + 1;
    // size() counts bytes, not characters, so a caption of 63 bytes is the longest that passes.
    EXPECT_LT(c.size(), 64u) << "row " << i + 1;
  }
  EXPECT_EQ(list.GetItem(61).Caption, list.GetItem(62).Caption);    // rows 62 and 63
  EXPECT_EQ(list.GetItem(72).Caption, list.GetItem(73).Caption);    // rows 73 and 74
  EXPECT_EQ(list.GetItem(117).Caption, list.GetItem(118).Caption);  // rows 118 and 119
  EXPECT_EQ(list.GetItem(28).Caption, list.GetItem(36).Caption);    // rows 29 and 37 are identical
  EXPECT_NE(list.GetItem(26).Caption, list.GetItem(31).Caption);    // rows 27 and 32 differ in caption only
}

// Where an ID occurs twice, the row order decides which one a lookup returns, so reordering the
// catalogue can change results even though its set of rows stays the same.
TEST(ViriCatalogue, LookupFirstMatchWins) {
  TViriCommandList list;
  list.BuildCommandTable();
  // 38958 is 0x982E, the ID of row 26.
  const TccViriCommand* plu = list.FindCommand(38958);
  ASSERT_NE(plu, nullptr);
  EXPECT_EQ(plu->Command, 0x982Eu);
  EXPECT_EQ(plu->Status, ifDownload);
  EXPECT_EQ(plu->ALength, 512);
  EXPECT_EQ(plu->Option, poScale);
  // Duplicate IDs: the earlier row.
  EXPECT_EQ(list.FindCommand(38930), &list.GetItem(26));  // row 27, not 32
  // The pointers are compared because rows 29 and 37 agree in all the checked fields and in
  // caption; only the address shows which of the two was returned.
  EXPECT_EQ(list.FindCommand(38947), &list.GetItem(28));  // row 29, not 37
  // ID 3003 differs from its code 0x8002, so this lookup succeeds only if it matches on the ID.
  const TccViriCommand* weigh = list.FindCommand(3003);
  ASSERT_NE(weigh, nullptr);
  EXPECT_EQ(weigh->Command, 0x8002u);
  EXPECT_EQ(weigh->Option, poOpBox);
  EXPECT_EQ(weigh->Status, ifUpload);
  // No row has 0x800E, 0 or -1 as its ID; an unknown ID yields a null pointer, which callers have
  // to test before use.
  EXPECT_EQ(list.FindCommand(0x800E), nullptr);
  EXPECT_EQ(list.FindCommand(0), nullptr);
  EXPECT_EQ(list.FindCommand(-1), nullptr);
  // The lookup must also work through a const list and return the stored element itself, here row
  // 126.
  const TViriCommandList& cl = list;
  EXPECT_EQ(cl.FindCommand(1001), &list.GetItem(125));
}

// FindCommand returns a pointer into the list, so SetParam through it changes the stored row. The
// change must not reach another row with the same code, nor another list.
TEST(ViriCatalogue, LabelNumberStaysInItsRowAndItsLink) {
  TViriCommandList a, b;
  a.BuildCommandTable();
  b.BuildCommandTable();
  a.FindCommand(0x981E)->SetParam(0, 5);
  EXPECT_EQ(a.GetItem(33).GetParam(0), 5);   // row 34
  EXPECT_EQ(a.GetItem(126).GetParam(0), 0);  // row 127, same code under ID 2001
  EXPECT_EQ(b.FindCommand(0x981E)->GetParam(0), 0);  // another link's catalogue
  // Rebuilding starts from zero parameters again.
  a.BuildCommandTable();
  // Still 191 and not 382: building again replaces the rows instead of appending to them.
  EXPECT_EQ(a.Count(), 191);
  EXPECT_EQ(a.FindCommand(0x981E)->GetParam(0), 0);
}

TEST(ViriCatalogue, RowOperations) {
  TViriCommandList list;
  TccViriCommand& first = list.Add();
  // The reference to the first row is read after this second Add, so adding a row must not move
  // those already there.
  TccViriCommand& second = list.Add();
  EXPECT_EQ(first.ID, 1);
  EXPECT_EQ(second.ID, 2);
  EXPECT_EQ(first.Caption, "TccViriCommand");
  EXPECT_EQ(first.Command, 0u);
  EXPECT_EQ(first.Status, ifNULL);
  EXPECT_EQ(first.ALength, 0);
  EXPECT_EQ(first.Option, poScale);

  TccViriCommand src;
  src.ID = 7;
  src.Caption = "Tare";
  src.Command = 0x8004;
  src.Status = ifConnection;
  src.ALength = 256;
  src.Option = poOpBox;
  src.SetParam(0, 9);
  TccViriCommand dst;
  // Slot 1 is set before Assign and slot 0 only in the source, so the checks below catch both a
  // copied and a cleared parameter.
  dst.SetParam(1, 4);
  dst.Assign(src);
  EXPECT_EQ(dst.ID, 7);
  EXPECT_EQ(dst.Caption, "Tare");
  EXPECT_EQ(dst.Command, 0x8004u);
  EXPECT_EQ(dst.Status, ifConnection);
  EXPECT_EQ(dst.ALength, 256);
  EXPECT_EQ(dst.Option, poOpBox);
  EXPECT_EQ(dst.GetParam(0), 0);  // parameters are the target's own
  EXPECT_EQ(dst.GetParam(1), 4);

  // Blanks and tabs around a caption are trimmed for display; if nothing remains, the class name
  // stands in.
  dst.Caption = "  Tare \t";
  EXPECT_EQ(dst.GetDisplayName(), "Tare");
  dst.Caption = "   ";
  EXPECT_EQ(dst.GetDisplayName(), "TccViriCommand");
  dst.Caption = "";
  EXPECT_EQ(dst.GetDisplayName(), "TccViriCommand");

  // Slots 6 and -1 lie just outside the valid range; writing there must be tolerated, and reading
  // them gives 0.
  dst.SetParam(6, 1);
  dst.SetParam(-1, 1);
  EXPECT_EQ(dst.GetParam(6), 0);
  EXPECT_EQ(dst.GetParam(-1), 0);

  TccViriCommand& added = list.AddCommandWithId(42, 0x1234, "x", ifUpload, 10, poOpBox);
  EXPECT_EQ(added.ID, 42);
  EXPECT_EQ(added.Command, 0x1234u);
  // The returned reference is the stored row, not a copy, so its address equals what the lookup
  // finds.
  EXPECT_EQ(list.FindCommand(42), &added);
  // Without an explicit ID the code serves as the ID, as in the first 125 catalogue rows.
  TccViriCommand& plain = list.AddCommand(0x5555, "y", ifDownload, 5, poScale);
  EXPECT_EQ(plain.ID, 0x5555);
}

TEST(ViriCatalogue, IdsAndCodesTheTransfersRelyOn) {
  TViriCommandList list;
  list.BuildCommandTable();
  std::set<int32_t> ids;
  for (int i = 0; i < list.Count(); ++i) ids.insert(list.GetItem(i).ID);
  // 191 rows less the second occurrences of 0x9812 (row 32) and 0x9823 (row 37).
  EXPECT_EQ(ids.size(), 189u);  // two IDs occur twice
  // Codes 0x9901 to 0x9913 must be reachable under their own value and under 2101 plus their
  // distance from 0x9901. For 0x9913 the distance is 18, giving ID 2119, which is row 157.
  for (uint32_t code = 0x9901; code <= 0x9913; ++code) {
    ASSERT_NE(list.FindCommand(static_cast<int32_t>(code)), nullptr) << std::hex << code;
    // Asserted before the next line dereferences the result of the same lookup.
    ASSERT_NE(list.FindCommand(static_cast<int32_t>(2101 + code - 0x9901)), nullptr);
    EXPECT_EQ(list.FindCommand(static_cast<int32_t>(2101 + code - 0x9901))->Command, code);
  }
}
