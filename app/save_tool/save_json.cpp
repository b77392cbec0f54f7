/*
 * Turns a save graph into JSON and back, in a flat form that lists each node with an id and a
 * nested form that spells the root record out in place. Writing walks the graph directly; reading
 * goes through a reader object that gathers nodes and ids for one document, settles references
 * once the ids are known and passes the graph to validate before returning it. A reader moves its
 * graph out at the end, so each call makes a new one. Text input is parsed first, and the presence
 * of "objects" decides which reader gets it. Failures, exceptions included, come back as errors
 * that carry the source name.
 */
#include "app/save_tool/save_json.h"

// Index
//   the graph form     toJson, JsonReader: every object of the file by id, as the codec sees it
//   the nested form    NestedWriter, NestedReader: the root record with its members by name
//   layout             one short record or list to a line
//   entry points       toNestedJson, fromNestedJson, readableJson, fromJson, fromJsonText

#include "platform/save/nrbf.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace sf::save {

using nlohmann::ordered_json;

namespace {

// The pair in braces makes a JSON object, so node 5 gives {"ref": 5}, while kNull gives a plain
// null.
ordered_json refJson(NodeRef r) { return r == kNull ? ordered_json(nullptr) : ordered_json{{"ref", r}}; }

// The elements of a record array, each as `element` writes it; a run of nulls longer than one
// is {runKey: n}.
template <class Element>
ordered_json itemsWithNullRuns(const std::vector<NodeRef>& elements, const char* runKey, Element element) {
  ordered_json items = ordered_json::array();
  std::size_t nulls = 0;
  // Writes out the nulls counted so far and starts again from zero. With the run key "nulls", the
  // elements null, null, null, 4, null become {"nulls": 3}, the item for 4, and a plain null.
  auto flush = [&] {
    if (nulls == 1) items.push_back(nullptr);
    if (nulls > 1) items.push_back(ordered_json{{runKey, nulls}});
    nulls = 0;
  };
  for (NodeRef e : elements) {
    if (e == kNull) {
      ++nulls;
      continue;
    }
    flush();
    items.push_back(element(e));
  }
  // Nulls at the end have no element after them to flush them.
  flush();
  return items;
}

}  // namespace

// An object's id is its index in the graph's nodes, the same number a NodeRef holds, so references
// can be written as they are, with no table of ids.
ordered_json toJson(const Graph& g) {
  ordered_json objects = ordered_json::array();
  for (std::size_t n = 0; n < g.nodes.size(); ++n) {
    const Node& node = g.nodes[n];
    ordered_json o;
    o["id"] = n;
    switch (node.kind) {
      case NodeKind::Record: {
        o["class"] = node.cls->name;
        ordered_json members = ordered_json::object();
        for (std::size_t i = 0; i < node.cls->members.size(); ++i) {
          const MemberSchema& m = node.cls->members[i];
          // A node's members stand in the order of its class's schema, so one index serves both
          // lists.
          const Value& v = node.members[i];
          switch (m.kind) {
            case Kind::Int32:
            // This form keeps enumerations as numbers; the nested form gives their names.
            case Kind::Enum: members[m.name] = v.i; break;
            case Kind::Bool: members[m.name] = v.i != 0; break;
            // The remaining kinds are references, to strings and arrays as well as to records.
            default: members[m.name] = refJson(v.ref); break;
          }
        }
        o["members"] = std::move(members);
        break;
      }
      case NodeKind::String: o["string"] = node.text; break;
      case NodeKind::BoolArray: {
        ordered_json a = ordered_json::array();
        for (auto v : node.values) a.push_back(v != 0);
        // The key itself tells the kind of the node: the reader looks for "class", "array",
        // "string", "bool[]" or "int[]" to know what it has.
        o["bool[]"] = std::move(a);
        break;
      }
      case NodeKind::Int32Array: o["int[]"] = node.values; break;
      case NodeKind::RecordArray: {
        o["array"] = node.cls->name;
        o["items"] = itemsWithNullRuns(node.elements, "nulls", refJson);
        break;
      }
    }
    objects.push_back(std::move(o));
  }
  ordered_json out;
  out["library"] = g.library;
  out["root"] = g.root;
  out["objects"] = std::move(objects);
  return out;
}

