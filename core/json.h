// JSON as TaVi reads and writes it.
//
// Writing: compact unless asked for indentation, object keys in ascending
// byte order, records in field order, and "<", ">", "&", U+2028 and U+2029
// as \u escapes so the text can be pasted into a script call unchanged.
// Invalid UTF-8 in a string is written as U+FFFD.
//
// Reading records is lenient: unknown keys are ignored, a missing key leaves
// the field's zero value, a key matches its field exactly or else without
// regard to letter case, and the last occurrence in document order wins.
// Integers must be written as integers that fit 64 bits; a value of the wrong
// JSON type is an error (the rest of the record is still decoded, so callers
// that tolerate errors see what could be read); null leaves the zero value.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tavi::json {

// A free JSON value (preferences, payloads). Objects keep their keys in byte
// order. Numbers read by `toValue` are doubles, as a JavaScript page sees them.
using Value = nlohmann::json;

// A parsed document that keeps what records need and `Value` loses: members
// in document order with duplicates, and how each number was written.
struct Node {
  // One member of an object. A named record rather than std::pair, whose
  // traits would need `Node` complete inside its own definition.
  struct Member;
  enum class Kind { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsignedInteger = 0;
  double number = 0;  // Float only
  std::string text;   // String value, or the literal of a Float
  std::vector<Node> items;
  std::vector<Member> members;
};

struct Node::Member {
  std::string key;
  Node value;
};

// The deepest nesting of arrays and objects that `parse` accepts. Everything
// that later walks a document (conversions, the free values' copies,
// comparisons and encoders, a node's destructor) recurses once per level, so
// this bound is what keeps them inside a 1 MB thread stack even in sanitizer
// builds. Nothing the page sends or the program stores nests more than a
// handful of levels.
inline constexpr std::size_t kMaxDepth = 256;

// Parses one JSON text; nothing when it is not valid JSON, nests deeper
// than kMaxDepth or holds more than `maxNodes` values (every scalar, array
// and object counts one). A node costs about a hundred bytes whatever it
// holds, so texts from outside (the page's messages) pass a bound that keeps
// the tree to a few megabytes; the parse stops as soon as it is reached.
std::optional<Node> parse(std::string_view text, std::size_t maxNodes = std::numeric_limits<std::size_t>::max());

// Compact JSON text of a node, duplicates and order kept.
std::string toText(const Node& node);

// The node as a free value: last duplicate wins, numbers become doubles.
// Nothing when a number does not fit a double.
std::optional<Value> toValue(const Node& node);

// Compact encoding of a free value.
std::string encode(const Value& value);

// Builds JSON text piece by piece, compact or indented by `indent` spaces
// per level (with one blank after each colon, empty containers as {} / []).
class Writer {
 public:
  explicit Writer(int indent = 0) : indent_(indent) {}
  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view name);
  Writer& string(std::string_view text);
  Writer& boolean(bool b);
  Writer& integer(std::int64_t n);
  Writer& number(double d);
  Writer& null();
  // Inserts already-encoded compact JSON as one value.
  Writer& raw(std::string_view json);
  Writer& value(const Value& v);
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void beforeValue();
  void newline();
  std::string out_;
  int indent_;
  std::vector<int> counts_;  // members written so far, per open container
  bool afterKey_ = false;
};

// An object of booleans in key order, or null when absent.
void writeBoolMap(Writer& w, const std::optional<std::map<std::string, bool>>& map);

// Appends `text` as a quoted JSON string with TaVi's escapes.
void appendQuoted(std::string& out, std::string_view text);
// Appends a double the way JavaScript's shortest form would read back
// (integral values without a fraction, exponent only beyond 1e21 or below 1e-6).
void appendNumber(std::string& out, double d);

// Lenient record decoding. Each field binds a name to a setter that receives
// the member's node and answers false when the node has the wrong type. A
// JSON null leaves a scalar alone and makes a map, list or value absent.
// For records that are only read; a record that is also written declares a
// table of `RecordField`s instead (below).
struct Field {
  std::string_view name;
  std::function<bool(const Node&)> assign;
};

// Decodes the members of `object` into fields. Answers false when `object`
// is not an object or null, or when any member had the wrong type; the
// fields that could be decoded are set even then.
bool decodeRecord(const Node& object, const std::vector<Field>& fields);

