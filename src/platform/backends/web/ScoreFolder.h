// The folder the browser keeps for the game: an IndexedDB-backed folder
// (IDBFS) that holds the top list between visits.
#pragma once

#include <string>

namespace ScoreFolder {

// Mounts Folder, loads what IndexedDB holds for it and, on the first visit,
// copies the initial list file there, and makes the browser's storage the
// build's own file store (Platform::SetBuildFileStore). False with the reason when the
// browser keeps no files for the page: the folder then lives in memory
// only, and saves succeed without reaching storage.
bool Open(const std::string& Folder, const std::string& FileName, const std::string& InitialFile, std::string& Why);

// Writes every change in the folder to IndexedDB and waits for it (a file
// written and renamed outside the file store, such as a replay); false when
// that failed.
bool Sync();

// The folder reaches IndexedDB (false: it lives in memory only).
bool Persistent();

}  // namespace ScoreFolder