namespace {

// An integer member of an object.
bool integer(const ordered_json& o, const char* key, std::int64_t& out) {
  // The check must come first: reading a missing key of a const JSON object is undefined. A number
  // with a fraction part, such as 3.0, is not an integer here.
  if (!o.contains(key)) return false;
  const auto& v = o[key];
  if (!v.is_number_integer()) return false;
  out = v.get<std::int64_t>();
  return true;
}

// Accepts exactly the range of a 32-bit int and leaves out untouched otherwise: 2147483647 passes,
// 2147483648 and 1.5 do not.
bool int32(const ordered_json& v, std::int32_t& out) {
  if (!v.is_number_integer()) return false;
  // The parser stores numbers without a minus sign as unsigned. Read as signed,
  // 18446744073709551615 would turn into -1 and pass the range check.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return false;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  const auto s = v.get<std::int64_t>();
  if (s < std::numeric_limits<std::int32_t>::min() || s > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(s);
  return true;
}

// Reads the graph form in two passes: the first makes a node for each object and records its id,
// the second fills in members and items, whose references may name objects further down. Ids need
// be neither dense nor in order, only distinct: with ids 10 and 20 the nodes are 0 and 1, and
// {"ref": 20} becomes 1.
class JsonReader {
 public:
  JsonReader(const Schema& s, std::string_view source) : schema_(s), source_(source) {}

  Result<Graph> run(const ordered_json& j) {
    if (!j.is_object()) return fail("the document is not a JSON object");
    if (!j.contains("library") || !j["library"].is_string()) return fail("\"library\" must be a string");
    g_.library = j["library"].get<std::string>();
    if (!j.contains("objects") || !j["objects"].is_array()) return fail("\"objects\" must be an array");
    const auto& objects = j["objects"];
    // First pass: ids and kinds, so references can point forward.
    for (std::size_t k = 0; k < objects.size(); ++k) {
      const auto& o = objects[k];
      std::int64_t id;
      if (!o.is_object() || !integer(o, "id", id)) return fail(at(k) + "needs an integer \"id\"");
      // The id is tied to position k before the node exists. That holds because each pass of the
      // loop either pushes exactly one node or fails.
      if (!ids_.emplace(id, static_cast<NodeRef>(k)).second) return fail(at(k) + "repeats id " + std::to_string(id));
      Node n;
      // The first key found in this order settles the kind.
      if (o.contains("class")) {
        n.kind = NodeKind::Record;
        if (!(n.cls = recordClass(o["class"]))) return fail(at(k) + "has an unknown \"class\"");
      } else if (o.contains("array")) {
        n.kind = NodeKind::RecordArray;
        if (!(n.cls = recordClass(o["array"]))) return fail(at(k) + "is an array of an unknown class");
      } else if (o.contains("string")) {
        n.kind = NodeKind::String;
        if (!o["string"].is_string()) return fail(at(k) + "has a \"string\" that is not a string");
        n.text = o["string"].get<std::string>();
      } else if (o.contains("bool[]")) {
        n.kind = NodeKind::BoolArray;
      } else if (o.contains("int[]")) {
        n.kind = NodeKind::Int32Array;
      } else {
        return fail(at(k) + "is neither a class, an array, a string, a bool[] nor an int[]");
      }
      g_.nodes.push_back(std::move(n));
    }
    // Must wait until the first pass is over, as fill looks up ids in the finished table.
    for (std::size_t k = 0; k < objects.size(); ++k)
      if (auto st = fill(k, objects[k]); !st) return st.error();
    // The root is given as a document id, not as a position, and is translated like any other
    // reference.
    std::int64_t root;
    if (!integer(j, "root", root)) return fail("\"root\" must be an integer id");
    auto it = ids_.find(root);
    if (it == ids_.end()) return fail("\"root\" names id " + std::to_string(root) + ", which is not among the objects");
    g_.root = it->second;
    // Checks on the graph as a whole are left to validate; its reason is wrapped again so that the
    // error names this source.
    if (auto st = validate(g_); !st) return fail(st.error().reason);
    return std::move(g_);
  }

 private:
  Error fail(std::string reason) const { return Error{Error::Kind::Invalid, std::string(source_), 0, std::move(reason)}; }
  static std::string at(std::size_t k) { return "object " + std::to_string(k) + " of \"objects\" "; }

  const ClassSchema* recordClass(const ordered_json& name) const {
    if (!name.is_string()) return nullptr;
    // Enumerations are in the schema beside the record classes, so a name that is found may still
    // be no record class.
    const ClassSchema* c = schema_.find(name.get<std::string>());
    return c && !c->isEnum ? c : nullptr;
  }

  // Translates an id to a node index and nothing more. Null is a valid reference; an unknown id or
  // an extra key beside "ref" is not.
  bool reference(const ordered_json& v, NodeRef& out) const {
    if (v.is_null()) {
      out = kNull;
      return true;
    }
    std::int64_t id;
    if (!v.is_object() || v.size() != 1 || !integer(v, "ref", id)) return false;
    auto it = ids_.find(id);
    if (it == ids_.end()) return false;
    out = it->second;
    return true;
  }

  // Fills node k from object k, the two lists being in step after the first pass. The kind was
  // settled there, and the text of strings is already in place.
  Status fill(std::size_t k, const ordered_json& o) {
    Node& n = g_.nodes[k];
    switch (n.kind) {
      case NodeKind::String: break;
      case NodeKind::BoolArray:
      case NodeKind::Int32Array: {
        // The key is sure to be there, since its presence is what gave the node this kind.
        const auto& a = o[n.kind == NodeKind::BoolArray ? "bool[]" : "int[]"];
        if (!a.is_array()) return fail(at(k) + "needs an array of values");
        n.values.reserve(a.size());
        for (const auto& v : a) {
          std::int32_t x;
          if (n.kind == NodeKind::BoolArray) {
            if (!v.is_boolean()) return fail(at(k) + "holds a value that is not a bool");
            // Bools share the integer storage of the node and are kept as 0 or 1.
            x = v.get<bool>() ? 1 : 0;
          } else if (!int32(v, x)) {
            return fail(at(k) + "holds a value that is not a 32-bit integer");
          }
          n.values.push_back(x);
        }
        break;
      }
      case NodeKind::RecordArray: {
        if (!o.contains("items") || !o["items"].is_array()) return fail(at(k) + "needs \"items\"");
        for (const auto& e : o["items"]) {
          const bool run = e.is_object() && e.contains("nulls");
          std::size_t count = 1;
          if (run) {
            std::int64_t nulls;
            if (e.size() != 1 || !integer(e, "nulls", nulls) || nulls < 1) return fail(at(k) + "has a bad null run");
            // A count over the limit becomes the limit plus one. The budget starts at the limit
            // and only shrinks, so such a run always fails below, and a huge count is never cut
            // short by a narrower size_t.
            count = static_cast<std::uint64_t>(nulls) > kMaxArrayElements ? kMaxArrayElements + 1
                                                                           : static_cast<std::size_t>(nulls);
          }
          // Tested before anything is inserted, so a few characters of JSON cannot ask for a huge
          // block of memory. A run of 5 nulls costs 5, a single item 1.
          if (count > elementBudget_)
            return fail(at(k) + "takes the document past the limit of " + std::to_string(kMaxArrayElements) +
                        " array elements");
          elementBudget_ -= count;
          if (run) {
            n.elements.insert(n.elements.end(), count, kNull);
            continue;
          }
          NodeRef r;
          if (!reference(e, r)) return fail(at(k) + "has an item that is neither null, {\"nulls\": n} nor a known {\"ref\": id}");
          n.elements.push_back(r);
        }
        break;
      }
      case NodeKind::Record: {
        if (!o.contains("members") || !o["members"].is_object()) return fail(at(k) + "needs \"members\"");
        const auto& ms = o["members"];
        // With the counts equal and each schema member found by name below, no unknown member can
        // be left over, so none has to be looked for.
        if (ms.size() != n.cls->members.size())
          return fail(at(k) + "has " + std::to_string(ms.size()) + " members, class '" + n.cls->name + "' has " +
                      std::to_string(n.cls->members.size()));
        n.members.resize(n.cls->members.size());
        // Goes by the schema's order, so the members of the JSON object may come in any order.
        for (std::size_t i = 0; i < n.cls->members.size(); ++i) {
          const MemberSchema& m = n.cls->members[i];
          if (!ms.contains(m.name)) return fail(at(k) + "lacks member '" + m.name + "'");
          const auto& v = ms[m.name];
          Value& out = n.members[i];
          bool okay;
          switch (m.kind) {
            case Kind::Int32:
            case Kind::Enum: okay = int32(v, out.i); break;
            case Kind::Bool:
              okay = v.is_boolean();
              if (okay) out.i = v.get<bool>() ? 1 : 0;
              break;
            // Takes every kind that is not a plain value, as toJson does when it writes them.
            default: okay = reference(v, out.ref); break;
          }
          if (!okay)
            return fail(at(k) + "member '" + m.name + "' is not a valid " + std::string(kindName(m.kind)) +
                        (m.kind == Kind::Int32 || m.kind == Kind::Bool || m.kind == Kind::Enum ? "" : " (null or a known {\"ref\": id})"));
        }
        break;
      }
    }
    return {};
  }

  // The nodes point at class entries of this schema, so it has to outlive the graph that run
  // returns, not just the reader.
  const Schema& schema_;
  std::string_view source_;
  Graph g_;
  // From the ids of the document to indexes into the graph's nodes.
  std::unordered_map<std::int64_t, NodeRef> ids_;
  // Shared by every array of the document, as the binary reader does.
  std::size_t elementBudget_ = kMaxArrayElements;
};

}  // namespace

// ---------------------------------------------------------------- the nested form

namespace {

// The name of `value` in the enumeration `type`, if it has one.
const std::string* enumeratorName(const Schema& schema, const std::string& type, std::int32_t value) {
  // When two names share a value, the first one listed is given. The pointer leads into the
  // schema; null means that the type is unknown or the value has no name.
  if (const ClassSchema* e = schema.find(type))
    for (const auto& [name, v] : e->enumerators)
      if (v == value) return &name;
  return nullptr;
}

// Writes each object in full at its first mention and as {"$ref": n} at later ones. Whether an
// object needs an "$id" has to be known at that first mention, so the constructor counts the
// references over the whole graph before run starts.
class NestedWriter {
 public:
  NestedWriter(const Graph& g, const Schema& schema) : g_(g), schema_(schema), uses_(g.nodes.size()), met_(g.nodes.size()) {
    // The root's place at the top of the document counts as a use. Without it, a root referred to
    // by one record inside it would count 1 and get no "$id", leaving that "$ref" with nothing to
    // point at.
    if (g.root != kNull) ++uses_[static_cast<std::size_t>(g.root)];
    for (const Node& n : g.nodes) {
      if (n.kind == NodeKind::Record)
        for (std::size_t i = 0; i < n.cls->members.size(); ++i)
          if (holdsRef(n.cls->members[i].kind)) use(n.members[i].ref);
      for (NodeRef e : n.elements) use(e);
    }
  }