// Typed setters for `Field::assign`.
bool readString(const Node& n, std::string& out);
bool readBool(const Node& n, bool& out);
bool readInt(const Node& n, std::int64_t& out);
// An object of booleans; a null member counts as false.
bool readBoolMap(const Node& n, std::optional<std::map<std::string, bool>>& out);
// An object of free values.
bool readObject(const Node& n, std::optional<Value>& out);
// An array of strings; a null element reads as the empty string.
bool readStrings(const Node& n, std::optional<std::vector<std::string>>& out);

// True when `a` and `b` are equal without regard to ASCII letter case.
bool equalFoldAscii(std::string_view a, std::string_view b);

// The entry of `table` whose name matches `key` exactly, or else without
// regard to letter case; null when none does.
template <class Entry>
const Entry* findByName(std::span<const Entry> table, std::string_view key) {
  for (const Entry& e : table) {
    if (e.name == key) return &e;
  }
  for (const Entry& e : table) {
    if (equalFoldAscii(e.name, key)) return &e;
  }
  return nullptr;
}

// How each kind of record field is read and written. Reading answers false
// on a wrong JSON type and leaves the field as it was; null leaves a scalar
// alone and makes an optional absent. Absent optionals are written as null.
bool readField(const Node& n, std::string& out);
bool readField(const Node& n, bool& out);
bool readField(const Node& n, std::int64_t& out);
bool readField(const Node& n, std::optional<std::int64_t>& out);
bool readField(const Node& n, std::optional<std::map<std::string, bool>>& out);
bool readField(const Node& n, std::optional<Value>& out);  // an object
bool readField(const Node& n, std::optional<std::vector<std::string>>& out);
// A list of strings where no list and an empty one mean the same: null
// reads as empty, and empty is written as null.
bool readField(const Node& n, std::vector<std::string>& out);
void writeField(Writer& w, const std::string& v);
void writeField(Writer& w, bool v);
void writeField(Writer& w, std::int64_t v);
void writeField(Writer& w, const std::optional<std::int64_t>& v);
void writeField(Writer& w, const std::optional<std::map<std::string, bool>>& v);
void writeField(Writer& w, const std::optional<Value>& v);
void writeField(Writer& w, const std::optional<std::vector<std::string>>& v);
void writeField(Writer& w, const std::vector<std::string>& v);

// One member of a record's JSON form: its key and how it is read into and
// written from the record. Each record that is both read and written has one
// table of these (made with `field` below) that drives both directions, so a
// member cannot be added to one and forgotten in the other; the table is also
// where a reader learns the format. Members are written in table order.
template <class R>
struct RecordField {
  std::string_view name;
  bool (*read)(const Node&, R&);
  void (*write)(Writer&, const R&);
  bool (*omitted)(const R&);  // when the writer leaves the member out; null for never
};

enum class Omit { Never, WhenZero };

template <class P>
struct MemberPointer;
template <class R, class T>
struct MemberPointer<T R::*> {
  using Record = R;
  using Type = T;
};

// The table entry for the record member `m` under `name`.
template <auto m>
constexpr RecordField<typename MemberPointer<decltype(m)>::Record> field(std::string_view name,
                                                                         Omit omit = Omit::Never) {
  using R = typename MemberPointer<decltype(m)>::Record;
  using T = typename MemberPointer<decltype(m)>::Type;
  bool (*omitted)(const R&) = nullptr;
  if (omit == Omit::WhenZero) omitted = [](const R& r) { return r.*m == T{}; };
  return {name, [](const Node& n, R& r) { return readField(n, r.*m); },
          [](Writer& w, const R& r) { writeField(w, r.*m); }, omitted};
}

// Decodes the members of `object` into `out` by its table, with the rules
// of `decodeRecord`.
template <class R>
bool readRecord(const Node& object, R& out, std::type_identity_t<std::span<const RecordField<R>>> fields) {
  if (object.kind == Node::Kind::Null) return true;
  if (object.kind != Node::Kind::Object) return false;
  bool ok = true;
  for (const auto& [key, member] : object.members) {
    const RecordField<R>* f = findByName(fields, key);
    if (f && !f->read(member, out)) ok = false;
  }
  return ok;
}

// Writes `record` as an object by its table.
template <class R>
void writeRecord(Writer& w, const R& record, std::type_identity_t<std::span<const RecordField<R>>> fields) {
  w.beginObject();
  for (const RecordField<R>& f : fields) {
    if (f.omitted && f.omitted(record)) continue;
    w.key(f.name);
    f.write(w, record);
  }
  w.endObject();
}

}  // namespace tavi::json
