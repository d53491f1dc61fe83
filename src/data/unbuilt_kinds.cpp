// The routing rows of the data kinds whose tables are not built yet, and of
// the tasks that have nothing to do on a VIRI-link scale. A kind's rows fail
// with nothing sent while its kind has no collection; the kind that lands
// writes its own rows beside its table (the runner prefers those), and its
// rows here can then go.
#include "data/datakind_route.h"
#include "platform/immortal.h"

namespace tovem {

TOVEM_DATA_KIND(Unbuilt) {
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "unbuilt kinds",
      .Routes = {
          {.Task = tcDownloadDiscount, .Command = 0x9811},
          {.Task = tcDownloadLabelAd, .Command = 0x983E, .Dump = "labAd.hex"},
          // Head and foot share one collection and differ in sender and dump.
          {.Task = tcDownloadHead, .Command = 0x983F, .Dump = "head.hex"},
          {.Task = tcDownloadFoot, .Command = 0x9840, .Dump = "foot.hex"},
          // The records, then their index: a map of the same items.
          {.Task = tcDownloadTraceability, .Command = 0x981B, .Dump = "tracedb.hex", .ThenCommand = 0x981C,
           .ThenDump = "tracemap.hex"},
          {.Task = tcDownloadTaretbl, .Command = 0x9810, .Dump = "tare.hex"},
          {.Task = tcDownloadSalemessage, .Command = 0x982A},
          {.Task = tcDownloadIngredients, .Command = 0x9821, .Dump = "downIngredients.hex"},
          // The system parameters build their image without device
          // information (their table's own builder).
          {.Task = tcDownloadSystem, .Command = 0x9829, .Dump = "Systemitem.hex"},
          {.Task = tcDownloadNutrition, .Command = 0x9825, .Dump = "Nutrition.hex", .Clear = 0x9824},
          {.Task = tcDownloadNutritionInfo, .Command = 0x9834, .Dump = "NutritionInfo.hex"},
          {.Task = tcDownloadWeightUnit, .Command = 0x9823, .Dump = "WeightUnit.hex"},
          {.Task = tcDownloadAdvertising, .Command = 0x9917, .Dump = "Advertising.hex"},
          {.Task = tcDownloadChTrace, .Command = 0x983B, .Dump = "Ch_TraceDb.hex", .ThenCommand = 0x983A,
           .ThenDump = "Ch_TraceMap.hex"},
          {.Task = tcDownloadChOrigin, .Command = 0x9835, .Dump = "ch_OriInfo.hex"},
          {.Task = tcDownloadChBusent, .Command = 0x9837, .Dump = "ch_BusEnt.hex"},
          {.Task = tcDownloadChMarket, .Command = 0x9838, .Dump = "ch_Market.hex"},
          // The system parameters are read by their table's own reader.
          {.Task = tcUploadSystem, .Direction = rdUpload, .Command = 0x6028, .Dump = "u_systemflag.hex"},
          {.Task = tcUploadIngredients, .Direction = rdUpload, .Command = 0x6021},
          {.Task = tcUploadSalemessage, .Direction = rdUpload, .Command = 0x6029},
          {.Task = tcUploadTaretbl, .Direction = rdUpload, .Command = 0x6010, .Dump = "U_UploadTaretbl.hex"},
          {.Task = tcUploadTraceability, .Direction = rdUpload, .Command = 0x601B},
          {.Task = tcUploadDiscount, .Direction = rdUpload, .Command = 0x6011, .Dump = "u_discount.hex"},
          {.Task = tcUploadNutrition, .Direction = rdUpload, .Command = 0x6023, .Dump = "u_Nutrition.hex"},
          {.Task = tcUploadNutritionInfo, .Direction = rdUpload, .Command = 0x6032},
          {.Task = tcUploadLabAd, .Direction = rdUpload, .Command = 0x603E, .Dump = "u_labAd.hex"},
          {.Task = tcUploadHead, .Direction = rdUpload, .Command = 0x603F, .Dump = "u_head.hex"},
          {.Task = tcUploadFoot, .Direction = rdUpload, .Command = 0x6040, .Dump = "u_foot.hex"},
      }}; });
  return *entry;
}

TOVEM_DATA_KIND(ImageFolders) {
  // The image folders travel only to cloud-served scales; a VIRI-link scale
  // has nothing to do and reports success.
  static const platform::Immortal<TKindEntry> entry(platform::kMadeBy, [] { return TKindEntry{
      .Name = "image folders",
      .Routes = {
          {.Task = tcDownloadImageDir, .Direction = rdNothing},
          {.Task = tcUploadImageDir, .Direction = rdNothing},
      }}; });
  return *entry;
}

}  // namespace tovem
