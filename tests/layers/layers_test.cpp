// The layer map of ARCHITECTURE.md, held against the code: every #include and every library
// link must go where the map lets its folder go, the map itself must point down only, and it
// must say truly which folders exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that can't be opened gives an empty string, not an error. The callers turn that into a
// failure: parseMap then finds no markers, and the link test finds too few links.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ------------------------------------------------------------------ the map

struct Row {
  // Written from the root with forward slashes and no slash at the end, since folderOf appends one
  // to match the files below it.
  std::string folder;
  std::vector<std::string> mayInclude;  // as written: folders, "platform/*" or "*"
  bool planned = false;
};

// parseMap fills this once, then the checks ask it two things: folderOf turns a path into its row,
// and allows judges a pair of rows. A map with problems still keeps the rows it could read.
struct LayerMap {
  std::vector<Row> rows;  // in the table's order: a row may name only rows above it
  std::vector<std::string> problems;

  const Row* row(const std::string& folder) const {
    for (const Row& r : rows)
      if (r.folder == folder) return &r;
    return nullptr;
  }
  // Gives rows.size() for a folder without a row, so callers must compare before using it. With
  // two rows of one name the first one counts.
  size_t index(const std::string& folder) const {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].folder == folder) return i;
    return rows.size();
  }
  // The row a path of the tree falls in: the longest folder that holds it, or "".
  std::string folderOf(const std::string& path) const {
    // The slash added to the folder keeps a row "store" from claiming "storefront/a.h". Of nested
    // rows the longest wins, so with rows "platform" and "platform/data" the file
    // "platform/data/reader.cpp" falls in "platform/data".
    std::string best;
    for (const Row& r : rows)
      if ((path == r.folder || path.rfind(r.folder + "/", 0) == 0) && r.folder.size() > best.size()) best = r.folder;
    return best;
  }
  // Both names must be row names as folderOf returns them. A folder may use itself without its row
  // saying so; all else has to be named in the row or fall under one of the two wildcards.
  bool allows(const std::string& from, const std::string& to) const {
    if (from == to) return true;
    const size_t i = index(from), j = index(to);
    // A folder without a row is refused before the wildcards are tried, so "*" does not open the
    // way to it.
    if (i == rows.size() || j == rows.size()) return false;
    for (const std::string& m : rows[i].mayInclude) {
      if (m == to) return true;
      // The star depends on the order of the rows: with "*" the row at index 5 reaches rows 0 to
      // 4, but not row 6. Moving a row in the table therefore changes what it may include.
      if (m == "*" && j < i) return true;
      if (m == "platform/*" && to.rfind("platform/", 0) == 0) return true;
    }
    return false;
  }
};

// Reads the rows between the two "layer map" markers: | `folder` | `a` `b` ... | exists/planned |.
LayerMap parseMap(const std::string& doc) {
  LayerMap map;
  // Only the start of the opening marker is matched, so that it can carry more words after the
  // colon.
  const size_t begin = doc.find("<!-- layer map:");
  const size_t end = doc.find("<!-- layer map: end -->");
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    map.problems.push_back("ARCHITECTURE.md: no layer map between \"<!-- layer map: ... -->\" markers");
    return map;
  }
  std::istringstream lines(doc.substr(begin, end - begin));
  const std::regex tick("`([^`]+)`");
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines that open with a backticked name are rows; this drops the header, the dashes
    // below it and any prose between the markers.
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    // Without its first bar the line splits into the cells themselves: "| `low` | `high` | exists
    // |" gives " `low` ", " `high` " and " exists ". With the bar kept, an empty cell would come
    // first and shift the rest.
    std::stringstream cs(line.substr(1));
    for (std::string c; std::getline(cs, c, '|');) cells.push_back(c);
    if (cells.size() < 3) {
      map.problems.push_back("layer map: a row without three cells: " + line);
      continue;
    }
    Row r;
    std::smatch m;
    if (std::regex_search(cells[0], m, tick)) r.folder = m[1];
    // The iterators point into cells[1], which must stay unchanged while the loop runs. A cell
    // without backticks adds nothing, and such a row may include only its own folder.
    for (auto it = std::sregex_iterator(cells[1].begin(), cells[1].end(), tick); it != std::sregex_iterator(); ++it)
      r.mayInclude.push_back((*it)[1]);
    const std::string state = std::regex_replace(cells[2], std::regex("\\s+"), "");
    if (state != "exists" && state != "planned")
      map.problems.push_back("layer map: " + r.folder + " is \"" + state + "\", not exists or planned");
    r.planned = state == "planned";
    // Asked before the row is added, or each row would find itself. The second row is still kept,
    // though lookups stop at the first.
    if (map.row(r.folder)) map.problems.push_back("layer map: " + r.folder + " has two rows");
    map.rows.push_back(r);
  }
  // Each name must be a row further up: then no set of allowed includes can go round in a circle.
  for (size_t i = 0; i < map.rows.size(); ++i)
    for (const std::string& m : map.rows[i].mayInclude) {
      if (m == "*" || m == "platform/*") continue;
      // This needs all rows read, to tell a name further down from one that has no row at all. In
      // "low names high" with low at 0 and high at 1, j >= i reports the upward arrow; a row that
      // names itself is caught by the same test.
      const size_t j = map.index(m);
      if (j == map.rows.size())
        map.problems.push_back("layer map: " + map.rows[i].folder + " names " + m + ", which has no row");
      else if (j >= i)
        map.problems.push_back("layer map: " + map.rows[i].folder + " names " + m +
                               ", which is not above it: the arrows must point down");
    }
  return map;
}

