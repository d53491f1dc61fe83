#include <gtest/gtest.h>

#include "data/regional.h"
#include "data/splitter_tab.h"

using tovem::TRegionalFormat;
using tovem::TSplitterTab;

TEST(SplitterTab, FieldsAndTheNullRule) {
  struct Case {
    const char* line;
    const char* sep;
    std::vector<std::string> fields;
  } cases[] = {
      {"a\tb", "\t", {"a", "b"}},
      {"\t", "\t", {"", ""}},
      {"", "\t", {""}},
      {"a\t", "\t", {"a", ""}},
      {"a\t\tb", "\t", {"a", "", "b"}},
      {" \"q\" \t x ", "\t", {" \"q\" ", " x "}},  // neither trimmed nor unquoted
      {"1,2,,3", ",", {"1", "2", "", "3"}},
      {"a|b,c", "|", {"a", "b,c"}},
      {"xaby", "ab", {"x", "by"}},  // matched whole, skipped as one character
      {"xa", "aa", {"x", ""}},      // the separator added at the end overlaps the line
      {"a\tb", "", {"a\tb"}},       // no separator: one field
  };
  // Each case on a fresh splitter, and on one that split a longer line just
  // before (its fields' strings are filled again).
  TSplitterTab used;
  for (const auto& k : cases) {
    TSplitterTab fresh;
    for (TSplitterTab* s : {&fresh, &used}) {
      if (s == &used) {
        s->Separator = "\t";
        ASSERT_TRUE(s->Split("one long first field\tsecond\tthird\tfourth"));
      }
      s->Separator = k.sep;
      ASSERT_TRUE(s->Split(k.line)) << k.line;
      EXPECT_EQ(s->Fields, k.fields) << k.line;
      EXPECT_EQ(s->Count(), static_cast<int32_t>(k.fields.size()));
      EXPECT_EQ(s->Field(s->Count()), "NULL");
    }
  }
}

TEST(SplitterTab, MissingColumnReadsAsNullAndFailsNumericConversion) {
  TSplitterTab s;
  EXPECT_EQ(s.Separator, "\t");
  ASSERT_TRUE(s.Split("12\tApple"));
  EXPECT_EQ(s.Field(0), "12");
  EXPECT_EQ(s.Field(1), "Apple");
  EXPECT_EQ(s.Field(2), "NULL");
  EXPECT_EQ(s.Field(-1), "NULL");
  std::string t;
  s.Field(1, t);
  EXPECT_EQ(t, "Apple");
  // A missing column fails a numeric conversion just as the text NULL does.
  int64_t n = 0;
  double d = 0;
  EXPECT_FALSE(TRegionalFormat::ParseInt64(s.Field(5), n));
  EXPECT_FALSE(TRegionalFormat::Iso().ParseFloat(s.Field(5), d));
  // A new split replaces the fields; the separator stays as assigned.
  s.Separator = std::string(1, ',');
  ASSERT_TRUE(s.Split("x"));
  EXPECT_EQ(s.Count(), 1);
  EXPECT_EQ(s.Field(1), "NULL");
  EXPECT_EQ(s.Separator, ",");
}

TEST(SplitterTab, EightBitBytesPassThrough) {
  TSplitterTab s;
  const std::string line = "\xB0\xE5\t\x80\xFF\t\r";
  ASSERT_TRUE(s.Split(line));
  ASSERT_EQ(s.Count(), 3);
  EXPECT_EQ(s.Field(0), "\xB0\xE5");
  EXPECT_EQ(s.Field(1), "\x80\xFF");
  EXPECT_EQ(s.Field(2), "\r");
}
