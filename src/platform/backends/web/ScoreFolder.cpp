// The JavaScript in EM_JS and EM_ASYNC_JS is not C++: the formatter keeps out.
// clang-format off
#include "platform/backends/web/ScoreFolder.h"

#include <emscripten.h>
#include <unistd.h>

#include <cstdio>

#include "platform/Files.h"

namespace {

// False when the folder could not be loaded from storage: there is none to
// write back to either.
bool Stored = false;

EM_ASYNC_JS(int, MountAndLoad, (const char* Folder), {
  const Path = UTF8ToString(Folder);
  try {
    FS.mkdir(Path);
    // Without IndexedDB the folder stays an ordinary one in memory.
    if (typeof indexedDB === 'undefined' || !indexedDB) return 1;
    FS.mount(IDBFS, {}, Path);
  } catch (E) {
    return 1;
  }
  // The page may have opened the folder's database while the program was
  // compiled; one made for another version is left for IDBFS to upgrade.
  const Early = Module.ringshotDatabase;
  const Fresh = Module.ringshotDatabaseFresh;
  Module.ringshotDatabase = null;
  Module.ringshotDatabaseFresh = null;
  const Take = Database => {
    if (!Database) return;
    if (!IDBFS.dbs[Path] && Database.name === Path && Database.version === IDBFS.DB_VERSION &&
        Database.objectStoreNames.contains(IDBFS.DB_STORE_NAME)) {
      IDBFS.dbs[Path] = Database;
    } else {
      Database.close();
    }
  };
  if (Early && Fresh && await Promise.resolve(Fresh).catch(() => false)) {
    // Made just now, so empty: nothing to load. The first store waits for
    // it to open; the game does not.
    Module.ringshotStored = Module.ringshotStored.then(() => Promise.resolve(Early).catch(() => null))
      .then(Database => { Take(Database); return 0; });
    return 0;
  }
  Take(Early ? await Promise.resolve(Early).catch(() => null) : null);
  return await new Promise(Resolve => FS.syncfs(true, Error => Resolve(Error ? 1 : 0)));
});

// Stores to IndexedDB take turns: two at once would do the work twice and
// could finish out of order. Module.ringshotStore() queues one (resolving to
// 0, or 1 when it failed); Module.ringshotStored is the last one queued,
// which the page waits for before it says the game has ended.
EM_JS(void, SetUpStores, (), {
  if (Module.ringshotStore) return;
  Module.ringshotStored = Promise.resolve(0);
  Module.ringshotStore = () => {
    const Turn = Module.ringshotStored.then(() => new Promise(Resolve => FS.syncfs(false, Error => {
      if (Error) console.error('Saving to IndexedDB failed:', Error);
      Resolve(Error ? 1 : 0);
    })));
    Module.ringshotStored = Turn;
    return Turn;
  };
});

// Writes every change of the mounted folders to IndexedDB; waits for it.
EM_ASYNC_JS(int, StoreAll, (), { return await Module.ringshotStore(); });

// The same, in its turn, while the program goes on; a failure is logged.
EM_JS(void, StoreInTurn, (), { Module.ringshotStore(); });

bool CopyFile(const std::string& From, const std::string& To) {
  FILE* In = std::fopen(From.c_str(), "rb");
  if (In == nullptr) return false;
  FILE* Out = std::fopen(To.c_str(), "wb");
  if (Out == nullptr) {
    std::fclose(In);
    return false;
  }
  char Buffer[512];
  size_t N;
  bool Ok = true;
  while ((N = std::fread(Buffer, 1, sizeof Buffer, In)) > 0) {
    if (std::fwrite(Buffer, 1, N, Out) != N) Ok = false;
  }
  std::fclose(In);
  return std::fclose(Out) == 0 && Ok;
}

// In the page, files live in memory and reach IndexedDB only when the whole
// file system is synced: a flush waits for that sync, so a list the game has
// saved is in storage before the game goes on.
class BrowserFileStore : public Platform::PosixFileStore {
 public:
  bool Flush(int Handle, Platform::FileError& Err) override {
    if (!PosixFileStore::Flush(Handle, Err)) return false;
    if (Stored && StoreAll() != 0) {
      Err = Platform::FileError{29, false};  // a write fault
      return false;
    }
    return true;
  }
};

BrowserFileStore Store;

}  // namespace

namespace ScoreFolder {

bool Open(const std::string& Folder, const std::string& FileName, const std::string& InitialFile,
          std::string& Why) {
  SetUpStores();
  Stored = MountAndLoad(Folder.c_str()) == 0;
  const std::string Path = Folder + "/" + FileName;
  if (::access(Path.c_str(), F_OK) != 0) {
    // The first visit: start from the shipped list. Without it the game
    // reports the missing file as the desktop build does. Its copy in
    // storage is not waited for: lost with the tab, it is made again on the
    // next visit, and every later store comes after it.
    if (CopyFile(InitialFile, Path) && Stored) StoreInTurn();
  }
  Platform::SetBuildFileStore(&Store);
  if (!Stored) {
    Why = "This browser keeps no files for this page (IndexedDB is not available): "
          "scores last only until the page is closed.";
  }
  return Stored;
}

bool Sync() { return !Stored || StoreAll() == 0; }

bool Persistent() { return Stored; }

}  // namespace ScoreFolder
