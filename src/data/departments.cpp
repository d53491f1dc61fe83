/*
 * Describes two kinds of numbered names, departments and groups, as data instead of code. Each
 * kind has a field table, built on first use, and an entry that ties that table to its collection
 * and to a download and an upload route. The number comes from input column 0 but has neither a
 * record field nor an output, so on output a name is known by its place alone.
 */
#include "data/departments.h"
#include "platform/immortal.h"

#include "data/whole_image.h"
#include "platform/text.h"

namespace tovem {

namespace {

// An empty place still takes its line, or every later name would move up.
std::string TrimmedOrDot(const TFieldValue& value, const TRegionalFormat&) {
  const std::string_view name = platform::Trim(value.Text());
  return name.empty() ? std::string(".") : std::string(name);
}

// Groups keep their names as the scale stores them.
std::string AsStoredOrDot(const TFieldValue& value, const TRegionalFormat&) {
  // Trimming only decides whether the name is blank: three spaces become a dot, while a name with
  // leading spaces keeps them.
  return platform::Trim(value.Text()).empty() ? std::string(".") : value.Text();
}

}  // namespace

const TKindTable<TDepartmentItem>& TDepartmentItem::Table() {
  using namespace kind;
  using T = TDepartmentItem;
  // Built once, on the first call, and the same object is returned from then on, so callers may
  // hold its address.
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "department", 64,
      {
          {"DepNo", Prop<&T::DepNo>(), NoRecord(), In(0).Trimmed(), NoOut()},
          {"DepartmentName", Prop<&T::DepartmentName>(), Text(0, 30), In(1).Trimmed(), Out(0).Via(TrimmedOrDot)},
      },
      {.BuildImage = BuildWholeImage<T>}); });
  return *table;
}

const TKindTable<TGroupItem>& TGroupItem::Table() {
  using namespace kind;
  using T = TGroupItem;
  static const platform::Immortal<TKindTable<T>> table(platform::kMadeBy, [] { return TKindTable<T>(
      "group", 32,
      {
          {"GroupNo", Prop<&T::GroupNo>(), NoRecord(), In(0).Trimmed(), NoOut()},
          {"Groupname", Prop<&T::Groupname>(), Text(0, 30), In(1).Trimmed(), Out(0).Via(AsStoredOrDot)},
      },
      {.BuildImage = BuildWholeImage<T>}); });
  return *table;
}

TOVEM_DATA_KIND(Department) {
  // Calling Table() in here builds the field table before the entry stores its address, so static
  // initialization order does not matter. The two routes carry different commands, 0x9814 down and
  // 0x6014 up.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "department",
      .Tables = {&TDepartmentItem::Table()},
      .Collection = kind::Holds<TDepartmentItems>(),
      .Routes = {
          {.Task = tcDownloadDepartment, .Command = 0x9814},
          {.Task = tcUploadDepartment, .Direction = rdUpload, .Command = 0x6014, .Dump = "u_dep.hex"},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(Group) {
  // Same shape as the department entry, but its upload route sets no Dump.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "group",
      .Tables = {&TGroupItem::Table()},
      .Collection = kind::Holds<TGroupItems>(),
      .Routes = {
          {.Task = tcDownloadGroup, .Command = 0x9815},
          {.Task = tcUploadGroup, .Direction = rdUpload, .Command = 0x6015},
      }}; });
  return *entry;
}

}  // namespace tovem
