#pragma once
// Descriptions written once, beside the members they describe. SF_MEMBERS(a, b) stands for
// named("a", &Self::a), named("b", &Self::b), so no description can spell a name differently
// from its member. SF_ENUM names an enumeration's values, SF_RECORD a plain record's members in
// declaration order. The designer-data registry (platform/data) and the save codec
// (platform/save) read these descriptions; this header needs neither.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sf {

// What a behaviour's or asset's `static void describe(TypeBuilder<Self>&)` fills in
// (platform/data/registry.h).
template <class T>
class TypeBuilder;

// A member (data or function) and the name it is known by in files.
template <class P>
struct Named {
  const char* name;
  P member;
};
template <class P>
constexpr Named<P> named(const char* name, P member) {
  return {name, member};
}

// SF_FOR_EACH(m, a, b, ...) is m(a), m(b), ... for up to 80 names (each level of SF_EXPAND_
// rescans four times).
#define SF_PARENS_ ()
#define SF_EXPAND_(...) SF_EXPAND3_(SF_EXPAND3_(SF_EXPAND3_(SF_EXPAND3_(__VA_ARGS__))))
#define SF_EXPAND3_(...) SF_EXPAND2_(SF_EXPAND2_(SF_EXPAND2_(SF_EXPAND2_(__VA_ARGS__))))
#define SF_EXPAND2_(...) SF_EXPAND1_(SF_EXPAND1_(SF_EXPAND1_(SF_EXPAND1_(__VA_ARGS__))))
#define SF_EXPAND1_(...) __VA_ARGS__
#define SF_FOR_EACH(m, ...) __VA_OPT__(SF_EXPAND_(SF_FOR_EACH_STEP_(m, __VA_ARGS__)))
#define SF_FOR_EACH_STEP_(m, a, ...) m(a) __VA_OPT__(, SF_FOR_EACH_AGAIN_ SF_PARENS_(m, __VA_ARGS__))
#define SF_FOR_EACH_AGAIN_() SF_FOR_EACH_STEP_

// Members of `Self` (declared by SF_COMPONENT, SF_ASSET and SF_RECORD), each with its own name.
#define SF_MEMBERS(...) SF_FOR_EACH(SF_NAMED_, __VA_ARGS__)
// One member, for the description's per-field limits: t.field(SF_MEMBER(price)).unit("cash").
#define SF_MEMBER(m) SF_NAMED_(m)
#define SF_NAMED_(m) ::sf::named(#m, &Self::m)

// What a member holds through std::vector, std::optional and std::shared_ptr, at any depth:
// Shape for std::vector<Shape>, Part for std::optional<std::vector<std::shared_ptr<Part>>>.
template <class M>
struct Innermost {
  using type = M;
};
template <class M>
struct Innermost<std::vector<M>> : Innermost<M> {};
template <class M>
struct Innermost<std::optional<M>> : Innermost<M> {};
template <class M>
struct Innermost<std::shared_ptr<M>> : Innermost<M> {};
template <class M>
using InnermostOf = typename Innermost<M>::type;

// ---------------------------------------------------------------- enumerations

struct EnumValues {
  const char* name;
  std::vector<std::pair<const char*, std::int64_t>> values;
};

// Written after the enumeration, in its namespace: SF_ENUM(MeshShape, box, cylinder, sphere).
// SF_ENUM_AS(Region, AdsRegion, eea, other) gives it the name files and errors know it by, for a
// platform type whose own name would say too little among all the game's types.
#define SF_ENUM(E, ...) SF_ENUM_AS(E, E, __VA_ARGS__)
#define SF_ENUM_AS(E, Name, ...)                                                         \
  [[maybe_unused]] inline const ::sf::EnumValues& sfEnumValues(E*) {                    \
    using enum E;                                                                       \
    static const ::sf::EnumValues v{#Name, {SF_FOR_EACH(SF_ENUM_VALUE_, __VA_ARGS__)}};  \
    return v;                                                                           \
  }
#define SF_ENUM_VALUE_(x) {#x, static_cast<std::int64_t>(x)}

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { sfEnumValues(static_cast<E*>(nullptr)); };

template <DescribedEnum E>
const EnumValues& enumValues() {
  return sfEnumValues(static_cast<E*>(nullptr));
}

// ---------------------------------------------------------------- records

// Inside a plain record struct: its name and its members, in declaration order.
// SF_RECORD(CalendarReward, unit, reward, sprite); SF_RECORD_AS(FormatSettings, AdsFormatSettings,
// latency, fill) names it as SF_ENUM_AS does.
#define SF_RECORD(T, ...) SF_RECORD_AS(T, T, __VA_ARGS__)
#define SF_RECORD_AS(T, Name, ...)                      \
  using Self = T;                                       \
  static constexpr const char* kTypeName = #Name;       \
  static constexpr auto members() { return std::make_tuple(SF_MEMBERS(__VA_ARGS__)); }

// After SF_RECORD, in a record the loader fills: the members that are run-time state, which the
// state dump shows and no file sets. SF_RECORD_STATE(seen)
#define SF_RECORD_STATE(...) \
  static constexpr auto stateMembers() { return std::make_tuple(SF_MEMBERS(__VA_ARGS__)); }

template <class T>
concept DescribedRecord = std::is_class_v<T> && !std::is_polymorphic_v<T> && requires {
  T::kTypeName;
  T::members();
};

template <DescribedRecord T>
inline constexpr std::size_t kMemberCount = std::tuple_size_v<decltype(T::members())>;

// True when SF_RECORD_STATE names `member` (a pointer to a member of T).
template <DescribedRecord T, class P>
constexpr bool isRecordState(P member) {
  if constexpr (requires { T::stateMembers(); }) {
    return std::apply(
        [&](auto... s) {
          auto same = [&](auto m) {
            if constexpr (std::is_same_v<decltype(m), P>)
              return m == member;
            else
              return false;
          };
          return (same(s.member) || ...);
        },
        T::stateMembers());
  } else {
    return false;
  }
}

namespace detail {
// Converts to anything: counts the initialisers an aggregate takes.
struct AnyValue {
  template <class U>
  operator U() const;
};
template <class T, class... A>
constexpr std::size_t aggregateArity() {
  if constexpr (requires { T{A{}..., AnyValue{}}; })
    return aggregateArity<T, A..., AnyValue>();
  else
    return sizeof...(A);
}
}  // namespace detail

// The number of members of a plain aggregate record.
template <class T>
inline constexpr std::size_t kAggregateMembers = detail::aggregateArity<T>();

// Throws std::logic_error naming the record when its description lists members out of
// declaration order, so that a wrong order fails the first time the record is used rather
// than writing files in the wrong layout.
template <DescribedRecord T>
void checkMemberOrder() {
  static_assert(std::is_default_constructible_v<T>, "records are default-constructible");
  const T probe{};
  const char* base = reinterpret_cast<const char*>(&probe);
  std::ptrdiff_t last = -1;
  const char* lastName = nullptr;
  std::apply(
      [&](auto... m) {
        auto one = [&](const char* name, std::ptrdiff_t at) {
          if (at <= last)
            throw std::logic_error(std::string("record ") + T::kTypeName + ": member '" + name +
                                   "' is described after '" + lastName + "' but declared before it");
          last = at;
          lastName = name;
        };
        (one(m.name, reinterpret_cast<const char*>(&(probe.*(m.member))) - base), ...);
      },
      T::members());
}

}  // namespace sf
