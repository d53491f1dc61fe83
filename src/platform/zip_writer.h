#pragma once
// The backup's zip writer: a list of files packed into one zip archive with
// deflate. Each file is stored under its bare name (no folder), with its
// modification time as the entry's DOS time. The archive is written under a
// temporary name and moved over the target only when it is complete, so a
// failed zip leaves an earlier archive of that name untouched.
#include <cstdint>
#include <string>
#include <vector>

namespace tovem::platform {

class ZipWriter {
 public:
  void ClearFiles() { files_.clear(); }
  void AddFile(const std::string& path) { files_.push_back(path); }
  const std::vector<std::string>& Files() const { return files_; }

  void SetZipName(const std::string& archive) { zip_name_ = archive; }
  const std::string& ZipName() const { return zip_name_; }

  // Packs the listed files into ZipName. False, with no archive written and
  // an older one kept, when the list or the name is empty, a listed file
  // cannot be read, two listed files would share an entry name, the archive
  // would outgrow the classic zip limits (4 GiB, 65535 entries), or writing
  // fails. A file listed twice under the same path is packed once.
  bool Zip();

  // The part of a path after its last folder separator ('/' or '\').
  static std::string EntryName(const std::string& path);

 private:
  std::vector<std::string> files_;
  std::string zip_name_;
};

}  // namespace tovem::platform