  ordered_json run() {
    ordered_json out;
    out["library"] = g_.library;
    const Node& root = g_.nodes[static_cast<std::size_t>(g_.root)];
    // The class name is the key, which is how the reader learns what class the root has. The root
    // must not be kNull here; toNestedJson sees to that.
    out[root.cls->name] = value(g_.root);
    return out;
  }

 private:
  // Names the plain kinds, so every other kind counts as a reference, in line with the default
  // case in value.
  static bool holdsRef(Kind k) { return k != Kind::Int32 && k != Kind::Bool && k != Kind::Enum; }
  void use(NodeRef r) {
    if (r != kNull) ++uses_[static_cast<std::size_t>(r)];
  }

  // The value a reference stands for: the object in full where it is first met.
  ordered_json value(NodeRef r) {
    if (r == kNull) return nullptr;
    const auto at = static_cast<std::size_t>(r);
    if (met_[at]) return ordered_json{{"$ref", r}};
    // Set before the members are written: an object that leads back to itself then meets its own
    // mark and gives a "$ref" instead of recursing without end. A record 0 whose member next is
    // itself becomes {"$id": 0, "next": {"$ref": 0}}.
    met_[at] = true;
    const bool shared = uses_[at] > 1;
    const Node& n = g_.nodes[at];
    // A string or an array has no members among which an "$id" could go, so a shared one is put in
    // an object: text "ab" of node 4 becomes {"$id": 4, "$string": "ab"}. Used once, it stays a
    // bare value.
    auto wrapped = [&](const char* key, ordered_json v) {
      return shared ? ordered_json{{"$id", r}, {key, std::move(v)}} : v;
    };
    switch (n.kind) {
      case NodeKind::Record: {
        ordered_json o = ordered_json::object();
        if (shared) o["$id"] = r;
        for (std::size_t i = 0; i < n.cls->members.size(); ++i) {
          const MemberSchema& m = n.cls->members[i];
          const Value& v = n.members[i];
          switch (m.kind) {
            case Kind::Int32: o[m.name] = v.i; break;
            case Kind::Bool: o[m.name] = v.i != 0; break;
            case Kind::Enum:
              // A value without a name is written as its number, so nothing is lost; the reader
              // takes either.
              if (const std::string* name = enumeratorName(schema_, m.type, v.i))
                o[m.name] = *name;
              else
                o[m.name] = v.i;
              break;
            default: o[m.name] = value(v.ref); break;
          }
        }
        return o;
      }
      case NodeKind::String: return wrapped("$string", n.text);
      case NodeKind::BoolArray: {
        ordered_json a = ordered_json::array();
        for (auto v : n.values) a.push_back(v != 0);
        return wrapped("$items", std::move(a));
      }
      case NodeKind::Int32Array: return wrapped("$items", n.values);
      case NodeKind::RecordArray:
        // Elements are visited in order, so the full form of a shared record stands at its first
        // place in the array and the "$ref" at the later ones.
        return wrapped("$items", itemsWithNullRuns(n.elements, "$nulls", [this](NodeRef e) { return value(e); }));
    }
    return nullptr;
  }

