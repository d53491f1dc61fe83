#include "data/receipt_texts.h"
#include "platform/immortal.h"

namespace tovem {

namespace {

// The one block, sent also for no lines (256 zero bytes). A text that does
// not fit fails with no image: cut, it would reach the receipt without
// anyone noticing.
bool BuildBlock(TKindCollection<THeadFootItem>& items, const TDeviceInformation& info) {
  (void)info;
  std::vector<uint8_t>& block = items.Stream;
  block.assign(THeadFootItems::kBlock, 0);
  int32_t pos = 0;
  for (int32_t i = 0; i < items.Count(); ++i) {
    THeadFootItem& item = items.GetItem(i);
    const bool last = i + 1 == items.Count();
    const int32_t len = static_cast<int32_t>(item.msg.size());
    if (pos + len + (last ? 0 : 2) > THeadFootItems::kBlock) {
      block.clear();
      return false;
    }
    item.Encoding.Encode(fcText, TFieldValue(item.msg), block, pos, len);
    if (!last) {
      block[static_cast<size_t>(pos)] = '\r';
      block[static_cast<size_t>(pos) + 1] = '\n';
      pos += 2;
    }
  }
  return true;
}

}  // namespace

const TKindTable<TLabAdItem>& TLabAdItem::Table() {
  using namespace kind;
  static const platform::Immortal<TKindTable<TLabAdItem>> table(platform::kMadeBy, [] { return TKindTable<TLabAdItem>("label advertisement", 64,
                                            {
                                                {"msg", Prop<&TLabAdItem::msg>(), Text(0, 64), In(0).Trimmed(), Out(0)},
                                            },
                                            {.Shape = {.BindsDevice = false}}); });
  return *table;
}

const TKindTable<THeadFootItem>& THeadFootItem::Table() {
  using namespace kind;
  // An uploaded block is read as text up to its first zero byte; the block
  // sent is the collection's.
  static const platform::Immortal<TKindTable<THeadFootItem>> table(platform::kMadeBy, [] { return TKindTable<THeadFootItem>(
      "head or foot", THeadFootItems::kBlock,
      {
          {"msg", Prop<&THeadFootItem::msg>(), Text(0, THeadFootItems::kBlock), In(0).Trimmed(), Out(0)},
      },
      {.BuildImage = BuildBlock}); });
  return *table;
}

void THeadFootItems::FillLines(const TRegionalFormat& fmt) {
  (void)fmt;
  Lines.clear();
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& text = GetItem(i).msg;
    // A CR LF pair ends a line; a TAB, or a CR or LF on its own, would add
    // a column or a line the block never had, so each becomes a blank.
    std::string line;
    for (size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') {
        Lines.push_back(std::move(line));
        line.clear();
        ++k;
      } else {
        AppendCleanHostText(line, std::string_view(&text[k], 1));
      }
    }
    Lines.push_back(std::move(line));
  }
}

TOVEM_DATA_KIND(LabelAdvertisements) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "label advertisements",
      .Tables = {&TLabAdItem::Table()},
      .Collection = kind::Holds<TLabAdItems>(),
      .Routes = {
          {.Task = tcDownloadLabelAd, .Direction = rdDownload, .Command = 0x983E, .Dump = "labAd.hex"},
          {.Task = tcUploadLabAd, .Direction = rdUpload, .Command = 0x603E, .Dump = "u_labAd.hex"},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(HeadFoot) {
  // Head and foot share one collection and differ in command and dump.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "receipt head and foot",
      .Tables = {&THeadFootItem::Table()},
      .Collection = kind::Holds<THeadFootItems>(),
      .Routes = {
          {.Task = tcDownloadHead, .Direction = rdDownload, .Command = 0x983F, .Dump = "head.hex"},
          {.Task = tcDownloadFoot, .Direction = rdDownload, .Command = 0x9840, .Dump = "foot.hex"},
          {.Task = tcUploadHead, .Direction = rdUpload, .Command = 0x603F, .Dump = "u_head.hex"},
          {.Task = tcUploadFoot, .Direction = rdUpload, .Command = 0x6040, .Dump = "u_foot.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
