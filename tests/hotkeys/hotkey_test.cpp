// Hotkeys both ways against bytes and lines typed from the hotkey layouts:
// the kind-2 keys and key events, the kind-1 pages, the checks that fail a
// whole image, and what an upload gives.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "data/hotkey.h"
#include "hex_bytes.h"
#include "regional_formats.h"

using namespace tovem;
using tovem::testing::HexBytes;
using tovem::testing::HexText;
using tovem::testing::IsoFormat;

namespace {

// The builders choose the record layout by the kind, so the rest of the information can stay at
// its defaults.
TDeviceInformation Kind(TScaleOption kind) {
  TDeviceInformation info;
  info.Kind = kind;
  return info;
}

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// The first image is taken by value, so appending to it leaves the caller's vector unchanged.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The kind-2 task's two images of a host file: key events, then keys.
struct Images {
  // Kept apart from the bytes because an empty image has two meanings: a failed build, or a good
  // one with nothing to send.
  bool events_built = false;
  bool keys_built = false;
  std::vector<uint8_t> events;
  std::vector<uint8_t> keys;
};

// Both builders write to the same Stream, so the key events are copied out before BuildRecords
// overwrites them.
Images Build(const std::string& text, TScaleOption kind = soQ8KV9) {
  THotkeyitems keys;
  keys.LoadFromString(text, IsoFormat());
  Images out;
  out.events_built = keys.BuildKeyEvents(Kind(kind));
  out.events = keys.Stream;
  out.keys_built = keys.BuildRecords(Kind(kind));
  out.keys = keys.Stream;
  return out;
}

std::vector<std::string> Upload(const std::vector<uint8_t>& image) {
  THotkeyitems keys;
  keys.LoadRecords(image);
  keys.FillLines(IsoFormat());
  return keys.Lines;
}

// ------------------------------------------------------------ kind 2

TEST(HotkeyKind2, ACodeKeyAndAGroupKey) {
  // A host line holds the key's number, its code or groups, and its type: 0 for a code key, 1 for
  // a group key.
  const Images im = Build("1\t123\t0\r\n2\t1,2,3\t1\r\n");
  ASSERT_TRUE(im.events_built);
  ASSERT_TRUE(im.keys_built);
  // The code is padded to six digits and packed two to a byte, so 123 gives 00 01 23, followed by
  // the type byte 00. A group key ends in AA and carries the index of its key-event record instead
  // of a code, here 0.
  EXPECT_EQ(HexText(im.keys), "00 01 23 00 00 00 00 AA");
  // One group takes four bytes and the rest of the 32-byte record is zero.
  EXPECT_EQ(im.events, Cat(HexBytes("03 02 01 00"), Zeros(28)));
}

TEST(HotkeyKind2, GroupsGoThirdSecondFirstLowFirstHigh) {
  const Images im = Build("7\t1,2,3|258,0,7\t1\r\n");
  ASSERT_TRUE(im.events_built);
  // The second group shows the order: 7, then 0, then 258, which is 0x0102, as 02 01.
  EXPECT_EQ(im.events, Cat(HexBytes("03 02 01 00 07 00 02 01"), Zeros(24)));
}

TEST(HotkeyKind2, EightGroupsFillTheRecord) {
  const Images im = Build("1\t1,2,3|4,5,6|7,8,9|10,11,12|13,14,15|16,17,18|19,20,21|65535,255,254\t1\r\n");
  ASSERT_TRUE(im.events_built);
  EXPECT_EQ(HexText(im.events),
            "03 02 01 00 06 05 04 00 09 08 07 00 0C 0B 0A 00 0F 0E 0D 00 12 11 10 00 15 14 13 00 FE FF FF FF");
}

TEST(HotkeyKind2, GroupKeysAreNumberedInRowOrderAmongThemselves) {
  const Images im = Build("1\t1,1,1\t1\r\n2\t654321\t0\r\n3\t2,2,2\t1\r\n");
  ASSERT_TRUE(im.keys_built);
  // The code key in row 2 is not counted, so the group key in row 3 gets index 1, held in the
  // second byte of its key.
  EXPECT_EQ(HexText(im.keys), "00 00 00 AA 65 43 21 00 00 01 00 AA");
  EXPECT_EQ(im.events, Cat(Cat(HexBytes("01 01 01 00"), Zeros(28)), Cat(HexBytes("02 02 02 00"), Zeros(28))));
}

TEST(HotkeyKind2, OtherTypesAreEmptyKeysAndNoKeyEvents) {
  // Such rows still take their four zero bytes, so the keys after them keep their places. The text
  // in the code column is not checked: "anything" does not fail the image.
  const Images im = Build("1\tanything\t2\r\n2\t12\t-1\r\n");
  ASSERT_TRUE(im.keys_built);
  EXPECT_EQ(im.keys, Zeros(8));
  EXPECT_TRUE(im.events.empty());
}

TEST(HotkeyKind2, WithoutGroupKeysTheKeyEventImageIsEmpty) {
  const Images im = Build("1\t5\t0\r\n");
  // Success with no bytes, which a caller must not confuse with the empty image of a failed build.
  EXPECT_TRUE(im.events_built);
  EXPECT_TRUE(im.events.empty());
  EXPECT_EQ(HexText(im.keys), "00 00 05 00");
}

TEST(HotkeyKind2, LoadingTheFileAgainAfterABuildGivesTheSameItems) {
  const std::string text = "1\t123\t0\r\n2\t1,2,3|4,5,6\t1\r\n";
  THotkeyitems keys;
  keys.LoadFromString(text, IsoFormat());
  ASSERT_TRUE(keys.BuildKeyEvents(Kind(soQ8KV9)));
  ASSERT_TRUE(keys.BuildRecords(Kind(soQ8KV9)));
  const std::vector<uint8_t> first = keys.Stream;
  // Loading replaces the earlier items, otherwise the count would be 4. The builds must also leave
  // the code text whole, as the group string read back below shows.
  keys.LoadFromString(text, IsoFormat());
  ASSERT_EQ(keys.Count(), 2);
  EXPECT_EQ(keys.GetItem(1).id, 2);
  EXPECT_EQ(keys.GetItem(1).code, "1,2,3|4,5,6");
  EXPECT_EQ(keys.GetItem(1).typeindex, 1);
  ASSERT_TRUE(keys.BuildKeyEvents(Kind(soQ8KV9)));
  ASSERT_TRUE(keys.BuildRecords(Kind(soQ8KV9)));
  EXPECT_EQ(keys.Stream, first);
}

TEST(HotkeyKind2, AMissingTypeColumnKeepsNumberAndCode) {
  THotkeyitems keys;
  keys.LoadFromString("4\t77\r\n", IsoFormat());
  ASSERT_EQ(keys.Count(), 1);
  EXPECT_EQ(keys.GetItem(0).id, 4);
  EXPECT_EQ(keys.GetItem(0).code, "77");
  // A missing type reads as 0, so the row is built as an ordinary code key.
  EXPECT_EQ(keys.GetItem(0).typeindex, 0);
  ASSERT_TRUE(keys.BuildRecords(Kind(soQ8KV9)));
  EXPECT_EQ(HexText(keys.Stream), "00 00 77 00");
}

// A key that breaks a rule fails its image whole: nothing of it is sent.
// A bad key code fails the key events too, which go first.
TEST(HotkeyChecks, ABadKeyFailsTheWholeImage) {
  // A code may have up to six digits after leading zeros are dropped. A key holds one to eight
  // groups of exactly three numbers, the first from 0 to 65535 and the others from 0 to 255.
  // Broken groups fail the key events alone, since the key image stores just the index of a group
  // key and never reads its groups.
  struct Case {
    const char* line;
    bool events_ok;  // the key-event image builds (which checks the keys too)
    bool keys_ok;    // the key image builds
  } cases[] = {
      {"1\t123456\t0", true, true},
      {"1\t0123456\t0", true, true},   // a leading zero is no digit too many
      {"1\t1234567\t0", false, false},  // seven digits
      {"1\t12A\t0", false, false},
      {"1\t-12\t0", false, false},
      {"1", false, false},             // the code column is missing: NULL
      {"1\t65535,255,255\t1", true, true},
      {"1\t65536,0,0\t1", false, true},
      {"1\t0,256,0\t1", false, true},
      {"1\t0,0,256\t1", false, true},
      {"1\t-1,0,0\t1", false, true},
      {"1\t1,2\t1", false, true},      // a group of two
      {"1\t1,2,3,4\t1", false, true},  // a group of four
      {"1\t1,2,3|\t1", false, true},   // an empty group
      {"1\t\t1", false, true},
      {"1\tx,2,3\t1", false, true},
      {"1\t1,2,3|1,2,3|1,2,3|1,2,3|1,2,3|1,2,3|1,2,3|1,2,3|1,2,3\t1", false, true},  // nine groups
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Between two good keys, so a left-out record would not go unnoticed.
    const Images im = Build(std::string("9\t1\t0\r\n8\t1,1,1\t1\r\n") + c.line + "\r\n7\t2\t0\r\n");
    EXPECT_EQ(im.events_built, c.events_ok);
    EXPECT_EQ(im.keys_built, c.keys_ok);
    // On failure the stream must be left empty, not holding the records of the good keys that came
    // before the bad one.
    if (!c.events_ok) {
      EXPECT_TRUE(im.events.empty());
    }
    if (!c.keys_ok) {
      EXPECT_TRUE(im.keys.empty());
    } else {
      // Four keys of four bytes: the two before the tested line, the tested one and the one after
      // it.
      EXPECT_EQ(im.keys.size(), 16u);
    }
  }
}

TEST(HotkeyChecks, TheGroupParserLeavesTheSplitterOnTab) {
  // The group parser borrows the caller's splitter and changes its separator. It has to put the
  // tab back on success and on failure alike, or the caller's next line would be cut at the wrong
  // character.
  TSplitterTab split;
  std::array<uint8_t, 32> record{};
  EXPECT_TRUE(ParseKeyGroups("1,2,3|4,5,6", split, record));
  EXPECT_EQ(split.Separator, "\t");
  EXPECT_FALSE(ParseKeyGroups("1,2", split, record));
  EXPECT_EQ(split.Separator, "\t");
}

// ------------------------------------------------------------ kind 1

TEST(HotkeyKind1, KeysAreThreeBytesAndAFullPageEndsWithItsLastCode) {
  std::string text;
  for (int i = 1; i <= 85; ++i) text += std::to_string(i) + "\t" + std::to_string(100000 + i) + "\t0\r\n";
  const Images im = Build(text, soOLDKV9);
  ASSERT_TRUE(im.keys_built);
  // 84 keys of 3 bytes make 252, the trailer of 4 fills the page to 256, and key 85 adds 3 more.
  ASSERT_EQ(im.keys.size(), 259u);
  EXPECT_EQ(HexText(im.keys, 0, 6), "10 00 01 10 00 02");
  // From byte 249 come key 84, then the trailer, which repeats that code and adds a 00, then key
  // 85 at the start of the second page.
  EXPECT_EQ(HexText(im.keys, 249, 10), "10 00 84 10 00 84 00 10 00 85");
  EXPECT_TRUE(im.events.empty());
}

TEST(HotkeyKind1, AShortPageHasNoTrailerAndAFullOneHas) {
  struct Case {
    int keys;
    size_t bytes;
  } cases[] = {{0, 0}, {1, 3}, {83, 249}, {84, 256}, {168, 512}, {169, 515}};
  // The trailer appears exactly when the 84th key of a page is written: 83 keys give 249 bytes, 84
  // give 252 + 4, and 169 give two full pages and 3 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    std::string text;
    // All rows carry the number 1. Repeated numbers are not merged: each row takes its own three
    // bytes.
    for (int i = 0; i < c.keys; ++i) text += "1\t12\t0\r\n";
    const Images im = Build(text, soOLDKV9);
    ASSERT_TRUE(im.keys_built);
    EXPECT_EQ(im.keys.size(), c.bytes);
  }
}