  const Graph& g_;
  const Schema& schema_;
  std::vector<int> uses_;
  std::vector<bool> met_;
};

// Builds the graph while descending through the document, led by the schema: the class of a record
// decides what each member must be. A "$ref" is only noted as a patch on the way, because its
// target may come later or still be in the middle of being read; run fills the patches in at the
// end.
class NestedReader {
 public:
  NestedReader(const Schema& s, std::string_view source) : schema_(s), source_(source) {}

  Result<Graph> run(const ordered_json& j) {
    if (!j.is_object()) return fail("$", "the document is not a JSON object");
    if (!j.contains("library") || !j["library"].is_string()) return fail("$", "\"library\" must be a string");
    g_.library = j["library"].get<std::string>();
    // Exactly two keys: with "library" known to be one, the other must be the root's class name,
    // whichever comes first.
    if (j.size() != 2)
      return fail("$", "the document holds \"library\" and one record under its class's name (or, in the graph form, \"objects\")");
    auto it = j.begin();
    if (it.key() == "library") ++it;
    const ClassSchema* cls = schema_.find(it.key());
    if (!cls || cls->isEnum) return fail("$", "\"" + it.key() + "\" is not a record class of the save files");
    if (!it.value().is_object()) return fail("$." + it.key(), "is not a record");
    Result<NodeRef> root = record(it.value(), cls, "$." + it.key());
    if (!root) return root.error();
    g_.root = *root;
    // The whole tree has been read by now, so an id missing here is missing from the document.
    for (const Patch& p : patches_) {
      auto found = ids_.find(p.id);
      if (found == ids_.end()) return fail(p.path, "refers to \"$id\" " + std::to_string(p.id) + ", which no object has");
      Node& n = g_.nodes[static_cast<std::size_t>(p.node)];
      const Node& target = g_.nodes[static_cast<std::size_t>(found->second)];
      // An element of a record array must be a record of the array's class; for a member, the
      // schema gives the kind and type.
      const Kind kind = p.element ? Kind::Record : n.cls->members[p.index].kind;
      const std::string& type = p.element ? n.cls->name : n.cls->members[p.index].type;
      // Objects written in place are checked as they are read, but a "$ref" says nothing about its
      // target, so the match is tested here.
      if (!fits(target, kind, type))
        return fail(p.path, "refers to \"$id\" " + std::to_string(p.id) + ", which is not a " +
                                std::string(kindName(kind)) + (type.empty() ? "" : " of " + type));
      (p.element ? n.elements[p.index] : n.members[p.index].ref) = found->second;
    }
    if (auto st = validate(g_); !st) return fail("$", st.error().reason);
    return std::move(g_);
  }

