#include "data/system_items.h"
#include "platform/immortal.h"

#include <algorithm>
#include <exception>

namespace tovem {

namespace {

// Four addresses hold values the scale counts differently from the host.
// Address 12 is taken down by one on upload but sent as the host gives it:
// which side a scale counts from there is not known, so both stay as the
// scales' own software has them.
int64_t ImageByte(int32_t adr, int64_t v) {
  switch (adr) {
    case 9:
    case 19: return v + 1;
    case 36: return v < 2 ? v + 1 : v + 3;
    default: return v;
  }
}

int32_t HostValue(int32_t adr, int32_t b) {
  if (b <= 0) return b;
  switch (adr) {
    case 9:
    case 12:
    case 19: return b - 1;
    case 36: return b < 5 ? b - 1 : b - 3;
    default: return b;
  }
}

// The two-byte parameters of an uploaded image; every other address from 7
// to 253 not covered by one is a one-byte parameter.
bool IsWide(int32_t adr) {
  return adr == 27 || adr == 29 || adr == 31 || adr == 33 || adr == 42 || adr == 55;
}

bool BuildImage(TKindCollection<TSystemitem>& items, const TDeviceInformation& info) {
  (void)info;
  return static_cast<TSystemitems&>(items).BuildSystemImage();
}

bool ReadImage(TKindCollection<TSystemitem>& items, std::span<const uint8_t> source) {
  return static_cast<TSystemitems&>(items).ParseSystemImage(source);
}

constexpr int32_t kFirst = 7;
constexpr int32_t kLast = 253;
constexpr int32_t kMaxWide = 9999;

}  // namespace

const TKindTable<TSystemitem>& TSystemitem::Table() {
  using namespace kind;
  using T = TSystemitem;
  // A parameter's record is its value alone; the image is the collection's.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>("system parameter", 1,
                                   {
                                       {"Id", Prop<&T::Id>(), NoRecord(), In(0), NoOut()},
                                       {"Adr", Prop<&T::Adr>(), NoRecord(), In(1), Out(0)},
                                       {"Val", Prop<&T::Val>(), Int(0, 1), In(2), Out(1)},
                                       {"Len", Prop<&T::Len>(), NoRecord(), In(3), NoOut()},
                                   },
                                   {.Integers = isUnsigned, .BuildImage = BuildImage, .ReadImage = ReadImage}); });
  return *table;
}

bool TSystemitem::EncodeRecord(std::vector<uint8_t>& Buffer) {
  try {
    Buffer.assign(static_cast<size_t>(std::max(Len, 0) <= 2 ? std::max(Len, 0) : 0), 0);
    int32_t pos = 0;
    if (Len == 1) return Encoding.Encode(fcInteger, TFieldValue(Val), Buffer, pos, 1);
    if (Len == 2) return Encoding.Encode(fcBcd, TFieldValue(Val), Buffer, pos, 2);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TSystemitems::BuildSystemImage() {
  std::vector<uint8_t> image(kImageSize, 0);
  for (int32_t i = 0; i < Count(); ++i) {
    const TSystemitem& p = GetItem(i);
    if (p.Len == 1) {
      const int64_t b = ImageByte(p.Adr, p.Val);
      if (p.Adr < 0 || p.Adr >= kImageSize || b < 0 || b > 255) {
        Stream.clear();
        return false;
      }
      image[static_cast<size_t>(p.Adr)] = static_cast<uint8_t>(b);
    } else if (p.Len == 2) {
      if (p.Adr < 0 || p.Adr + 1 >= kImageSize || p.Val < 0 || p.Val > kMaxWide) {
        Stream.clear();
        return false;
      }
      image[static_cast<size_t>(p.Adr)] = static_cast<uint8_t>((p.Val / 1000) << 4 | (p.Val / 100) % 10);
      image[static_cast<size_t>(p.Adr) + 1] = static_cast<uint8_t>(((p.Val / 10) % 10) << 4 | p.Val % 10);
    }
  }
  Stream = std::move(image);
  return true;
}

bool TSystemitems::ParseSystemImage(std::span<const uint8_t> Source) {
  // Source may be Stream: it is read before anything changes.
  const std::vector<uint8_t> image(Source.begin(), Source.end());
  Clear();
  if (static_cast<int32_t>(image.size()) < kShortestUpload) return false;
  // A byte is a setting from 0 to 255: 200 comes back as 200, not -56.
  TTovemencode codec;
  codec.Unsigned = 1;
  for (int32_t adr = kFirst; adr <= kLast;) {
    TSystemitem& p = Add();
    p.Adr = adr;
    TFieldValue value;
    int32_t pos = adr;
    if (IsWide(adr)) {
      if (!codec.Decode(fcBcd, image, pos, 2, 0, value)) return false;
      int32_t v = 0;
      const std::string& digits = value.Text();
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          !TRegionalFormat::ParseInt32(digits, v)) {
        items_.pop_back();
        return false;
      }
      p.Val = v;
      adr += 2;
    } else {
      if (!codec.Decode(fcInteger, image, pos, 1, 0, value)) return false;
      p.Val = HostValue(adr, static_cast<int32_t>(value.Number()));
      adr += 1;
    }
  }
  return true;
}

TOVEM_DATA_KIND(SystemParameters) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "system parameters",
      .Tables = {&TSystemitem::Table()},
      .Collection = kind::Holds<TSystemitems>(),
      .Routes = {
          {.Task = tcDownloadSystem, .Direction = rdDownload, .Command = 0x9829, .Dump = "Systemitem.hex"},
          // The receiver asks for the first block only.
          {.Task = tcUploadSystem, .Direction = rdUpload, .Command = 0x6028, .Dump = "u_systemflag.hex"},
      }}; });
  return *entry;
}

}  // namespace tovem
