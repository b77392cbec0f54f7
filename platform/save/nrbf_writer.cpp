/*
 * Turns a graph into one byte stream, walking it breadth-first from the root. An object gets its
 * id when it is first met, so a reference can come before the object it names, whose own record
 * follows once the queue reaches it. Strings are the exception: they are written in full where
 * they are first used.
 */
#include <algorithm>
#include <utility>

#include "platform/save/nrbf.h"
#include "platform/save/nrbf_out.h"

namespace sf::save {
namespace {

// A node of the graph, or the library, as the id handout names them.
struct NodeKey {
  NodeRef n = kNull;
  bool operator==(const NodeKey&) const = default;
  std::size_t hash() const { return std::hash<NodeRef>()(n); }
};
// Node references index g_.nodes, so a negative key cannot collide with a node being written.
constexpr NodeKey kLibrary{-2};

class Writer {
 public:
  Writer(const Graph& g, std::vector<std::uint8_t>& out) : g_(g), out_(out) {}

  void run() {
    const std::int32_t rootId = ids_.next({g_.root}).first;
    out_.header(rootId);
    // The library id comes from the same sequence, handed out when the root is written.
    out_.library(ids_.library(kLibrary), g_.library);
    queue_.push_back({g_.root, rootId});
    // writeObject() appends to queue_ during this loop, so the size is read again each pass and
    // jobs are taken by index: the seventeenth job moves the list from its inline slots to the
    // heap.
    for (std::size_t head = 0; head < queue_.size(); ++head) writeObject(queue_[head].node, queue_[head].id);
    out_.end();
  }

 private:
  struct Job {
    NodeRef node;
    std::int32_t id;
  };

  void schedule(NodeRef n) {
    auto [id, isNew] = ids_.next({n});
    // When two owners share a record, the second gets the same id and the body is still written
    // once.
    if (isNew) queue_.push_back({n, id});
    out_.reference(id);
  }

  void writeObject(NodeRef n, std::int32_t id) {
    const Node& node = g_.nodes[static_cast<std::size_t>(n)];
    switch (node.kind) {
      case NodeKind::Record:
        writeRecord(node, id);
        break;
      case NodeKind::String:  // only reachable as a root, which validate() refuses
        break;
      case NodeKind::BoolArray:
      case NodeKind::Int32Array:
        out_.primitiveArray(id, node.kind == NodeKind::BoolArray, node.values.begin(), node.values.end());
        break;
      case NodeKind::RecordArray: {
        out_.recordArrayHeader(id, node.elements.size(), node.cls->name);
        std::int32_t nulls = 0;
        for (NodeRef e : node.elements) {
          if (e == kNull) {
            ++nulls;
            continue;
          }
          out_.nulls(nulls);
          schedule(e);
        }
        out_.nulls(nulls);
        break;
      }
    }
  }

  void writeRecord(const Node& node, std::int32_t id) {
    const ClassSchema& cls = *node.cls;
    out_.classHeader(cls, id);
    for (std::size_t i = 0; i < cls.members.size(); ++i) {
      const MemberSchema& m = cls.members[i];
      // Values pair with the schema by position, so both lists must have the same order and
      // length.
      const Value& v = node.members[i];
      switch (m.kind) {
        case Kind::Int32: out_.i32(v.i); break;
        case Kind::Bool: out_.u8(v.i ? 1 : 0); break;
        case Kind::Enum: out_.enumValue(m.type, ids_.valueType(), v.i); break;
        // If two members hold the same string node, the first writes the text under sid and the
        // second only refers to it.
        case Kind::String: {
          if (v.ref == kNull) {
            out_.null();
            break;
          }
          auto [sid, isNew] = ids_.next({v.ref});
          if (isNew)
            out_.stringRecord(sid, g_.nodes[static_cast<std::size_t>(v.ref)].text);
          else
            out_.reference(sid);
          break;
        }
        default:
          if (v.ref == kNull)
            out_.null();
          else
            schedule(v.ref);
          break;
      }
    }
  }

  const Graph& g_;
  StreamOut out_;
  IdHandout<NodeKey> ids_;
  SmallVec<Job, 16> queue_;
};

}  // namespace

Status encode(const Graph& graph, std::vector<std::uint8_t>& out) {
  // The writer does no checks of its own; a refused graph leaves `out` untouched.
  if (auto st = validate(graph); !st) return st;
  Writer(graph, out).run();
  return {};
}

Result<std::vector<std::uint8_t>> encode(const Graph& graph) {
  std::vector<std::uint8_t> out;
  out.reserve(512);
  if (auto st = encode(graph, out); !st) return st.error();
  return out;
}

}  // namespace sf::save
