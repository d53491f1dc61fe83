#pragma once
// The full backup of a VIRI-link or cloud-served scale: every table the
// scale holds is uploaded as the scale stores it and staged as a file in the
// "temp" folder beside the host executable, then the label data of every
// occupied label slot, and the staged files are packed into one zip archive
// that the host names.
//
// - The staging folder is used as found: it is neither created nor emptied,
//   and each staged file replaces one of the same name. Without the folder
//   the backup fails at its first staged file.
// - The first upload that fails ends the backup with false and no archive;
//   the files staged before it stay in the folder.
// - No label-information answer: the archive holds the table files only.
// - The result is the zip writer's: an archive that could not be written is
//   a failed backup, and the host's earlier archive of that name stays.
//
// The staging folder and its file names are the same for every device, so
// only one backup stages and packs at a time in the whole process. A backup
// that finds another one running waits for it, watching its own device's
// cancel request and the library's shut-down; a wait that ends that way is
// a failed backup with nothing staged.
//
// All of it runs in the task's thread, on a device the task runner opened.
#include <string>

namespace tovem {

class TDeviceItem;

// The staging folder: "temp" beside the host executable.
std::string BackupFolder();

// Saves everything the opened device's scale holds into ZipFileName.
bool BackUp(TDeviceItem& Device, const std::string& ZipFileName);

// Lists FileName for the archive and hands it back in Name.
void AddBackupFile(TDeviceItem& Device, const std::string& FileName, std::string& Name);

// The library's shut-down: backups waiting for the staging folder give up,
// and none starts until the library is started again.
void StopBackups();
void ResumeBackups();

}  // namespace tovem