 private:
  struct Patch {
    // An index, not a pointer, as the list of nodes grows while patches are waiting.
    NodeRef node;
    bool element;  // an element of a record array, else a member
    std::size_t index;
    std::int64_t id;
    std::string path;
  };

  // The path tells where in the document the trouble is, in the form $.Class.member[3].
  Error fail(const std::string& path, std::string reason) const {
    return Error{Error::Kind::Invalid, std::string(source_), 0, path + ": " + std::move(reason)};
  }

  // Whether a node may stand where a reference of `kind` to `type` is.
  static bool fits(const Node& n, Kind kind, const std::string& type) {
    switch (kind) {
      case Kind::String: return n.kind == NodeKind::String;
      case Kind::BoolArray: return n.kind == NodeKind::BoolArray;
      case Kind::Int32Array: return n.kind == NodeKind::Int32Array;
      // The class must be the very one the schema names.
      case Kind::Record: return n.kind == NodeKind::Record && n.cls->name == type;
      case Kind::RecordArray: return n.kind == NodeKind::RecordArray && n.cls->name == type;
      default: return false;
    }
  }

  // An object with more keys than "$ref" is not a reference and is read as a value written in
  // place.
  static bool isRef(const ordered_json& v) { return v.is_object() && v.size() == 1 && v.contains("$ref"); }

