/*
 * Converts the saved record structs to and from the generic node graph that the binary codec
 * writes and reads. Saving runs Builder over a record to make a graph, then save::encode turns
 * that into bytes; loading runs save::decode against the schema, then Extractor fills a record
 * from the graph. Members travel by position, so the member order in Classes, in Builder::build
 * and in Extractor::fill has to agree, and a change to one needs the same change in the other two.
 * The templates are defined here and instantiated at the end for the listed record types.
 */
#include "state/records/records.h"

#include <array>
#include <stdexcept>
#include <unordered_map>

#include "platform/save/file_io.h"
#include "platform/save/nrbf.h"
#include "platform/save/small_map.h"

namespace sf::records {
namespace {

using save::ClassSchema;
using save::Graph;
using save::Kind;
using save::kNull;
using save::Node;
using save::NodeKind;
using save::NodeRef;
using save::Value;

// The schema with a direct pointer to each class in it, which spares Builder a lookup by name. The
// pointers are taken while later classes are still being added, so the schema must keep its
// classes in place as it grows.
struct Classes {
  save::Schema schema;
  const ClassSchema* RoomManagerSaving;
  const ClassSchema* RoomSlotSaving;
  const ClassSchema* SavedStacks;
  const ClassSchema* SubSavedStacks;
  const ClassSchema* SavingInfo;
  const ClassSchema* Info;
  const ClassSchema* Savingtutdata;
  const ClassSchema* Inventory;
  const ClassSchema* InventorySlot;
  const ClassSchema* Item;
  const ClassSchema* ItemBuff;

  Classes() {
    auto& s = schema;
    // Names are used exactly as spelled, here and in the members below: files are read against
    // this schema, so correcting a spelling changes the format.
    s.addEnum("StackTpye");
    s.addEnum("Attributes");
    RoomManagerSaving = &s.addClass(
        "RoomManagerSaving", {{"isAvailable", Kind::BoolArray, {}}, {"isVendingAvaiLaible", Kind::BoolArray, {}}});
    // The third entry of a member names its enumeration or record class and is empty for other
    // kinds. It refers by name, so a class can be mentioned before it is added, as SavedStacks is
    // here.
    RoomSlotSaving = &s.addClass("RoomSlotSaving", {{"rooms", Kind::RecordArray, "SavedStacks"}});
    SavedStacks = &s.addClass("SavedStacks", {{"theseStackContains", Kind::Enum, "StackTpye"},
                                              {"stacks", Kind::RecordArray, "SubSavedStacks"},
                                              {"isCounterAvailaible", Kind::Bool, {}}});
    SubSavedStacks = &s.addClass("SubSavedStacks", {{"isAvailable", Kind::Bool, {}}});
    SavingInfo = &s.addClass("SavingInfo", {{"info", Kind::RecordArray, "Info"}});
    Info = &s.addClass("Info", {{"isAvailaible", Kind::Bool, {}},
                                {"currentSpeedLevel", Kind::Int32, {}},
                                {"priceSpeed", Kind::Int32Array, {}},
                                {"currentCapacityLevel", Kind::Int32, {}},
                                {"CurrentCapacityPrice", Kind::Int32Array, {}}});
    Savingtutdata = &s.addClass("Savingtutdata", {{"tuttaskno", Kind::Int32, {}}, {"isCompleted", Kind::Bool, {}}});
    Inventory = &s.addClass("Inventory", {{"Items", Kind::RecordArray, "InventorySlot"}});
    InventorySlot = &s.addClass(
        "InventorySlot", {{"ID", Kind::Int32, {}}, {"item", Kind::Record, "Item"}, {"amount", Kind::Int32, {}}});
    Item = &s.addClass("Item",
                       {{"Name", Kind::String, {}}, {"Id", Kind::Int32, {}}, {"buffs", Kind::RecordArray, "ItemBuff"}});
    ItemBuff = &s.addClass("ItemBuff", {{"attribute", Kind::Enum, "Attributes"},
                                        {"value", Kind::Int32, {}},
                                        {"min", Kind::Int32, {}},
                                        {"max", Kind::Int32, {}}});
  }
};

// Built on first use and shared from then on. There must be one instance only, because fromGraph
// accepts just the classes this very schema owns.
const Classes& classes() {
  static const Classes c;
  return c;
}

// A Value carries either a number in i or a node number in ref. These helpers set the half not in
// use to 0 or kNull.
Value num(std::int32_t v) { return Value{v, kNull}; }
Value flag(bool v) { return Value{v ? 1 : 0, kNull}; }
Value ref(NodeRef r) { return Value{0, r}; }

// Turns one root record into a graph, depth first. Nodes refer to each other by number, the
// position in g.nodes, and never by address, since the vector may move its nodes as it grows.
class Builder {
 public:
  Builder(std::string_view library) : c_(classes()) { g.library = library; }