// ------------------------------------------------------------------ includes

bool isSource(const fs::path& p) {
  // The extension is compared with its dot and in this exact case. Files of other kinds are
  // neither searched for includes nor counted as code in a folder.
  static const std::set<std::string> kinds = {".h", ".hpp", ".cpp", ".cc", ".inl"};
  return kinds.count(p.extension().string()) > 0;
}

// Where an include points, as a path from the root: next to the including file when it is there
// (as the compiler looks first), else from the root. Empty when it leaves the tree.
std::string resolve(const fs::path& root, const std::string& fileRel, const std::string& inc) {
  // Normalizing works on the text alone: "../checkout/desk.h" in "store/shelf.cpp" becomes
  // "checkout/desk.h", which folderOf can match. With the ".." left in, the path would still begin
  // with "store/" and pass as the folder's own.
  const fs::path beside = (fs::path(fileRel).parent_path() / inc).lexically_normal();
  const fs::path fromRoot = fs::path(inc).lexically_normal();
  const fs::path rel = fs::exists(root / beside) ? beside : fromRoot;
  const std::string s = rel.generic_string();
  // After normalizing, ".." can remain only at the front, where it means the path climbs above the
  // root.
  return s.rfind("..", 0) == 0 ? std::string() : s;
}

// Every quoted include of the sources under the map's folders that the map does not allow:
// "FILE:LINE: ..." each.
std::vector<std::string> includeViolations(const fs::path& root, const LayerMap& map) {
  std::vector<std::string> out;
  // Angle-bracket includes do not match and are not checked. The anchor at the line's start also
  // passes over an include behind a "//".
  const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<fs::path> files;
  for (const Row& r : map.rows) {
    const fs::path dir = root / r.folder;
    // A planned folder may not be there yet, and the directory iterator would throw on it.
    if (!fs::is_directory(dir)) continue;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.is_regular_file() && isSource(e.path())) files.push_back(e.path());
  }
  // A file under nested rows is collected once for each of them. Sorting puts the copies side by
  // side, which unique needs to remove them, and keeps the report in the same order on every run.
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const fs::path& f : files) {
    const std::string rel = f.lexically_relative(root).generic_string();
    const std::string from = map.folderOf(rel);
    std::istringstream lines(readFile(f));
    std::string line;
    for (int n = 1; std::getline(lines, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string inc = m[1];
      const std::string target = resolve(root, rel, inc);
      const std::string to = map.folderOf(target);
      const std::string at = rel + ":" + std::to_string(n) + ": #include \"" + inc + "\"";
      // No row was found, either because the path left the tree or because nothing in the map
      // holds it. An empty target has to be ruled out first, since root joined with it is the root
      // itself, which exists.
      if (to.empty()) {
        // A quoted header that is not ours (nothing of that name in the tree) is not the map's business.
        if (!target.empty() && fs::exists(root / target)) out.push_back(at + " reaches outside every folder of the map");
        continue;
      }
      // The target is judged by its path alone, so an include into a forbidden folder is reported
      // even if no such header is there.
      if (!map.allows(from, to)) out.push_back(at + " points from " + from + " into " + to + ", which the map does not allow");
    }
  }
  return out;
}

// ------------------------------------------------------------------ links

struct Link {
  // The fields stand in the order of the words in the links file: "sf_ok checkout sf_a store" is
  // target sf_ok in checkout, linking sf_a in store.
  std::string target, from, dependency, to;
};