  // The node an object with "$id" is known by from now on.
  Status named(const ordered_json& v, NodeRef n, const std::string& path) {
    // Values without an "$id" pass through, so callers can hand over every value, bare strings and
    // arrays included.
    if (!v.is_object() || !v.contains("$id")) return {};
    std::int64_t id;
    if (!integer(v, "$id", id)) return fail(path, "\"$id\" must be an integer");
    if (!ids_.emplace(id, n).second) return fail(path, "repeats \"$id\" " + std::to_string(id));
    return {};
  }

  // A {"$ref": n} where a reference stands: resolved once every object is known.
  Status refer(const ordered_json& v, NodeRef node, bool element, std::size_t index, const std::string& path) {
    std::int64_t id;
    if (!integer(v, "$ref", id)) return fail(path, "\"$ref\" must be an integer");
    // The slot keeps its place and is filled in by run.
    patches_.push_back({node, element, index, id, path});
    return {};
  }

  NodeRef add(Node n) { return g_.add(std::move(n)); }

  // The items of an array written as [...] or, shared, as {"$id": n, "$items": [...]}.
  static const ordered_json* itemsOf(const ordered_json& v) {
    // Null tells the caller that the value is in neither form; the pointer leads into the
    // document, so nothing is copied.
    if (v.is_array()) return &v;
    if (v.is_object() && v.size() == 2 && v.contains("$id") && v.contains("$items") && v["$items"].is_array())
      return &v["$items"];
    return nullptr;
  }

  // Adds the node before reading its members, so that self is there for patches and for the "$id"
  // while the records inside are still being read.
  Result<NodeRef> record(const ordered_json& v, const ClassSchema* cls, const std::string& path) {
    const NodeRef self = add(Node{NodeKind::Record, cls, std::vector<Value>(cls->members.size()), {}, {}, {}});
    if (auto st = named(v, self, path); !st) return st.error();
    // Looks for unknown names first, so a misspelt member is reported under the name it has in the
    // document rather than as a missing one.
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (it.key() == "$id") continue;
      const bool known = std::any_of(cls->members.begin(), cls->members.end(),
                                     [&](const MemberSchema& m) { return m.name == it.key(); });
      if (!known) return fail(path, "class '" + cls->name + "' has no member '" + it.key() + "'");
    }
    for (std::size_t i = 0; i < cls->members.size(); ++i) {
      const MemberSchema& m = cls->members[i];
      const std::string at = path + "." + m.name;
      if (!v.contains(m.name)) return fail(path, "lacks member '" + m.name + "'");
      const ordered_json& x = v[m.name];
      std::int32_t number = 0;
      switch (m.kind) {
        case Kind::Int32:
          if (!int32(x, number)) return fail(at, "is not a valid int");
          // The node is looked up by index at each use: a nested record adds nodes, which can move
          // the list, and a reference held across the loop would dangle.
          g_.nodes[static_cast<std::size_t>(self)].members[i].i = number;
          break;
        case Kind::Bool:
          if (!x.is_boolean()) return fail(at, "is not a bool");
          g_.nodes[static_cast<std::size_t>(self)].members[i].i = x.get<bool>() ? 1 : 0;
          break;
        case Kind::Enum:
          if (!enumValue(x, m.type, number)) return fail(at, "is neither a name of " + m.type + " nor a valid int");
          g_.nodes[static_cast<std::size_t>(self)].members[i].i = number;
          break;
        default: {
          if (isRef(x)) {
            if (auto st = refer(x, self, false, i, at); !st) return st.error();
            break;
          }
          Result<NodeRef> r = reference(x, m, at);
          if (!r) return r.error();
          // Assigned only after the nested value is complete, since reading it may have moved the
          // nodes.
          g_.nodes[static_cast<std::size_t>(self)].members[i].ref = *r;
          break;
        }
      }
    }
    return self;
  }

  bool enumValue(const ordered_json& x, const std::string& type, std::int32_t& out) const {
    // A number is taken even when the enumeration has no name for it, which matches what the
    // writer gives for such a value.
    if (int32(x, out)) return true;
    if (!x.is_string()) return false;
    if (const ClassSchema* e = schema_.find(type))
      for (const auto& [name, v] : e->enumerators)
        if (name == x.get_ref<const std::string&>()) {
          out = v;
          return true;
        }
    return false;
  }