TEST(HotkeyKind1, EveryKeyIsACodeKeyAndIsChecked) {
  // The type column has no effect in this layout, so a row of type 1 is packed as a code; for the
  // same reason the groups 1,2,3 below fail as a bad code.
  EXPECT_EQ(HexText(Build("1\t42\t1\r\n", soOLDKV9).keys), "00 00 42");
  const Images bad = Build("1\t42\t0\r\n2\t1,2,3\t1\r\n", soOLDKV9);
  EXPECT_FALSE(bad.keys_built);
  EXPECT_TRUE(bad.keys.empty());
}

// ------------------------------------------------------------ other kinds

TEST(HotkeyOtherKinds, GiveEmptyImagesNeverStaleOnes) {
  THotkeyitems keys;
  keys.LoadFromString("1\t123\t0\r\n2\t1,2,3\t1\r\n", IsoFormat());
  ASSERT_TRUE(keys.BuildKeyEvents(Kind(soQ8KV9)));
  ASSERT_TRUE(keys.BuildRecords(Kind(soQ8KV9)));
  ASSERT_FALSE(keys.Stream.empty());
  for (TScaleOption kind : {soNULL, soQ8NB6}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // Planted bytes make the check real: a builder that simply returned true for a kind it does
    // not serve would leave them in Stream to be sent.
    keys.Stream = {1, 2, 3};
    EXPECT_TRUE(keys.BuildRecords(Kind(kind)));
    EXPECT_TRUE(keys.Stream.empty());
    keys.Stream = {1, 2, 3};
    EXPECT_TRUE(keys.BuildKeyEvents(Kind(kind)));
    EXPECT_TRUE(keys.Stream.empty());
  }
}

