#include "state/saving.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/save/file_io.h"
#include "platform/services/data_folder.h"

namespace sf::saving {

namespace {
std::string& library() {
  static std::string name(records::kDefaultLibrary);
  return name;
}
}  // namespace

std::string_view libraryName() { return library(); }
void setLibraryName(std::string name) { library() = std::move(name); }

std::optional<std::string> fileFor(std::string_view savePath) {
  Engine* e = Engine::current();
  DataFolder* folder = e ? e->service<DataFolder>() : nullptr;
  if (!folder) {
    Log::errorf("no data folder for save file \"{}\"", savePath);
    return std::nullopt;
  }
  return folder->savePathFor(savePath);
}

template <class T>
bool save(std::string_view savePath, const T& record) {
  const auto file = fileFor(savePath);
  if (!file) return false;
  const save::Status st = records::saveFile(*file, record, library());
  if (!st) {
    Log::errorf("save failed: {}", st.error().message());
    return false;
  }
  return true;
}

template <class T>
std::optional<T> load(std::string_view savePath) {
  const auto file = fileFor(savePath);
  if (!file) return std::nullopt;
  save::Result<T> r = records::loadFile<T>(*file);
  if (r) return std::move(r.value());
  if (r.error().kind == save::Error::Kind::NotFound) return std::nullopt;
  if (r.error().kind == save::Error::Kind::NotRegular) {
    // Something else stands at that path (a folder, a FIFO, a device): not ours to move.
    Log::errorf("save file not read: {}; left where it is", r.error().message());
    return std::nullopt;
  }
  const auto aside = save::moveAside(*file);
  Log::errorf("save file not read: {}; {}", r.error().message(),
              aside ? "moved aside to " + *aside : std::string("could not be moved aside"));
  return std::nullopt;
}

bool clear(std::string_view savePath) {
  const auto file = fileFor(savePath);
  if (!file) return false;
  const save::Result<bool> r = save::removeFile(*file);
  if (!r) {
    Log::errorf("could not delete {}: {}", *file, r.error().message());
    return false;
  }
  if (r.value()) Log::info("File Deleted");
  return r.value();
}

void overlayShelfFlags(RoomSlotSaving& into, const RoomSlotSaving& from) {
  if (!into.rooms || !from.rooms) return;
  for (size_t s = 0; s < into.rooms->size() && s < from.rooms->size(); ++s) {
    const auto& mine = (*into.rooms)[s];
    const auto& theirs = (*from.rooms)[s];
    if (!mine || !theirs || !mine->stacks || !theirs->stacks) continue;
    for (size_t k = 0; k < mine->stacks->size() && k < theirs->stacks->size(); ++k)
      if ((*mine->stacks)[k] && (*theirs->stacks)[k]) (*mine->stacks)[k]->isAvailable = (*theirs->stacks)[k]->isAvailable;
  }
}

#define SF_SAVING_RECORD(T)                               \
  template bool save<T>(std::string_view, const T&);     \
  template std::optional<T> load<T>(std::string_view);
SF_SAVING_RECORD(RoomManagerSaving)
SF_SAVING_RECORD(RoomSlotSaving)
SF_SAVING_RECORD(SavingInfo)
SF_SAVING_RECORD(Savingtutdata)
SF_SAVING_RECORD(Inventory)
#undef SF_SAVING_RECORD

}  // namespace sf::saving
