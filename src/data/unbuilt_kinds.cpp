// The routing rows of the tasks that have nothing to do on a VIRI-link
// scale. Every data kind writes its own rows beside its table.
#include "data/datakind_route.h"
#include "platform/immortal.h"

namespace tovem {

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
