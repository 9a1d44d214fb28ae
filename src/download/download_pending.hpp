#pragma once
// A batch's downloaded files wait to be put on the disk and renamed into place off the download
// workers: a worker verifies a file, closes it and hands it on; a finishing thread flushes it and
// renames it over its target. A file under its target name is still always whole and on the disk.
#include <filesystem>
#include <functional>
#include <memory>

#include "download/download.hpp"
#include "download/download_sink.hpp"
#include "download/download_target_lock.hpp"

namespace qm {

// A verified download, closed but not yet on the disk nor under its target name.
struct PendingFile {
  const DownloadItem* item;
  std::unique_ptr<DownloadSink> sink;
  TargetLock lock;  // held until the file is in place, so no other download in this process starts it again
};

// As download_file, but a verified file is handed to `hand_on` instead of being put in place.
// Returns whether it was handed on (false: the file was present already).
bool download_file_handing_on(HttpClient& client, const DownloadItem& item,
                              const std::function<void(PendingFile&&)>& hand_on);

// Puts a handed-on file on the disk and renames it over its target. Throws qm::Error with the
// system's text (the temporary file is removed then).
void finish_pending(PendingFile& file);

// For tests: called with each handed-on file's temporary path on the finishing thread, just
// before it is put on the disk. An empty function removes the hook.
void set_download_flush_hook(std::function<void(const std::filesystem::path&)> hook);
// The hook set now (empty when none).
[[nodiscard]] std::function<void(const std::filesystem::path&)> download_flush_hook();

}  // namespace qm