std::vector<Link> readLinks(const std::string& text) {
  std::vector<Link> out;
  std::istringstream lines(text);
  // Words are read four at a time and line ends mean nothing, so a missing word would shift all
  // that follow. An incomplete group at the end is dropped.
  for (Link l; lines >> l.target >> l.from >> l.dependency >> l.to;) out.push_back(l);
  return out;
}

// Links the map does not allow, and libraries that link round in a circle.
std::vector<std::string> linkViolations(const std::vector<Link>& links, const LayerMap& map) {
  std::vector<std::string> out;
  std::map<std::string, std::set<std::string>> graph;
  for (const Link& l : links) {
    // Links the map refuses enter the graph too, so a circle is found whatever the map says about
    // its parts.
    graph[l.target].insert(l.dependency);
    const std::string from = map.folderOf(l.from), to = map.folderOf(l.to);
    if (from.empty() || to.empty())
      out.push_back(l.target + " (" + l.from + ") links " + l.dependency + " (" + l.to + "): a folder without a row");
    else if (!map.allows(from, to))
      out.push_back(l.target + " (" + from + ") links " + l.dependency + " (" + to + "), which the map does not allow");
  }
  // Depth-first search; a link back to a target still on the path closes a circle.
  std::map<std::string, int> state;  // 1: on the path, 2: done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& t) {
    state[t] = 1;
    path.push_back(t);
    // Looking up a target that links nothing adds an empty entry while this loop and the one below
    // are walking the graph. A std::map keeps its iterators and references valid through that; a
    // hash map would not.
    for (const std::string& d : graph[t]) {
      // With sf_a -> sf_b -> sf_a the path holds sf_a and sf_b when sf_a comes up again, so the
      // text is cut from sf_a on and closed with it. Targets that merely lead into the circle are
      // left out.
      if (state[d] == 1) {
        std::string circle;
        for (auto it = std::find(path.begin(), path.end(), d); it != path.end(); ++it) circle += *it + " -> ";
        out.push_back("libraries link in a circle: " + circle + d);
      } else if (state[d] == 0) {
        visit(d);
      }
    }
    path.pop_back();
    // A finished target is not entered again, so a circle is not reported anew from each of its
    // members or from libraries that link to it.
    state[t] = 2;
  };
  for (const auto& [t, deps] : graph)
    if (state[t] == 0) visit(t);
  return out;
}

// ------------------------------------------------------------------ folders

// Rows whose state is wrong, and source files in folders that have no row.
std::vector<std::string> folderViolations(const fs::path& root, const LayerMap& map) {
  std::vector<std::string> out;
  for (const Row& r : map.rows) {
    // Sources at any depth count, including those in a subfolder that has a row of its own.
    bool code = false;
    if (fs::is_directory(root / r.folder))
      for (const auto& e : fs::recursive_directory_iterator(root / r.folder))
        if (e.is_regular_file() && isSource(e.path())) code = true;
    if (r.planned && code) out.push_back(r.folder + " has code but the map says planned");
    if (!r.planned && !code) out.push_back(r.folder + " has no code but the map says it exists");
  }
  // A set, so that a folder with many sources is named once, and in sorted order.
  std::set<std::string> unmapped;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    // Hidden folders and build folders are not the project's sources.
    if (it->is_directory() && (name[0] == '.' || fs::exists(p / "CMakeCache.txt"))) {
      // This keeps the walk from entering the folder, which is why the loop holds the iterator
      // itself instead of a range-for's entries.
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || !isSource(p)) continue;
    const std::string rel = p.lexically_relative(root).generic_string();
    if (map.folderOf(rel).empty()) unmapped.insert(p.parent_path().lexically_relative(root).generic_string());
  }
  for (const std::string& d : unmapped) out.push_back(d + " holds sources but falls in no row of the map");
  return out;
}

std::string lines(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += "\n  " + x;
  return s;
}

// ------------------------------------------------------------------ the project

const fs::path kRoot = SHOPFLOOR_SOURCE_DIR;

LayerMap projectMap() { return parseMap(readFile(kRoot / "ARCHITECTURE.md")); }

TEST(Layers, TheMapPointsDownAndSaysWhichFoldersExist) {
  const LayerMap map = projectMap();
  // An empty map would let the include check pass, as it searches only the folders of the rows.
  // This lower bound makes a map that was not read fail here.
  ASSERT_GE(map.rows.size(), 10u) << lines(map.problems);
  EXPECT_TRUE(map.problems.empty()) << lines(map.problems);
  EXPECT_TRUE(folderViolations(kRoot, map).empty()) << lines(folderViolations(kRoot, map));
}

TEST(Layers, EveryIncludeGoesWhereTheMapAllows) {
  const auto found = includeViolations(kRoot, projectMap());
  EXPECT_TRUE(found.empty()) << lines(found);
}

