/*
 * Turns designer files into parsed Docs and holds the small checks that other readers run on the
 * values inside. A path goes from read through readFile and parseText, and the finished Doc is
 * filed under its relative path, so asking again costs no disk access. Faults are thrown, so a
 * caller that gets a value back can use it without testing for errors.
 */
#include "platform/data/loader_files.h"

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace sf::loading {

namespace fs = std::filesystem;

namespace {

// A trailing slash leaves the last path element empty, so it is dropped first: "game/assets/" with
// "scenes/a.json" gives "assets/scenes/a.json".
std::string displayName(const std::string& assetsDir, const std::string& rel) {
  fs::path dir = fs::path(assetsDir).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();
  return (dir.filename() / rel).generic_string();
}

[[noreturn]] void fail(const std::string& file, const std::string& what) { throw DataError(file + ": " + what); }

json parseText(const std::string& text, const std::string& display) {
  try {
    return json::parse(text, nullptr, true, true);
  } catch (const json::parse_error& e) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i + 1 < e.byte && i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        col = 1;
      } else {
        ++col;
      }
    }
    std::string why = e.what();
    if (auto p = why.find("column "); p != std::string::npos)
      if (auto q = why.find(": ", p); q != std::string::npos) why = why.substr(q + 2);
    fail(display, fmt::format("line {}, column {}: malformed JSON: {}", line, col, why));
  }
}

std::string readFile(const std::string& path, const std::string& display) {
  // Binary mode keeps line endings as they are, so the size and hash taken in read match the bytes
  // on disk.
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(display, "cannot read the file");
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) fail(display, "cannot read the file");
  return ss.str();
}

}  // namespace

const Doc& DataFiles::read(const std::string& rel, std::shared_ptr<const std::string> text) {
  if (auto it = byRel_.find(rel); it != byRel_.end()) return *it->second;
  Doc d;
  d.rel = rel;
  d.display = displayName(dir_, rel);
  std::string body = text ? *text : readFile((fs::path(dir_) / rel).string(), d.display);
  d.size = body.size();
  d.hash = contentHash(std::as_bytes(std::span(body)));
  d.givenText = text != nullptr;
  d.root = parseText(body, d.display);
  // Stored only once parsing has succeeded, so a file that failed leaves no entry behind.
  docs_.push_back(std::move(d));
  byRel_.emplace(rel, &docs_.back());
  return docs_.back();
}

const Doc& DataFiles::readNamed(const Val& from, const std::string& rel, const char* kind) {
  try {
    return read(rel);
  } catch (const DataError&) {
    // Only a missing file is blamed on the reference; one that exists but is malformed keeps its
    // own error.
    if (!fs::exists(fs::path(dir_) / rel)) failAt(from, fmt::format("{} file \"{}\" not found", kind, rel));
    throw;
  }
}

bool isNote(const std::string& key) { return !key.empty() && key[0] == '_'; }

void onlyKeys(const Val& v, std::initializer_list<const char*> allowed, const char* what) {
  for (auto it = v.j->begin(); it != v.j->end(); ++it) {
    if (isNote(it.key())) continue;
    bool ok = false;
    for (const char* a : allowed) ok = ok || it.key() == a;
    if (!ok) failAt(v.at(it.key()), fmt::format("unknown {} part \"{}\"", what, it.key()));
  }
}

bool validId(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
  return true;
}

const std::string& readId(const Val& v) {
  const std::string& id = readString(v);
  if (!validId(id)) failAt(v, "id \"" + id + "\" may hold only letters, digits, '_' and '-'");
  return id;
}

void expectObject(const Val& v, const char* what) {
  if (!v.j->is_object()) failAt(v, fmt::format("expected {}, got {}", what, describeJson(*v.j)));
}

void expectArray(const Val& v, const char* what) {
  if (!v.j->is_array()) failAt(v, fmt::format("expected {}, got {}", what, describeJson(*v.j)));
}

Val emptyPart(const Val& owner, const char* key) {
  // Static because the returned Val points at it. The path still names the absent part, such as
  // "$.fields".
  static const json empty = json::object();
  return {&empty, owner.path + "." + key, owner.file, owner.scope};
}

}  // namespace sf::loading