  Graph g;

  NodeRef build(const RoomManagerSaving& r) {
    // A braced list is evaluated left to right, so with both arrays present they become nodes 0
    // and 1 and the record node 2. The root is therefore not always node 0, and toGraph stores its
    // number.
    return record(c_.RoomManagerSaving, {ref(bools(r.isAvailable)), ref(bools(r.isVendingAvaiLaible))});
  }
  NodeRef build(const RoomSlotSaving& r) { return record(c_.RoomSlotSaving, {ref(array(c_.SavedStacks, r.rooms))}); }
  NodeRef build(const SavedStacks& r) {
    // Taking the number before building the members puts this node ahead of its children; record()
    // puts it after them.
    const NodeRef self = reserve(c_.SavedStacks);
    set(self, {num(static_cast<std::int32_t>(r.theseStackContains)), ref(array(c_.SubSavedStacks, r.stacks)),
               flag(r.isCounterAvailaible)});
    return self;
  }
  NodeRef build(const SubSavedStacks& r) { return record(c_.SubSavedStacks, {flag(r.isAvailable)}); }
  NodeRef build(const SavingInfo& r) { return record(c_.SavingInfo, {ref(array(c_.Info, r.info))}); }
  NodeRef build(const Info& r) {
    const NodeRef self = reserve(c_.Info);
    set(self, {flag(r.isAvailaible), num(r.currentSpeedLevel), ref(ints(r.priceSpeed)), num(r.currentCapacityLevel),
               ref(ints(r.CurrentCapacityPrice))});
    return self;
  }
  NodeRef build(const Savingtutdata& r) { return record(c_.Savingtutdata, {num(r.tuttaskno), flag(r.isCompleted)}); }
  // For one slot whose item has a name and an empty buff list, the nodes are: slot array 0, slot
  // 1, item 2, name 3, buff array 4, and the Inventory itself 5.
  NodeRef build(const Inventory& r) { return record(c_.Inventory, {ref(array(c_.InventorySlot, r.Items))}); }
  NodeRef build(const InventorySlot& r) {
    const NodeRef self = reserve(c_.InventorySlot);
    set(self, {num(r.ID), ref(shared(r.item)), num(r.amount)});
    return self;
  }
  NodeRef build(const Item& r) {
    const NodeRef self = reserve(c_.Item);
    set(self, {ref(string(r.Name)), num(r.Id), ref(array(c_.ItemBuff, r.buffs))});
    return self;
  }
  NodeRef build(const ItemBuff& r) {
    return record(c_.ItemBuff, {num(static_cast<std::int32_t>(r.attribute)), num(r.value), num(r.min), num(r.max)});
  }

 private:
  // Adds a node with no members yet; a set() with the same number must follow before the graph is
  // used.
  NodeRef reserve(const ClassSchema* cls) { return g.add(Node{NodeKind::Record, cls, {}, {}, {}, {}}); }
  // The node is looked up again here because building the members may have reallocated g.nodes.
  void set(NodeRef self, std::vector<Value> members) { g.nodes[static_cast<std::size_t>(self)].members = std::move(members); }
  NodeRef record(const ClassSchema* cls, std::vector<Value> members) {
    return g.add(Node{NodeKind::Record, cls, std::move(members), {}, {}, {}});
  }

