/*
 * Turns a save graph into JSON and back, with the schema deciding which members a record has.
 * Writing is a single walk over the nodes, each node's index becoming its id. Reading goes through
 * a JsonReader that first creates the nodes and maps ids to positions, then fills in contents and
 * references, and last resolves the root and validates the whole graph. Text is parsed first and
 * then takes the same path as ready-made JSON.
 */
#include "app/save_tool/save_json.h"

#include "platform/save/nrbf.h"

#include <limits>
#include <unordered_map>

namespace sf::save {

using nlohmann::ordered_json;

namespace {

ordered_json refJson(NodeRef r) { return r == kNull ? ordered_json(nullptr) : ordered_json{{"ref", r}}; }

}  // namespace

ordered_json toJson(const Graph& g) {
  ordered_json objects = ordered_json::array();
  for (std::size_t n = 0; n < g.nodes.size(); ++n) {
    const Node& node = g.nodes[n];
    ordered_json o;
    // The index is also what a NodeRef holds, so the refs written below match these ids without a
    // lookup.
    o["id"] = n;
    // The key written for each kind, such as "class" or "int[]", is how JsonReader tells the kinds
    // apart again.
    switch (node.kind) {
      case NodeKind::Record: {
        o["class"] = node.cls->name;
        ordered_json members = ordered_json::object();
        for (std::size_t i = 0; i < node.cls->members.size(); ++i) {
          const MemberSchema& m = node.cls->members[i];
          const Value& v = node.members[i];
          switch (m.kind) {
            case Kind::Int32:
            case Kind::Enum: members[m.name] = v.i; break;
            case Kind::Bool: members[m.name] = v.i != 0; break;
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
        o["bool[]"] = std::move(a);
        break;
      }
      case NodeKind::Int32Array: o["int[]"] = node.values; break;
      case NodeKind::RecordArray: {
        o["array"] = node.cls->name;
        ordered_json items = ordered_json::array();
        std::size_t nulls = 0;
        // Writes the nulls counted so far: one as null, more as a single run. Elements 5, null,
        // null, null, 6 become {"ref": 5}, {"nulls": 3}, {"ref": 6}.
        auto flush = [&] {
          if (nulls == 1) items.push_back(nullptr);
          if (nulls > 1) items.push_back(ordered_json{{"nulls", nulls}});
          nulls = 0;
        };
        for (NodeRef e : node.elements) {
          if (e == kNull) {
            ++nulls;
            continue;
          }
          flush();
          items.push_back(refJson(e));
        }
        // Nulls at the end have no element after them to trigger the flush.
        flush();
        o["items"] = std::move(items);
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

// Good for one document: the nodes, the id map and the element budget build up during run, which
// moves the graph out at the end. Schema and source are only referred to, so both must outlive the
// reader.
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
      // Ids need not be positions: objects with ids 10 and 20 become nodes 0 and 1, and refs are
      // translated through this map. emplace keeps the first entry for an id, so a repeat shows up
      // as a failed insert.
      if (!ids_.emplace(id, static_cast<NodeRef>(k)).second) return fail(at(k) + "repeats id " + std::to_string(id));
      Node n;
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
    for (std::size_t k = 0; k < objects.size(); ++k)
      if (auto st = fill(k, objects[k]); !st) return st.error();
    std::int64_t root;
    if (!integer(j, "root", root)) return fail("\"root\" must be an integer id");
    auto it = ids_.find(root);
    if (it == ids_.end()) return fail("\"root\" names id " + std::to_string(root) + ", which is not among the objects");
    g_.root = it->second;
    // The steps above check values one by one; validate judges the finished graph, and its reason
    // is wrapped again so that the message names the source.
    if (auto st = validate(g_); !st) return fail(st.error().reason);
    // g_ is a member, so without the move the whole graph would be copied.
    return std::move(g_);
  }

 private:
  Error fail(std::string reason) const { return Error{Error::Kind::Invalid, std::string(source_), 0, std::move(reason)}; }
  // Gives the position in the array, not the id, since the id itself may be missing or repeated.
  static std::string at(std::size_t k) { return "object " + std::to_string(k) + " of \"objects\" "; }

  static bool integer(const ordered_json& o, const char* key, std::int64_t& out) {
    if (!o.contains(key)) return false;
    const auto& v = o[key];
    if (!v.is_number_integer()) return false;
    out = v.get<std::int64_t>();
    return true;
  }
  // The parser stores non-negative integers as unsigned and negative ones as signed, so each form
  // has its own range test. 2147483648 is refused, -2147483648 fits, and 1.0 fails earlier because
  // it is a floating-point number.
  static bool int32(const ordered_json& v, std::int32_t& out) {
    if (!v.is_number_integer()) return false;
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

  const ClassSchema* recordClass(const ordered_json& name) const {
    if (!name.is_string()) return nullptr;
    const ClassSchema* c = schema_.find(name.get<std::string>());
    return c && !c->isEnum ? c : nullptr;
  }

  // Accepts null or an object whose sole key is "ref", and hands back a node position rather than
  // the id. It relies on the id map being complete, so it must not be used during the first pass.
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

  // Adds the contents to node k, whose kind and class the first pass has set. A string needs
  // nothing more, as its text was taken there.
  Status fill(std::size_t k, const ordered_json& o) {
    Node& n = g_.nodes[k];
    switch (n.kind) {
      case NodeKind::String: break;
      case NodeKind::BoolArray:
      case NodeKind::Int32Array: {
        const auto& a = o[n.kind == NodeKind::BoolArray ? "bool[]" : "int[]"];
        if (!a.is_array()) return fail(at(k) + "needs an array of values");
        n.values.reserve(a.size());
        for (const auto& v : a) {
          std::int32_t x;
          if (n.kind == NodeKind::BoolArray) {
            if (!v.is_boolean()) return fail(at(k) + "holds a value that is not a bool");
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
            // A run beyond the limit is cut to one more than the limit, which is enough to fail
            // the budget test below.
            count = static_cast<std::uint64_t>(nulls) > kMaxArrayElements ? kMaxArrayElements + 1
                                                                           : static_cast<std::size_t>(nulls);
          }
          // The budget is tested before anything is inserted, so a short document cannot claim a
          // huge run and make the vector allocate it.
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
        // Equal counts, together with the lookup of each schema name below, rule out extra members
        // without searching for them.
        if (ms.size() != n.cls->members.size())
          return fail(at(k) + "has " + std::to_string(ms.size()) + " members, class '" + n.cls->name + "' has " +
                      std::to_string(n.cls->members.size()));
        n.members.resize(n.cls->members.size());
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
            // The remaining kinds are references. Only the existence of the target is tested here,
            // not whether its type suits the member.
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

  const Schema& schema_;
  std::string_view source_;
  Graph g_;
  std::unordered_map<std::int64_t, NodeRef> ids_;
  // Shared by every array of the document, as the binary reader does.
  std::size_t elementBudget_ = kMaxArrayElements;
};

}  // namespace

Result<Graph> fromJson(const ordered_json& json, const Schema& schema, std::string_view source) {
  // The JSON library and the containers can throw; the catch turns that into the same kind of
  // Error as a failed check, so callers have one way of failing to handle.
  try {
    return JsonReader(schema, source).run(json);
  } catch (const std::exception& e) {
    return Error{Error::Kind::Invalid, std::string(source), 0, e.what()};
  }
}

Result<Graph> fromJsonText(std::string_view text, const Schema& schema, std::string_view source) {
  // With exceptions turned off, the parser reports bad syntax through a discarded value.
  auto j = ordered_json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) return Error{Error::Kind::Invalid, std::string(source), 0, "not valid JSON"};
  return fromJson(j, schema, source);
}

}  // namespace sf::save
