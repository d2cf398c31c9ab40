/*
 * Tests for the JSON module. parse turns text into a document of Nodes, with bounds on depth and
 * node count. Records are decoded either through per-field callbacks (decodeRecord) or through a
 * constexpr RecordField table that both readRecord and writeRecord use. The free Value type is
 * tested with its encoder, and Writer with its indented layout. The decode and decodeByTable
 * helpers feed the same rows to both decoders, so the two must agree on every input.
 */
#include <gtest/gtest.h>

#include "core/json.h"
#include "support/small_stack.h"

namespace tavi::json {
namespace {

// The field names are capitalised; the JSON keys matched against them are lower case in the field
// list.
struct Record {
  std::string Name;
  std::int64_t Count = 0;
  bool Flag = false;
  std::optional<Value> Prefs;
  std::optional<std::vector<std::string>> List;
};

// Decodes `text` into a zero record; `ok` is whether decoding succeeded.
std::pair<bool, Record> decode(const std::string& text) {
  // A parse failure returns false with this untouched default record.
  Record r;
  auto doc = parse(text);
  if (!doc) return {false, r};
  // Each lambda writes into r by reference; a field that fails makes the whole result false, but
  // the remaining fields are still read, as the "the rest still decodes" row shows.
  bool ok = decodeRecord(*doc, {
                                   Field{"name", [&](const Node& n) { return readString(n, r.Name); }},
                                   Field{"count", [&](const Node& n) { return readInt(n, r.Count); }},
                                   Field{"flag", [&](const Node& n) { return readBool(n, r.Flag); }},
                                   Field{"prefs", [&](const Node& n) { return readObject(n, r.Prefs); }},
                                   Field{"list", [&](const Node& n) { return readStrings(n, r.List); }},
                               });
  return {ok, r};
}

// The same record declared once as a table, as records that are also
// written are; it must decode by exactly the same rules.
constexpr RecordField<Record> kRecordFields[] = {
    field<&Record::Name>("name"),   field<&Record::Count>("count"), field<&Record::Flag>("flag"),
    field<&Record::Prefs>("prefs"), field<&Record::List>("list"),
};

std::pair<bool, Record> decodeByTable(const std::string& text) {
  Record r;
  auto doc = parse(text);
  if (!doc) return {false, r};
  // Same contract as decode, driven by kRecordFields instead of lambdas.
  bool ok = readRecord(*doc, r, kRecordFields);
  return {ok, r};
}

TEST(RecordDecoder, Table) {
  struct Row {
    const char* text;
    bool ok;
    std::int64_t count;
    const char* name;
  };
  // Counts accept exactly the int64 range. Integral values in fractional or exponent form are
  // refused. Null leaves the zero value, and unknown keys are skipped even when they are nested.
  const Row rows[] = {
      {R"({"count":7})", true, 7, ""},
      {R"({"count":-9223372036854775808})", true, INT64_MIN, ""},
      {R"({"count":9223372036854775807})", true, INT64_MAX, ""},
      {R"({"count":9223372036854775808})", false, 0, ""},   // beyond 64 bits
      {R"({"count":18446744073709551616})", false, 0, ""},  // beyond unsigned too
      {R"({"count":7.0})", false, 0, ""},                   // fractional form
      {R"({"count":7e0})", false, 0, ""},                   // exponent form
      {R"({"count":"7"})", false, 0, ""},                   // wrong type
      {R"({"count":null})", true, 0, ""},                   // null: zero value
      {R"({"unknown":{"deep":[1,2]},"count":3})", true, 3, ""},
      {R"({"COUNT":4})", true, 4, ""},            // case-insensitive
      {R"({"count":1,"Count":2})", true, 2, ""},  // last occurrence wins
      {R"({"Count":2,"count":1})", true, 1, ""},
      {R"({"count":1,"Count":2,"count":3})", true, 3, ""},
      {R"({"name":"a","count":"x","flag":true})", false, 0, "a"},  // the rest still decodes
      {R"({"name":5})", false, 0, ""},
      {"null", true, 0, ""},
      {"[]", false, 0, ""},
      {"{", false, 0, ""},
      {R"({"count":1} x)", false, 0, ""},
  };
  for (const Row& row : rows) {
    auto [ok, r] = decode(row.text);
    EXPECT_EQ(ok, row.ok) << row.text;
    EXPECT_EQ(r.Count, row.count) << row.text;
    EXPECT_EQ(r.Name, row.name) << row.text;
    auto [tableOk, t] = decodeByTable(row.text);
    EXPECT_EQ(tableOk, row.ok) << "by table: " << row.text;
    EXPECT_EQ(t.Count, row.count) << "by table: " << row.text;
    EXPECT_EQ(t.Name, row.name) << "by table: " << row.text;
  }
  // flag comes after the failed count in that text and was still decoded.
  EXPECT_TRUE(decode(R"({"name":"a","count":"x","flag":true})").second.Flag);
}

TEST(RecordDecoder, ContainersAndNull) {
  auto [ok, r] = decode(R"({"prefs":{"b":2.5,"a":[true,null],"c":{"x":"y"}},"list":["p",null,"q"]})");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(r.Prefs);
  // Value sorts object keys when encoded, so b,a,c comes back as a,b,c.
  EXPECT_EQ(encode(*r.Prefs), R"({"a":[true,null],"b":2.5,"c":{"x":"y"}})");
  // A null inside a string list becomes an empty string.
  EXPECT_EQ(*r.List, (std::vector<std::string>{"p", "", "q"}));
  EXPECT_FALSE(decode(R"({"list":["p",1]})").first);
  EXPECT_FALSE(decode(R"({"prefs":[]})").first);
  // A later null makes a container absent again.
  auto [ok2, r2] = decode(R"({"prefs":{"a":1},"prefs":null})");
  EXPECT_TRUE(ok2);
  EXPECT_FALSE(r2.Prefs);
}

// Every kind of field a table may hold, each written and read back.
struct AllKinds {
  std::string Text;
  bool Flag = false;
  std::int64_t Number = 0;
  // Optional fields are written as null when absent.
  std::optional<std::int64_t> Maybe;
  std::optional<std::map<std::string, bool>> Switches;
  std::optional<Value> Object;
  std::optional<std::vector<std::string>> List;
  std::vector<std::string> Names;  // empty and absent mean the same
  // With Omit::WhenZero, this is the one key the zero row leaves out entirely.
  std::int64_t Sometimes = 0;