TEST(Layers, EveryLibraryLinkGoesWhereTheMapAllowsAndNoneGoRound) {
  const std::vector<Link> links = readLinks(readFile(SHOPFLOOR_LAYER_LINKS));
  // A missing links file reads as empty text and would show no violations, so too few links must
  // fail before the check is trusted.
  ASSERT_GT(links.size(), 20u) << "no links written at " << SHOPFLOOR_LAYER_LINKS;
  const auto found = linkViolations(links, projectMap());
  EXPECT_TRUE(found.empty()) << lines(found);
}

// ------------------------------------------------------------------ the checks themselves

// A small tree with includes planted where the map forbids them, beside ones it allows.
TEST(LayerChecks, PlantedIncludesAreNamedByFileAndLine) {
  const fs::path tree = fs::path(SHOPFLOOR_LAYER_FIXTURES) / "tree";
  auto found = includeViolations(tree, projectMap());
  // The report follows path order and line numbers, while the expected list is in plain text
  // order; sorting brings the two into line.
  std::sort(found.begin(), found.end());
  const std::vector<std::string> want = {
      "checkout/desk.cpp:3: #include \"carriers/player.h\" points from checkout into carriers, which the map does not allow",
      "platform/data/reader.cpp:4: #include \"platform/render/window.h\" points from platform/data into platform/render, "
      "which the map does not allow",
      "platform/engine/clock.h:5: #include \"store/customer.h\" points from platform/engine into store, which the map "
      "does not allow",
      "store/shelf.cpp:5: #include \"../checkout/desk.h\" points from store into checkout, which the map does not allow",
      "store/shelf.cpp:6: #include \"scripts/tool.h\" reaches outside every folder of the map",
  };
  EXPECT_EQ(found, want) << lines(found);
}

TEST(LayerChecks, AMapThatPointsUpOrNamesNothingIsRefused) {
  const std::string head = "<!-- layer map: rows -->\n| folder | may include | state |\n|---|---|---|\n";
  const LayerMap up = parseMap(head +
                               "| `low` | `high` | exists |\n"
                               "| `high` | `low` `ghost` | exists |\n"
                               "| `odd` | | maybe |\n"
                               "<!-- layer map: end -->\n");
  // Faults of single rows come first, as they are found while reading; those about names follow in
  // row order. That high names low gives no message, because low stands above it.
  const std::vector<std::string> want = {
      "layer map: odd is \"maybe\", not exists or planned",
      "layer map: low names high, which is not above it: the arrows must point down",
      "layer map: high names ghost, which has no row",
  };
  EXPECT_EQ(up.problems, want) << lines(up.problems);
  EXPECT_FALSE(parseMap("no table here").problems.empty());
}

TEST(LayerChecks, LinksUpTheMapAndCirclesAreNamed) {
  // These folders are judged by the project's own map. Links within store are allowed there, so
  // sf_a and sf_b are named for their circle alone, and sf_ok, which only leads into it, is not
  // named.
  const auto found = linkViolations(readLinks("sf_low platform/engine sf_high store\n"
                                              "sf_a store sf_b store\n"
                                              "sf_b store sf_a store\n"
                                              "sf_ok checkout sf_a store\n"),
                                    projectMap());
  const std::vector<std::string> want = {
      "sf_low (platform/engine) links sf_high (store), which the map does not allow",
      "libraries link in a circle: sf_a -> sf_b -> sf_a",
  };
  EXPECT_EQ(found, want) << lines(found);
}

TEST(LayerChecks, RowsThatLieAboutTheirFolderAreNamed) {
  const fs::path tree = fs::path(SHOPFLOOR_LAYER_FIXTURES) / "tree";
  // A map of its own, so that states can be wrong on purpose: platform/data has sources but is
  // called planned, state has none, and scripts has no row.
  const LayerMap map = parseMap(
      "<!-- layer map: rows -->\n"
      "| `platform/engine` | | exists |\n"
      "| `platform/data` | `platform/engine` | planned |\n"
      "| `state` | `platform/*` | exists |\n"
      "| `store` | `platform/*` | exists |\n"
      "| `checkout` | `platform/*` | exists |\n"
      "<!-- layer map: end -->\n");
  ASSERT_TRUE(map.problems.empty()) << lines(map.problems);
  const auto found = folderViolations(tree, map);
  const std::vector<std::string> want = {
      "platform/data has code but the map says planned",
      "state has no code but the map says it exists",
      "scripts holds sources but falls in no row of the map",
  };
  EXPECT_EQ(found, want) << lines(found);
}

}  // namespace
