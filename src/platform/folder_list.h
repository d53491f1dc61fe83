#pragma once
// Listing a folder's entries by their 8-bit names, as the host's paths are
// given (never re-encoded).
#include <string>
#include <vector>

namespace tovem::platform {

// Every entry of the folder (files and subfolders alike, "." and ".." as
// the platform reports them), in the platform's listing order. `folder` is
// used as a prefix: it carries its own trailing separator. False when the
// folder cannot be listed.
bool ListFolder(const std::string& folder, std::vector<std::string>& names);

// A host's path as this platform opens it: Windows takes it as it stands;
// elsewhere a backslash, which host programs written for Windows use as the
// separator, becomes a slash.
std::string LocalPath(const std::string& path);

// Whether the path names a folder.
bool IsFolder(const std::string& path);

}  // namespace tovem::platform