  // What a member of a reference kind holds, written in place (not a {"$ref": n}).
  Result<NodeRef> reference(const ordered_json& x, const MemberSchema& m, const std::string& at) {
    // Null is allowed for every reference kind.
    if (x.is_null()) return kNull;
    switch (m.kind) {
      case Kind::String: {
        const ordered_json* text = &x;
        // The shared form of a string. Any other object is left as it is and fails the test below.
        if (x.is_object() && x.size() == 2 && x.contains("$id") && x.contains("$string")) text = &x["$string"];
        if (!text->is_string()) return fail(at, "is not a string (or null, or {\"$ref\": n})");
        const NodeRef n = add(Node{NodeKind::String, nullptr, {}, text->get<std::string>(), {}, {}});
        if (auto st = named(x, n, at); !st) return st.error();
        return n;
      }
      case Kind::Record: {
        const ClassSchema* cls = schema_.find(m.type);
        if (!x.is_object() || !cls) return fail(at, "is not a record of class '" + m.type + "' (or null, or {\"$ref\": n})");
        return record(x, cls, at);
      }
      case Kind::BoolArray:
      case Kind::Int32Array: {
        const ordered_json* items = itemsOf(x);
        if (!items)
          return fail(at, std::string("is not an array of ") + (m.kind == Kind::BoolArray ? "bools" : "ints") +
                              " (or null, or {\"$ref\": n})");
        // Filled before it is added, as plain values add no nodes of their own. An array of
        // records cannot do this; see recordArray.
        Node n{m.kind == Kind::BoolArray ? NodeKind::BoolArray : NodeKind::Int32Array, nullptr, {}, {}, {}, {}};
        for (std::size_t k = 0; k < items->size(); ++k) {
          const ordered_json& e = (*items)[k];
          std::int32_t value;
          if (m.kind == Kind::BoolArray) {
            if (!e.is_boolean()) return fail(at + "[" + std::to_string(k) + "]", "is not a bool");
            value = e.get<bool>() ? 1 : 0;
          } else if (!int32(e, value)) {
            return fail(at + "[" + std::to_string(k) + "]", "is not a valid int");
          }
          n.values.push_back(value);
        }
        const NodeRef self = add(std::move(n));
        if (auto st = named(x, self, at); !st) return st.error();
        return self;
      }
      case Kind::RecordArray: return recordArray(x, m, at);
      default: return fail(at, "is not a value of its kind");
    }
  }

  // The array's node goes in first, and the records found in it are added while it is still being
  // filled. That is why its elements are reached through self each time.
  Result<NodeRef> recordArray(const ordered_json& x, const MemberSchema& m, const std::string& at) {
    const ordered_json* items = itemsOf(x);
    const ClassSchema* cls = schema_.find(m.type);
    if (!items || !cls) return fail(at, "is not an array of records of class '" + m.type + "' (or null, or {\"$ref\": n})");
    const NodeRef self = add(Node{NodeKind::RecordArray, cls, {}, {}, {}, {}});
    if (auto st = named(x, self, at); !st) return st.error();
    for (std::size_t k = 0; k < items->size(); ++k) {
      const ordered_json& e = (*items)[k];
      const std::string where = at + "[" + std::to_string(k) + "]";
      const bool run = e.is_object() && e.contains("$nulls");
      std::size_t count = 1;
      if (run) {
        std::int64_t nulls;
        if (e.size() != 1 || !integer(e, "$nulls", nulls) || nulls < 1) return fail(where, "is a bad run of nulls");
        // Capped just past the limit as in the graph form, so an oversized run fails the budget
        // test.
        count = static_cast<std::uint64_t>(nulls) > kMaxArrayElements ? kMaxArrayElements + 1 : static_cast<std::size_t>(nulls);
      }
      if (count > elementBudget_)
        return fail(where, "takes the document past the limit of " + std::to_string(kMaxArrayElements) + " array elements");
      elementBudget_ -= count;
      // Looked up again each time: a nested record adds nodes.
      auto elements = [&]() -> std::vector<NodeRef>& { return g_.nodes[static_cast<std::size_t>(self)].elements; };
      if (run || e.is_null()) {
        elements().insert(elements().end(), count, kNull);
        continue;
      }
      // The slot is taken as null before the element is read. A "$ref" then has an index for its
      // patch, and a record written in place is put there once it is complete.
      elements().push_back(kNull);
      const std::size_t index = elements().size() - 1;
      if (isRef(e)) {
        if (auto st = refer(e, self, true, index, where); !st) return st.error();
        continue;
      }
      if (!e.is_object()) return fail(where, "is neither a record, null, {\"$nulls\": n} nor {\"$ref\": n}");
      Result<NodeRef> r = record(e, cls, where);
      if (!r) return r.error();
      elements()[index] = *r;
    }
    return self;
  }