  // The defaulted equality lets a whole record be compared after a round trip.
  bool operator==(const AllKinds&) const = default;
};

// The table's order is the order writeRecord emits keys in.
constexpr RecordField<AllKinds> kAllKindsFields[] = {
    field<&AllKinds::Text>("text"),
    field<&AllKinds::Flag>("flag"),
    field<&AllKinds::Number>("number"),
    field<&AllKinds::Maybe>("maybe"),
    field<&AllKinds::Switches>("switches"),
    field<&AllKinds::Object>("object"),
    field<&AllKinds::List>("list"),
    field<&AllKinds::Names>("names"),
    field<&AllKinds::Sometimes>("sometimes", Omit::WhenZero),
};

TEST(RecordTable, WritesInTableOrderAndReadsBackTheSameRecord) {
  AllKinds full;
  full.Text = "a\"b";
  full.Flag = true;
  full.Number = -3;
  full.Maybe = 9;
  // Inserted as y,x but written as x,y, because std::map iterates in key order.
  full.Switches = std::map<std::string, bool>{{"y", true}, {"x", false}};
  full.Object = Value::object({{"k", Value::array({1, "v"})}});
  full.List = std::vector<std::string>{"p", ""};
  full.Names = {"m"};
  full.Sometimes = 5;
  struct Row {
    const char* what;
    AllKinds record;
    const char* text;
  };
  const Row rows[] = {
      {"every field set", full,
       R"({"text":"a\"b","flag":true,"number":-3,"maybe":9,"switches":{"x":false,"y":true},)"
       R"("object":{"k":[1,"v"]},"list":["p",""],"names":["m"],"sometimes":5})"},
      {"every field zero or absent", AllKinds{},
       R"({"text":"","flag":false,"number":0,"maybe":null,"switches":null,"object":null,"list":null,"names":null})"},
  };
  for (const Row& row : rows) {
    Writer w;
    writeRecord(w, row.record, kAllKindsFields);
    EXPECT_EQ(w.text(), row.text) << row.what;
    auto doc = parse(w.text());
    ASSERT_TRUE(doc) << row.what;
    AllKinds back;
    EXPECT_TRUE(readRecord(*doc, back, kAllKindsFields)) << row.what;
    EXPECT_EQ(back, row.record) << row.what;
  }
}

TEST(RecordTable, NamesListReadsNullAndWrongTypes) {
  // The record starts with "before" so each case shows whether the read replaced the list or left
  // it.
  auto names = [](const std::string& text) {
    AllKinds r;
    r.Names = {"before"};
    bool ok = readRecord(*parse(text), r, kAllKindsFields);
    return std::make_pair(ok, r.Names);
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(R"({"names":null})"), std::make_pair(true, Names{}));
  EXPECT_EQ(names(R"({"names":[]})"), std::make_pair(true, Names{}));
  EXPECT_EQ(names(R"({"names":["a",null]})"), std::make_pair(true, Names{"a", ""}));
  // A bad element fails the read but keeps the partial list, with an empty string in its place.
  EXPECT_EQ(names(R"({"names":["a",1]})"), std::make_pair(false, Names{"a", ""}));
  EXPECT_EQ(names(R"({"names":5})"), std::make_pair(false, Names{"before"})) << "a wrong type leaves the field";
  // The earlier valid occurrence stays when a later one has the wrong type.
  EXPECT_EQ(names(R"({"names":["a"],"names":5})"), std::make_pair(false, Names{"a"}));
}

TEST(Parse, NestingStopsWellInsideASmallStack) {
  // Objects and arrays alternate, so both kinds of walk are exercised.
  auto nested = [](std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += i % 2 ? "[" : "{\"k\":";
      close = (i % 2 ? "]" : "}") + close;
    }
    return open + "null" + close;
  };
  // kMaxDepth is the deepest nesting parse accepts; one more level is refused.
  EXPECT_FALSE(parse(nested(kMaxDepth + 1)));
  // A very long bracket run is refused rather than walked.
  EXPECT_FALSE(parse(std::string(100'000, '[') + std::string(100'000, ']')));
  // At the deepest accepted level every walk fits 1 MB of stack.
  tavi::testing::runOnStack(1 << 20, [&] {
    std::string text = nested(kMaxDepth);
    auto doc = parse(text);
    ASSERT_TRUE(doc);
    EXPECT_EQ(toText(*doc), text);
    auto value = toValue(*doc);
    ASSERT_TRUE(value);
    Value copy = *value;
    EXPECT_EQ(copy, *value);
    EXPECT_EQ(encode(copy), text);
    // dump produces the same compact text as encode for this value.
    EXPECT_EQ(copy.dump(), text);
  });
}

// Every value counts, containers and scalars alike, and the bound holds
// wherever the values sit.
TEST(Parse, StopsPastTheNodeBound) {
  // The second argument to parse is a node bound. Keys are not counted:
  // {"a":{"b":[null,true,"x"]}} holds two objects, one array and three scalars, 6 nodes in all.
  struct Row {
    const char* text;
    std::size_t nodes;  // what the text holds
  };
  const Row rows[] = {
      {"0", 1}, {"[]", 1}, {"[0,1]", 3}, {R"({"a":{"b":[null,true,"x"]}})", 6}, {R"([[],[[]],{}])", 5},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(parse(row.text, row.nodes)) << row.text;
    EXPECT_FALSE(parse(row.text, row.nodes - 1)) << row.text;
  }
  std::string many = "[";
  // 1,000,000 empty arrays inside one outer array make 1,000,001 nodes, which the default bound
  // allows but 20,000 does not.
  for (int i = 0; i < 1'000'000; ++i) many += i ? ",[]" : "[]";
  many += "]";
  EXPECT_FALSE(parse(many, 20'000));
  EXPECT_TRUE(parse(many));
}

TEST(Encoder, EscapesForScriptsAndSortsKeys) {
  Value v = Value::object();
  v["z"] = "<a href=\"x\">&amp;</a>";
  v["A"] = std::string("line\u2028para\u2029\x01\x7f\t\n\\");
  v["m"] = Value::array({1, 2.5, true, nullptr});
  v["\xc3\xa9"] = "caf\xc3\xa9";  // non-ASCII stays as it is
  EXPECT_EQ(encode(v),
            "{\"A\":\"line\\u2028para\\u2029\\u0001\x7f\\t\\n\\\\\","
            "\"m\":[1,2.5,true,null],"
            "\"z\":\"\\u003ca href=\\\"x\\\"\\u003e\\u0026amp;\\u003c/a\\u003e\","
            "\"\xc3\xa9\":\"caf\xc3\xa9\"}");
  // Invalid UTF-8 is written as the replacement character.
  EXPECT_EQ(encode(Value(std::string("a\xff"
                                     "b"))),
            "\"a\\ufffdb\"");
}

TEST(Encoder, NumbersAsAPageReadsThem) {
  struct Row {
    double d;
    const char* text;
  };
  // Integral values print without a point. Plain notation holds up to 1e20 and down to 1e-6; 1e21
  // and 1e-7 switch to exponent form.
  const Row rows[] = {
      {2.0, "2"},         {2.5, "2.5"},   {-0.0, "-0"}, {1e20, "100000000000000000000"},  {1e21, "1e+21"},
      {1e-6, "0.000001"}, {1e-7, "1e-7"}, {0.1, "0.1"}, {123456789.125, "123456789.125"}, {1.5e-300, "1.5e-300"}};
  for (const Row& row : rows) EXPECT_EQ(encode(Value(row.d)), row.text) << row.d;
  // Numbers read as free values are doubles, so 2 and 2.0 encode alike.
  EXPECT_EQ(encode(*toValue(*parse("[2,2.0,20e-1,1E3]"))), "[2,2,2,1000]");
  // Too large for a double: the reader or the conversion refuses it.
  const auto huge = parse("1e400");
  // The test accepts a refusal at either stage.
  EXPECT_FALSE(huge && toValue(*huge));
}

TEST(Writer, IndentedLayout) {
  Writer w(2);
  // An empty object stays "{}" on one line, even with indentation on.
  w.beginObject().key("a").integer(1).key("b").beginObject().endObject().key("c").beginArray().string("x").endArray();
  w.endObject();
  EXPECT_EQ(w.text(), "{\n  \"a\": 1,\n  \"b\": {},\n  \"c\": [\n    \"x\"\n  ]\n}");
}

TEST(NodeText, KeepsOrderAndDuplicates) {
  auto doc = parse(R"( {"b" : 1, "a":[1.50, "\u003c"], "b":null} )");
  ASSERT_TRUE(doc);
  // toText drops only the whitespace; it keeps the source spelling of numbers (1.50) and escapes,
  // the key order and duplicate keys.
  EXPECT_EQ(toText(*doc), R"({"b":1,"a":[1.50,"\u003c"],"b":null})");
}

}  // namespace
}  // namespace tavi::json
