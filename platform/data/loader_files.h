#pragma once
// The loader's files: each designer file read and parsed once per load (and kept for the template
// fields that outlive the load), malformed JSON reported by line and column, and the small checks
// every part of a file gets. Internal to the loader.
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/data/registry.h"

namespace sf::loading {

struct Doc {
  std::string rel;      // path inside the assets folder
  std::string display;  // as shown in errors
  json root;
  // What the file held when it was read: a load's cached form is checked against it.
  std::uint64_t size = 0, hash = 0;
  bool givenText = false;  // read from a text given in its place, not from the file
};

class DataFiles {
 public:
  explicit DataFiles(std::string assetsDir) : dir_(std::move(assetsDir)) {}

  // The file at `rel`, read and parsed the first time it is asked for; `text`, when given,
  // stands in for the file's contents.
  const Doc& read(const std::string& rel, std::shared_ptr<const std::string> text = nullptr);
  // The same for a file whose name is written at `from`: a missing file is reported there, as
  // `<kind> file "<rel>" not found`.
  const Doc& readNamed(const Val& from, const std::string& rel, const char* kind);

  static Val root(const Doc& d) { return {&d.root, "$", &d.display, nullptr}; }
  const std::deque<Doc>& docs() const { return docs_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::deque<Doc> docs_;  // a deque: values keep pointing at their file's name
  std::unordered_map<std::string, const Doc*> byRel_;
};

// Keys starting with '_' are designer notes.
bool isNote(const std::string& key);
// Fails on any key of the object `v` but notes and `allowed`: `unknown <what> part "<key>"`.
void onlyKeys(const Val& v, std::initializer_list<const char*> allowed, const char* what);
// Ids and template names hold only letters, digits, '_' and '-'.
bool validId(const std::string& s);
// An id as written at `v`, checked.
const std::string& readId(const Val& v);
// Fails with `expected <what>, got <value>` unless `v` is a JSON object (array).
void expectObject(const Val& v, const char* what);
void expectArray(const Val& v, const char* what);
// An empty object standing in for the part `key` of `owner` that the file leaves out.
Val emptyPart(const Val& owner, const char* key);

}  // namespace sf::loading