  const Schema& schema_;
  std::string_view source_;
  Graph g_;
  std::unordered_map<std::int64_t, NodeRef> ids_;
  std::vector<Patch> patches_;
  std::size_t elementBudget_ = kMaxArrayElements;
};

// The one-line form, with a space after each comma and colon as the other lines have them.
std::string oneLine(const ordered_json& j) {
  // Compact and with text outside ASCII left as it is. No raw line break can occur, because JSON
  // escapes those inside strings.
  const std::string flat = j.dump(-1, ' ', false);
  if (!j.is_structured()) return flat;
  std::string out;
  out.reserve(flat.size() + flat.size() / 4);
  // Commas and colons inside strings must stay as they are: {"a":"x,y","b":1} becomes {"a": "x,y",
  // "b": 1}.
  bool inString = false, escaped = false;
  for (char c : flat) {
    out += c;
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ',' || c == ':') {
      out += ' ';
    }
  }
  return out;
}

// Appends `j`, which starts at `column` of a line indented by `indent`: on that line when it
// fits in `width`, else one line per element.
void layOut(const ordered_json& j, std::size_t indent, std::size_t column, std::size_t width, std::string& out) {
  const std::string line = oneLine(j);
  // Plain values cannot be split and empty ones have nothing to split, so both stay on the line
  // however long it gets. With a width of 20, {"a": [1, 2, 3], "b": 4} takes 24 and is broken up;
  // its list then starts at column 7, ends at 16 and stays whole.
  if (!j.is_structured() || j.empty() || column + line.size() <= width) {
    out += line;
    return;
  }
  const std::string pad(indent + 2, ' ');
  out += j.is_object() ? "{\n" : "[\n";
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it != j.begin()) out += ",\n";
    out += pad;
    // The key uses up part of the line, so the value is measured from the column after it.
    std::size_t at = pad.size();
    if (j.is_object()) {
      // Dumped as a JSON string so that quotes and backslashes in a key are escaped.
      const std::string key = ordered_json(it.key()).dump() + ": ";
      out += key;
      at += key.size();
    }
    layOut(it.value(), indent + 2, at, width, out);
  }
  // The closing bracket lines up with the line that opened it, not with the elements.
  out += "\n" + std::string(indent, ' ') + (j.is_object() ? "}" : "]");
}

}  // namespace

ordered_json toNestedJson(const Graph& graph, const Schema& schema) {
  // The writer starts by indexing the nodes with the root, so a graph without one is answered here
  // with the library alone.
  if (graph.root == kNull) return ordered_json{{"library", graph.library}};
  return NestedWriter(graph, schema).run();
}

Result<Graph> fromNestedJson(const ordered_json& json, const Schema& schema, std::string_view source) {
  try {
    return NestedReader(schema, source).run(json);
  } catch (const std::exception& e) {
    return Error{Error::Kind::Invalid, std::string(source), 0, e.what()};
  }
}

// Starts at column 0 without indent and adds no line break at the end.
std::string readableJson(const ordered_json& json, std::size_t width) {
  std::string out;
  layOut(json, 0, 0, width, out);
  return out;
}

Result<Graph> fromJson(const ordered_json& json, const Schema& schema, std::string_view source) {
  try {
    return JsonReader(schema, source).run(json);
  } catch (const std::exception& e) {
    return Error{Error::Kind::Invalid, std::string(source), 0, e.what()};
  }
}

Result<Graph> fromJsonText(std::string_view text, const Schema& schema, std::string_view source) {
  // With exceptions turned off, bad text gives a discarded value, which has to be tested for
  // before any use.
  auto j = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return Error{Error::Kind::Invalid, std::string(source), 0, "not valid JSON"};
  // A document that is not an object also goes on to the nested reader, which refuses it with a
  // message of its own.
  if (j.is_object() && j.contains("objects")) return fromJson(j, schema, source);
  return fromNestedJson(j, schema, source);
}

}  // namespace sf::save