  // Two owners of one record get the same node number, so after loading they share one record
  // again. The memo is filled only after build returns, which works because no record type here
  // can reach itself; a type that could would recurse without end on a cycle.
  template <class T>
  NodeRef shared(const Ref<T>& p) {
    if (!p) return kNull;
    if (const NodeRef* known = memo_.find(p.get())) return *known;
    const NodeRef n = build(*p);
    memo_.insert(p.get(), n);
    return n;
  }

  template <class T>
  NodeRef array(const ClassSchema* element, const Array<Ref<T>>& a) {
    // Null and empty stay distinct: a null array has no node, while an empty one gets a node
    // without elements that still names its element class.
    if (!a) return kNull;
    const NodeRef self = g.add(Node{NodeKind::RecordArray, element, {}, {}, {}, {}});
    // Collected in a local vector, since shared() adds nodes and would invalidate a reference into
    // g.nodes.
    std::vector<NodeRef> elements;
    elements.reserve(a->size());
    for (const auto& e : *a) elements.push_back(shared(e));
    g.nodes[static_cast<std::size_t>(self)].elements = std::move(elements);
    return self;
  }

  NodeRef bools(const Array<bool>& a) {
    if (!a) return kNull;
    Node n{NodeKind::BoolArray, nullptr, {}, {}, {}, {}};
    // Node values are 32-bit integers, so true and false are stored as 1 and 0; Extractor::bools
    // turns them back.
    n.values.assign(a->begin(), a->end());
    return g.add(std::move(n));
  }
  NodeRef ints(const Array<std::int32_t>& a) {
    if (!a) return kNull;
    Node n{NodeKind::Int32Array, nullptr, {}, {}, {}, {}};
    n.values = *a;
    return g.add(std::move(n));
  }
  NodeRef string(const std::optional<std::string>& s) {
    if (!s) return kNull;
    // The lookup uses the text as the caller holds it, before any UTF-8 repair. Two different
    // malformed strings thus get separate nodes even if both are repaired to the same text.
    if (const NodeRef* known = strings_.find(std::string_view(*s))) return *known;
    Node n{NodeKind::String, nullptr, {}, save::isValidUtf8(*s) ? *s : save::repairUtf8(*s), {}, {}};
    const NodeRef r = g.add(std::move(n));
    strings_.insert(std::string_view(*s), r);
    return r;
  }

  const Classes& c_;
  // Keyed by address, so the records must stay alive and in place during the build, and a Builder
  // serves a single root.
  save::SmallMap<const void*, NodeRef> memo_;
  // Keys view the caller's strings, which outlive the build.
  save::SmallMap<std::string_view, NodeRef> strings_;
};

// Rebuilds records from a graph, making one object per shared node. It indexes nodes and members
// without checks, so the graph must already match the schema: fromGraph verifies that first, and
// decode gets its graph from the codec's reader.
class Extractor {
 public:
  explicit Extractor(const Graph& g) : g_(g) {
    // The memo needs an entry for every node. A graph of 16 nodes still fits small_, while 17
    // nodes switch to big_.
    if (g.nodes.size() > small_.size()) {
      big_.resize(g.nodes.size());
      memo_ = big_.data();
    }
  }

