/*
 * Parses JSON text into a `Node` tree that keeps member order, duplicates and number literals, by
 * feeding nlohmann's SAX parser into `NodeBuilder`, which also enforces the depth and node
 * budgets. From that tree `toValueAt` builds a free `Value` and `appendNodeText` writes compact
 * text back. Output goes through `Writer`, whose stack of per-container member counts decides
 * where commas, newlines and indentation go. `appendQuoted` and `appendNumber` fix how strings and
 * doubles look. The `read*` and `readField` helpers apply the lenient record rules, and the
 * `writeField` overloads write absent optionals as null.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/text.h"

namespace tavi::json {
namespace {

// SAX handler: each callback returning false makes `sax_parse` stop and fail. `stack_` points at
// open containers inside the tree. Those pointers stay valid because a container's parent vector
// gets nothing appended until the container's end event pops it.
class NodeBuilder {
 public:
  using json = nlohmann::json;
  NodeBuilder(Node& root, std::size_t maxNodes) : root_(root), maxNodes_(maxNodes) {}

  bool null() { return place(Node{}); }
  bool boolean(bool b) {
    Node n;
    n.kind = Node::Kind::Bool;
    n.boolean = b;
    return place(std::move(n));
  }
  bool number_integer(json::number_integer_t v) {
    Node n;
    n.kind = Node::Kind::Integer;
    n.integer = v;
    return place(std::move(n));
  }
  // Fitting unsigned values become Integer so `readInt` accepts them. Only values above the int64
  // maximum, such as 9223372036854775808, stay Unsigned.
  bool number_unsigned(json::number_unsigned_t v) {
    Node n;
    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      n.kind = Node::Kind::Integer;
      n.integer = static_cast<std::int64_t>(v);
    } else {
      n.kind = Node::Kind::Unsigned;
      n.unsignedInteger = v;
    }
    return place(std::move(n));
  }
  // The literal is kept so `toText` writes the number as it came, for example "1.50" rather than
  // "1.5".
  bool number_float(json::number_float_t v, const json::string_t& literal) {
    Node n;
    n.kind = Node::Kind::Float;
    n.number = v;
    n.text = literal;
    return place(std::move(n));
  }
  bool string(json::string_t& s) {
    Node n;
    n.kind = Node::Kind::String;
    n.text = std::move(s);
    return place(std::move(n));
  }
  // Byte strings are refused; the refusal ends the parse as a failure.
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) {
    Node n;
    n.kind = Node::Kind::Object;
    return open(std::move(n));
  }
  // The key waits here until `put` attaches the next value to the open object.
  bool key(json::string_t& k) {
    pendingKey_ = std::move(k);
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    Node n;
    n.kind = Node::Kind::Array;
    return open(std::move(n));
  }
  bool end_array() {
    stack_.pop_back();
    return true;
  }
  // Returning false makes `sax_parse` answer false, so `parse` yields nothing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  // Places a value as the root, as the next array item, or as an object member under the pending
  // key. It returns the node's address so `open` can push it as the new innermost container.
  Node* put(Node&& n) {
    if (stack_.empty()) {
      root_ = std::move(n);
      return &root_;
    }
    Node* parent = stack_.back();
    if (parent->kind == Node::Kind::Array) {
      parent->items.push_back(std::move(n));
      return &parent->items.back();
    }
    parent->members.push_back({std::move(pendingKey_), std::move(n)});
    // A moved-from string has unspecified contents, so it is cleared to keep the next key from
    // inheriting anything.
    pendingKey_.clear();
    return &parent->members.back().value;
  }
  // Each value counts against the budget before it is kept, so a text of
  // many tiny values stops at the bound instead of building its whole tree.
  bool spend() {
    // With maxNodes 3, "[1,2]" spends exactly 3 and succeeds, while "[1,2,3]" fails on its third
    // number.
    if (nodes_ >= maxNodes_) return false;
    ++nodes_;
    return true;
  }
  bool place(Node&& n) {
    if (!spend()) return false;
    put(std::move(n));
    return true;
  }
  bool open(Node&& n) {
    // Depth is checked against the containers already open: with 256 open, a 257th array or object
    // is refused, but scalars at that depth are still placed.
    if (stack_.size() >= kMaxDepth || !spend()) return false;
    stack_.push_back(put(std::move(n)));
    return true;
  }

  Node& root_;
  std::size_t maxNodes_;
  std::size_t nodes_ = 0;
  std::vector<Node*> stack_;
  std::string pendingKey_;
};

// Converts recursively. Any failing descendant makes the whole result nothing. Integers become
// doubles, so values above 2^53 may lose precision. Objects assign by key, so the last duplicate
// overwrites earlier ones.
std::optional<Value> toValueAt(const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null:
      return Value(nullptr);
    case Node::Kind::Bool:
      return Value(n.boolean);
    case Node::Kind::Integer:
      return Value(static_cast<double>(n.integer));
    case Node::Kind::Unsigned:
      return Value(static_cast<double>(n.unsignedInteger));
    case Node::Kind::Float:
      // JSON has no non-finite numbers, so such a value makes the conversion fail.
      if (!std::isfinite(n.number)) return std::nullopt;
      return Value(n.number);
    case Node::Kind::String:
      return Value(n.text);
    case Node::Kind::Array: {
      Value a = Value::array();
      for (const Node& item : n.items) {
        auto v = toValueAt(item);
        if (!v) return std::nullopt;
        a.push_back(std::move(*v));
      }
      return a;
    }
    case Node::Kind::Object: {
      Value o = Value::object();
      for (const auto& [k, item] : n.members) {
        auto v = toValueAt(item);
        if (!v) return std::nullopt;
        o[k] = std::move(*v);
      }
      return o;
    }
  }
  return std::nullopt;
}

// Writes members and items in stored order with duplicates kept. Strings are re-escaped by
// `appendQuoted`, so their escapes can differ from the input's.
void appendNodeText(std::string& out, const Node& n) {
  switch (n.kind) {
    case Node::Kind::Null:
      out += "null";
      return;
    case Node::Kind::Bool:
      out += n.boolean ? "true" : "false";
      return;
    case Node::Kind::Integer:
      out += std::to_string(n.integer);
      return;
    case Node::Kind::Unsigned:
      out += std::to_string(n.unsignedInteger);
      return;
    case Node::Kind::Float:
      out += n.text;
      return;
    case Node::Kind::String:
      appendQuoted(out, n.text);
      return;
    case Node::Kind::Array: {
      out += '[';
      bool first = true;
      for (const Node& item : n.items) {
        if (!first) out += ',';
        first = false;
        appendNodeText(out, item);
      }
      out += ']';
      return;
    }
    case Node::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [k, item] : n.members) {
        if (!first) out += ',';
        first = false;
        appendQuoted(out, k);
        out += ':';
        appendNodeText(out, item);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::optional<Node> parse(std::string_view text, std::size_t maxNodes) {
  Node root;
  NodeBuilder builder(root, maxNodes);
  // The final `true` requires the whole input to be consumed, so trailing text after the value
  // fails the parse.
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
  if (!ok) return std::nullopt;
  return root;
}

std::string toText(const Node& node) {
  std::string out;
  appendNodeText(out, node);
  return out;
}

std::optional<Value> toValue(const Node& node) { return toValueAt(node); }

// ASCII bytes are escaped one at a time. Other bytes are decoded as UTF-8 so that whole sequences
// can be copied or escaped.
void appendQuoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
          break;
        default:
          if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    auto [cp, len] = decodeUtf8(text, i);
    // A zero length turns this one byte into U+FFFD and resumes at the next byte, so each rejected
    // byte yields its own replacement.
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (cp == 0x2028 || cp == 0x2029) {
      out += cp == 0x2028 ? "\\u2028" : "\\u2029";
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  out += '"';
}

// Non-finite values become null. `to_chars` without a precision gives the shortest text that reads
// back to the same double. Fixed form is used unless the magnitude is nonzero and below 1e-6 or at
// least 1e21. For example, 0.5 becomes "0.5" and 1e20 becomes twenty-one digits.
void appendNumber(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[64];
  double a = std::fabs(d);
  bool exponent = a != 0 && (a < 1e-6 || a >= 1e21);
  auto res =
      std::to_chars(buf, buf + sizeof buf, d, exponent ? std::chars_format::scientific : std::chars_format::fixed);
  std::size_t n = static_cast<std::size_t>(res.ptr - buf);
  // Drops a leading zero from a negative one-digit exponent: "1e-07" becomes "1e-7". Positive
  // exponents such as "1e+21" are left as they are.
  if (exponent && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
}

std::string encode(const Value& value) {
  Writer w;
  w.value(value);
  return w.take();
}

// With indent 0 nothing is written, which keeps output compact. The depth used for indentation is
// the number of open containers.
void Writer::newline() {
  if (indent_ <= 0) return;
  out_ += '\n';
  out_.append(static_cast<std::size_t>(indent_) * counts_.size(), ' ');
}

// A value right after its key takes no comma, since the key already counted as the member. A
// top-level value takes none either. Otherwise a comma goes before all but the first member,
// followed by the line break.
void Writer::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (counts_.empty()) return;
  if (counts_.back() > 0) out_ += ',';
  ++counts_.back();
  newline();
}

Writer& Writer::beginObject() {
  beforeValue();
  out_ += '{';
  counts_.push_back(0);
  return *this;
}

Writer& Writer::endObject() {
  // The count is popped before `newline`, so the closing brace lands at the outer level. With
  // indent 2, one member gives "{\n  \"a\": 1\n}", and an empty object stays "{}".
  int n = counts_.back();
  counts_.pop_back();
  if (n > 0) newline();
  out_ += '}';
  return *this;
}

Writer& Writer::beginArray() {
  beforeValue();
  out_ += '[';
  counts_.push_back(0);
  return *this;
}

Writer& Writer::endArray() {
  int n = counts_.back();
  counts_.pop_back();
  if (n > 0) newline();
  out_ += ']';
  return *this;
}

// Setting `afterKey_` makes the following value skip the comma and line break.
Writer& Writer::key(std::string_view name) {
  beforeValue();
  appendQuoted(out_, name);
  out_ += indent_ > 0 ? ": " : ":";
  afterKey_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  beforeValue();
  appendQuoted(out_, text);
  return *this;
}

Writer& Writer::boolean(bool b) {
  beforeValue();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::integer(std::int64_t n) {
  beforeValue();
  out_ += std::to_string(n);
  return *this;
}

Writer& Writer::number(double d) {
  beforeValue();
  appendNumber(out_, d);
  return *this;
}

Writer& Writer::null() {
  beforeValue();
  out_ += "null";
  return *this;
}

// The text is appended verbatim, neither checked nor re-indented.
Writer& Writer::raw(std::string_view json) {
  beforeValue();
  out_.append(json);
  return *this;
}

// Discarded and binary values have no JSON text, so they are written as null. Unsigned numbers
// bypass `integer`, whose int64 parameter could not hold those above its maximum.
Writer& Writer::value(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
    case Value::value_t::binary:
      return null();
    case Value::value_t::boolean:
      return boolean(v.get<bool>());
    case Value::value_t::number_integer:
      return integer(v.get<std::int64_t>());
    case Value::value_t::number_unsigned:
      beforeValue();
      out_ += std::to_string(v.get<std::uint64_t>());
      return *this;
    case Value::value_t::number_float:
      return number(v.get<double>());
    case Value::value_t::string:
      return string(v.get_ref<const std::string&>());
    case Value::value_t::array:
      beginArray();
      for (const auto& item : v) value(item);
      return endArray();
    case Value::value_t::object:
      beginObject();
      for (const auto& [k, item] : v.items()) {
        key(k);
        value(item);
      }
      return endObject();
  }
  return *this;
}

void writeBoolMap(Writer& w, const std::optional<std::map<std::string, bool>>& map) {
  if (!map) {
    w.null();
    return;
  }
  w.beginObject();
  for (const auto& [k, v] : *map) w.key(k).boolean(v);
  w.endObject();
}

// Only A–Z are folded, so non-ASCII letters must match byte for byte.
bool equalFoldAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Members are applied in document order, so a duplicate key's last occurrence wins. Unknown keys
// are skipped, and a wrong type marks failure without stopping the remaining members.
bool decodeRecord(const Node& object, const std::vector<Field>& fields) {
  if (object.kind == Node::Kind::Null) return true;
  if (object.kind != Node::Kind::Object) return false;
  bool ok = true;
  for (const auto& [k, member] : object.members) {
    const Field* match = findByName<Field>(fields, k);
    if (match && !match->assign(member)) ok = false;
  }
  return ok;
}

bool readString(const Node& n, std::string& out) {
  if (n.kind == Node::Kind::Null) return true;
  if (n.kind != Node::Kind::String) return false;
  out = n.text;
  return true;
}

bool readBool(const Node& n, bool& out) {
  if (n.kind == Node::Kind::Null) return true;
  if (n.kind != Node::Kind::Bool) return false;
  out = n.boolean;
  return true;
}

// Only Integer nodes are accepted: "1.0" is a Float and fails, as does any Unsigned above the
// int64 maximum.
bool readInt(const Node& n, std::int64_t& out) {
  if (n.kind == Node::Kind::Null) return true;
  if (n.kind != Node::Kind::Integer) return false;
  out = n.integer;
  return true;
}

// A null member reads as false without marking failure. A wrong-typed member is also stored as
// false but makes the result false; the map replaces `out` either way.
bool readBoolMap(const Node& n, std::optional<std::map<std::string, bool>>& out) {
  if (n.kind == Node::Kind::Null) {
    out.reset();
    return true;
  }
  if (n.kind != Node::Kind::Object) return false;
  std::map<std::string, bool> m;
  bool ok = true;
  for (const auto& [k, v] : n.members) {
    bool b = false;
    if (!readBool(v, b)) ok = false;
    m[k] = b;
  }
  out = std::move(m);
  return ok;
}

bool readObject(const Node& n, std::optional<Value>& out) {
  if (n.kind == Node::Kind::Null) {
    out.reset();
    return true;
  }
  // If `toValue` fails, `out` is left untouched.
  if (n.kind != Node::Kind::Object) return false;
  auto v = toValue(n);
  if (!v) return false;
  out = std::move(*v);
  return true;
}

// A wrong-typed element is stored as "" and marks failure, yet the list still replaces `out`.
bool readStrings(const Node& n, std::optional<std::vector<std::string>>& out) {
  if (n.kind == Node::Kind::Null) {
    out.reset();
    return true;
  }
  if (n.kind != Node::Kind::Array) return false;
  std::vector<std::string> list;
  list.reserve(n.items.size());
  bool ok = true;
  for (const Node& item : n.items) {
    std::string s;
    if (!readString(item, s)) ok = false;
    list.push_back(std::move(s));
  }
  out = std::move(list);
  return ok;
}

bool readField(const Node& n, std::string& out) { return readString(n, out); }
bool readField(const Node& n, bool& out) { return readBool(n, out); }
bool readField(const Node& n, std::int64_t& out) { return readInt(n, out); }

bool readField(const Node& n, std::optional<std::int64_t>& out) {
  if (n.kind == Node::Kind::Null) {
    out.reset();
    return true;
  }
  std::int64_t v = 0;
  if (!readInt(n, v)) return false;
  out = v;
  return true;
}

bool readField(const Node& n, std::optional<std::map<std::string, bool>>& out) { return readBoolMap(n, out); }
bool readField(const Node& n, std::optional<Value>& out) { return readObject(n, out); }
bool readField(const Node& n, std::optional<std::vector<std::string>>& out) { return readStrings(n, out); }

// The old list is moved into the optional. If `readStrings` rejects the node's type, it leaves the
// optional untouched, so the old contents return to `out`. A null node resets it, which reads back
// as an empty list.
bool readField(const Node& n, std::vector<std::string>& out) {
  std::optional<std::vector<std::string>> list = std::move(out);
  bool ok = readStrings(n, list);
  out = list ? std::move(*list) : std::vector<std::string>{};
  return ok;
}

void writeField(Writer& w, const std::string& v) { w.string(v); }
void writeField(Writer& w, bool v) { w.boolean(v); }
void writeField(Writer& w, std::int64_t v) { w.integer(v); }

void writeField(Writer& w, const std::optional<std::int64_t>& v) {
  if (v) {
    w.integer(*v);
  } else {
    w.null();
  }
}

void writeField(Writer& w, const std::optional<std::map<std::string, bool>>& v) { writeBoolMap(w, v); }

void writeField(Writer& w, const std::optional<Value>& v) {
  if (v) {
    w.value(*v);
  } else {
    w.null();
  }
}

void writeField(Writer& w, const std::optional<std::vector<std::string>>& v) {
  if (!v) {
    w.null();
    return;
  }
  w.beginArray();
  for (const std::string& s : *v) w.string(s);
  w.endArray();
}

// Empty is written as null, matching the read side, where null gives an empty list.
void writeField(Writer& w, const std::vector<std::string>& v) {
  if (v.empty()) {
    w.null();
    return;
  }
  w.beginArray();
  for (const std::string& s : v) w.string(s);
  w.endArray();
}

}  // namespace tavi::json
