// The routing rows of the data kinds whose tables are not built yet, and of
// the tasks that have nothing to do on a VIRI-link scale. A kind's rows fail
// with nothing sent while its kind has no collection; the kind that lands
// writes its own rows beside its table (the runner prefers those), and its
// rows here can then go.
#include "data/datakind_route.h"

namespace tovem {

TOVEM_DATA_KIND(Unbuilt) {
  static const TKindEntry entry{
      .Name = "unbuilt kinds",
      .Routes = {
          {.Task = tcDownloadDiscount, .Command = 0x9811},
          // The records, then their index: a map of the same items.
          {.Task = tcDownloadTraceability, .Command = 0x981B, .Dump = "tracedb.hex", .ThenCommand = 0x981C,
           .ThenDump = "tracemap.hex"},
          {.Task = tcDownloadNutrition, .Command = 0x9825, .Dump = "Nutrition.hex", .Clear = 0x9824},
          {.Task = tcDownloadChTrace, .Command = 0x983B, .Dump = "Ch_TraceDb.hex", .ThenCommand = 0x983A,
           .ThenDump = "Ch_TraceMap.hex"},
          {.Task = tcDownloadChOrigin, .Command = 0x9835, .Dump = "ch_OriInfo.hex"},
          {.Task = tcDownloadChBusent, .Command = 0x9837, .Dump = "ch_BusEnt.hex"},
          {.Task = tcDownloadChMarket, .Command = 0x9838, .Dump = "ch_Market.hex"},
          {.Task = tcUploadTraceability, .Direction = rdUpload, .Command = 0x601B},
          {.Task = tcUploadDiscount, .Direction = rdUpload, .Command = 0x6011, .Dump = "u_discount.hex"},
          {.Task = tcUploadNutrition, .Direction = rdUpload, .Command = 0x6023, .Dump = "u_Nutrition.hex"},
      }};
  return entry;
}

TOVEM_DATA_KIND(ImageFolders) {
  // The image folders travel only to cloud-served scales; a VIRI-link scale
  // has nothing to do and reports success.
  static const TKindEntry entry{
      .Name = "image folders",
      .Routes = {
          {.Task = tcDownloadImageDir, .Direction = rdNothing},
          {.Task = tcUploadImageDir, .Direction = rdNothing},
      }};
  return entry;
}

}  // namespace tovem