  // The indexes follow the member order given in Classes; here 0 is isAvailable and 1 is
  // isVendingAvaiLaible.
  void fill(NodeRef r, RoomManagerSaving& out) {
    const auto& m = node(r).members;
    out.isAvailable = bools(m[0].ref);
    out.isVendingAvaiLaible = bools(m[1].ref);
  }
  void fill(NodeRef r, RoomSlotSaving& out) { out.rooms = array<SavedStacks>(node(r).members[0].ref); }
  void fill(NodeRef r, SavedStacks& out) {
    const auto& m = node(r).members;
    out.theseStackContains = static_cast<StackTpye>(m[0].i);
    out.stacks = array<SubSavedStacks>(m[1].ref);
    out.isCounterAvailaible = m[2].i != 0;
  }
  void fill(NodeRef r, SubSavedStacks& out) { out.isAvailable = node(r).members[0].i != 0; }
  void fill(NodeRef r, SavingInfo& out) { out.info = array<Info>(node(r).members[0].ref); }
  void fill(NodeRef r, Info& out) {
    const auto& m = node(r).members;
    out.isAvailaible = m[0].i != 0;
    out.currentSpeedLevel = m[1].i;
    out.priceSpeed = ints(m[2].ref);
    out.currentCapacityLevel = m[3].i;
    out.CurrentCapacityPrice = ints(m[4].ref);
  }
  void fill(NodeRef r, Savingtutdata& out) {
    const auto& m = node(r).members;
    out.tuttaskno = m[0].i;
    out.isCompleted = m[1].i != 0;
  }
  void fill(NodeRef r, Inventory& out) { out.Items = array<InventorySlot>(node(r).members[0].ref); }
  void fill(NodeRef r, InventorySlot& out) {
    const auto& m = node(r).members;
    out.ID = m[0].i;
    out.item = shared<Item>(m[1].ref);
    out.amount = m[2].i;
  }
  void fill(NodeRef r, Item& out) {
    const auto& m = node(r).members;
    // kNull is not a node number, so it has to be tested before node() is called. A null name and
    // an empty name remain different.
    if (m[0].ref == kNull)
      out.Name.reset();
    else
      out.Name = node(m[0].ref).text;
    out.Id = m[1].i;
    out.buffs = array<ItemBuff>(m[2].ref);
  }
  void fill(NodeRef r, ItemBuff& out) {
    const auto& m = node(r).members;
    out.attribute = static_cast<Attributes>(m[0].i);
    out.value = m[1].i;
    out.min = m[2].i;
    out.max = m[3].i;
  }

 private:
  const Node& node(NodeRef r) const { return g_.nodes[static_cast<std::size_t>(r)]; }

  template <class T>
  Ref<T> shared(NodeRef r) {
    if (r == kNull) return {};
    // The reference stays good through the nested calls because the memo is sized once, in the
    // constructor.
    auto& slot = memo_[static_cast<std::size_t>(r)];
    // The memo has forgotten the record's type, so the cast relies on a node being reached as one
    // record type only, which holds when members refer to the classes the schema names for them.
    if (slot) return std::static_pointer_cast<T>(slot);
    auto p = std::make_shared<T>();
    slot = p;
    fill(r, *p);
    return p;
  }
  template <class T>
  Array<Ref<T>> array(NodeRef r) {
    if (r == kNull) return std::nullopt;
    std::vector<Ref<T>> out;
    out.reserve(node(r).elements.size());
    // A null element comes back as a null Ref, so positions in the list are kept.
    for (NodeRef e : node(r).elements) out.push_back(shared<T>(e));
    return out;
  }
  Array<bool> bools(NodeRef r) const {
    if (r == kNull) return std::nullopt;
    const auto& v = node(r).values;
    std::vector<bool> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out[i] = v[i] != 0;
    return out;
  }
  Array<std::int32_t> ints(NodeRef r) const {
    if (r == kNull) return std::nullopt;
    return node(r).values;
  }