// ------------------------------------------------------------ upload

TEST(HotkeyUpload, TypedRecordsToExportLines) {
  // A record does not hold the key's number, so the lines start with 0. The code comes back with
  // all six digits, leading zeros included, and without a check that they are decimal. A last byte
  // of AA gives type 1; other values, such as 99, give type 0.
  struct Case {
    const char* image;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"00 12 34 00", {"0\t001234\t0"}},
      {"00 12 34 00 00 00 00 00", {"0\t001234\t0", "0\t000000\t0"}},
      {"65 43 21 99", {"0\t654321\t0"}},
      // A group key comes back without its groups.
      {"00 03 00 AA", {"0\t\t1"}},
      {"0A BC DE 00", {"0\t0ABCDE\t0"}},
      // A partial key at the end is not made up.
      {"00 00 01 00 00 00", {"0\t000001\t0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    EXPECT_EQ(Upload(HexBytes(c.image)), c.lines);
  }
}

TEST(HotkeyUpload, EightBytesAreTwoKeys) {
  EXPECT_EQ(Upload(HexBytes("00 00 01 00 00 00 02 00")),
            (std::vector<std::string>{"0\t000001\t0", "0\t000002\t0"}));
}

TEST(HotkeyUpload, FourBytesAfterEvery84thKeyAreSkippedAndTheStreamEndEndsIt) {
  std::vector<uint8_t> image;
  for (int i = 1; i <= 84; ++i) {
    // The number goes in as two decimal digits forming one byte, so key 7 becomes 00 00 07 00.
    image = Cat(image, HexBytes("00 00 " + std::string(i < 10 ? "0" : "") + std::to_string(i) + " 00"));
  }
  // A value no key here uses: if these bytes were read as a key, a line with EEEEEE would appear
  // and the count would be 85.
  image = Cat(image, HexBytes("EE EE EE EE"));  // what closes the page
  ASSERT_EQ(image.size(), 340u);
  const std::vector<std::string> lines = Upload(image);
  ASSERT_EQ(lines.size(), 84u);
  EXPECT_EQ(lines.front(), "0\t000001\t0");
  EXPECT_EQ(lines.back(), "0\t000084\t0");

  // The key after the skipped bytes is the 85th.
  const std::vector<std::string> more = Upload(Cat(image, HexBytes("00 00 85 00")));
  ASSERT_EQ(more.size(), 85u);
  EXPECT_EQ(more.back(), "0\t000085\t0");
}

TEST(HotkeyUpload, AnUploadedGroupKeyFailsWhenDownloadedAgain) {
  THotkeyitems keys;
  keys.LoadRecords(HexBytes("00 00 12 00 00 00 00 AA"));
  // The second key comes back as a line of type 1 with an empty code, and a group key without
  // groups fails the key-event build.
  keys.FillLines(IsoFormat());
  std::string file;
  for (const std::string& line : keys.Lines) file += line + "\r\n";
  const Images again = Build(file);
  EXPECT_FALSE(again.events_built);
}

}  // namespace