  const Graph& g_;
  // Records already made, by node; small graphs need no allocation for it.
  std::array<std::shared_ptr<void>, 16> small_;
  std::vector<std::shared_ptr<void>> big_;
  // Points into this object's own small_, so a copied Extractor would go on using the memo of the
  // first.
  std::shared_ptr<void>* memo_ = small_.data();
};

}  // namespace

const save::Schema& schema() { return classes().schema; }

// The moved return is needed because g is a member of the local Builder; returning it by name
// would copy the whole graph.
template <class T>
save::Graph toGraph(const T& root, std::string_view library) {
  Builder b(library);
  b.g.nodes.reserve(8);
  b.g.root = b.build(root);
  return std::move(b.g);
}

template <class T>
T extract(const save::Graph& graph) {
  T out;
  // The root is filled in place and returned by value, so it is not entered in the memo as shared
  // records are.
  Extractor(graph).fill(graph.root, out);
  return out;
}

template <class T>
save::Result<T> fromGraph(const save::Graph& graph) {
  // Must come first: the lines below use graph.root as an index and follow cls pointers.
  if (auto st = save::validate(graph); !st) return st.error();
  // Members are taken by position: every class must be this schema's own.
  for (const auto& n : graph.nodes) {
    // Record arrays are checked too, as their cls is the class of their elements.
    if ((n.kind == NodeKind::Record || n.kind == NodeKind::RecordArray) && !schema().owns(n.cls))
      return save::invalidError("class '" + n.cls->name + "' does not come from the record schema");
  }
  const auto& root = graph.nodes[static_cast<std::size_t>(graph.root)];
  if (root.cls->name != className<T>())
    return save::invalidError("the root record is a '" + root.cls->name + "', expected '" +
                              std::string(className<T>()) + "'");
  return extract<T>(graph);
}

// Throws where saveFile returns an error, since this signature has no way to report one.
template <class T>
std::vector<std::uint8_t> encode(const T& root, std::string_view library) {
  std::vector<std::uint8_t> out;
  out.reserve(512);
  auto st = save::encode(toGraph(root, library), out);
  // Graphs built from records are valid by construction.
  if (!st) throw std::logic_error(st.error().message());
  return out;
}

template <class T>
save::Result<T> decode(std::span<const std::uint8_t> bytes, std::string_view fileName) {
  auto g = save::decode(bytes, schema(), fileName, className<T>());
  if (!g) return g.error();
  // The reader built the graph from this schema, checked as fromGraph would.
  return extract<T>(*g);
}

template <class T>
save::Status saveFile(const std::string& path, const T& root, std::string_view library,
                      const save::AtomicWriteOptions& options) {
  // Encoding finishes in memory before the file is touched, so a record that fails to encode
  // leaves the existing file alone.
  std::vector<std::uint8_t> bytes;
  auto st = save::encode(toGraph(root, library), bytes);
  if (!st) {
    auto e = st.error();
    // The encoder sees only the graph, so the path is added to its error here.
    e.file = path;
    return e;
  }
  return save::writeFileAtomic(path, bytes, options);
}

// A read error is passed on as it is; for decoding errors the path serves as the file name.
template <class T>
save::Result<T> loadFile(const std::string& path) {
  auto bytes = save::readFile(path);
  if (!bytes) return bytes.error();
  return decode<T>(*bytes, path);
}

// The className specialization has to precede the instantiations, because fromGraph and decode use
// it. Its text is the type's name as written, which must equal the name given to addClass.
#define SF_RECORD(T)                                                                          \
  template <>                                                                                 \
  std::string_view className<T>() {                                                           \
    return #T;                                                                                \
  }                                                                                           \
  template save::Graph toGraph<T>(const T&, std::string_view);                                \
  template save::Result<T> fromGraph<T>(const save::Graph&);                                  \
  template std::vector<std::uint8_t> encode<T>(const T&, std::string_view);                   \
  template save::Result<T> decode<T>(std::span<const std::uint8_t>, std::string_view);        \
  template save::Status saveFile<T>(const std::string&, const T&, std::string_view,           \
                                    const save::AtomicWriteOptions&);                         \
  template save::Result<T> loadFile<T>(const std::string&);

// Other source files can link only against the types listed here. A new record type needs a line
// here as well as a class in Classes, a build overload and a fill overload.
SF_RECORD(RoomManagerSaving)
SF_RECORD(RoomSlotSaving)
SF_RECORD(SavedStacks)
SF_RECORD(SubSavedStacks)
SF_RECORD(SavingInfo)
SF_RECORD(Info)
SF_RECORD(Savingtutdata)
SF_RECORD(Inventory)
SF_RECORD(InventorySlot)
SF_RECORD(Item)
SF_RECORD(ItemBuff)

#undef SF_RECORD

}  // namespace sf::records
