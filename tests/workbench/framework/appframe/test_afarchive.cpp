// The framework's archive: every value kind and object graphs written and
// read back, byte layouts computed by hand, damaged and foreign archives
// refused with the right code, the object array, and the replacing save.
#include "afarchive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A leaf with one 32-bit value.
class ArcLeaf : public CObject {
  DECLARE_SERIAL(ArcLeaf)
public:
  int32_t value = 0;
  void Serialize(CArchive &ar) override {
    // One function serves both directions, so the two branches must name the same fields in the
    // same order and width; otherwise every later read in the archive is shifted.
    if (ar.IsStoring())
      ar << value;
    else
      ar >> value;
  }
};
// The last argument is the schema number, stored in two bytes ahead of the class name. A load that
// finds another number fails with AFA_BAD_SCHEMA.
IMPLEMENT_SERIAL(ArcLeaf, CObject, 0)

// A node with a name, children and a link that may point anywhere in the
// graph (itself included). Nodes do not own what they point to: the tests
// free every node through arc_nodes.
std::set<CObject *> arc_nodes;

class ArcNode : public CObject {
  DECLARE_SERIAL(ArcNode)
public:
  // Nodes made by a load register here too, so even a load that fails halfway leaves nothing that
  // arc_free_nodes cannot reach.
  ArcNode() { arc_nodes.insert(this); }
  ~ArcNode() override { arc_nodes.erase(this); }
  std::string name;
  CObArray children;
  CObject *link = nullptr;
  void Serialize(CArchive &ar) override {
    // Children and links can lead back to the node being stored. That ends only because the
    // archive gives an object its number before its fields are done; a second meeting then writes
    // a reference instead of descending again.
    if (ar.IsStoring()) {
      ar << name;
      children.Serialize(ar);
      ar.WriteObject(link);
    } else {
      ar >> name;
      children.Serialize(ar);
      link = ar.ReadObject(nullptr);
    }
  }
};
IMPLEMENT_SERIAL(ArcNode, CObject, 0)

// A class of schema 2, and one without a schema.
class ArcVersioned : public CObject {
  DECLARE_SERIAL(ArcVersioned)
};
IMPLEMENT_SERIAL(ArcVersioned, CObject, 2)

class ArcPlain : public CObject {
  DECLARE_DYNCREATE(ArcPlain)
};
// Without a schema the class can be neither stored nor loaded: writing it gives AFA_NOT_SERIAL,
// and finding its name in an archive gives AFA_BAD_CLASS.
IMPLEMENT_DYNCREATE(ArcPlain, CObject)

std::string arc_hex(const std::string &b) {
  std::string s;
  char buf[4];
  // The unsigned type matters: a signed char holding FE would be widened to FFFFFFFE before
  // printing. Two digits, a space and the NUL fill the four-byte buffer exactly.
  for (unsigned char c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  // pop_back on an empty string is undefined, so empty input skips it and gives "".
  if (!s.empty())
    s.pop_back();
  return s;
}

// Built byte by byte because the archives contain zeros, at which a string made from a plain
// literal would end. Taking int lets callers write values such as 0xFF without a cast.
std::string arc_bytes(std::initializer_list<int> v) {
  std::string s;
  for (int c : v)
    s.push_back(static_cast<char>(c));
  return s;
}

void arc_free_nodes() {
  // Each destructor erases its node from the set, which would invalidate an iterator kept across
  // the delete, so the loop asks for the first element anew. Cycles do no harm, because a node's
  // destructor does not follow its pointers.
  while (!arc_nodes.empty())
    delete *arc_nodes.begin();
}

} // namespace

TEST(AfArchive, EveryValueKindRoundTripsWithItsBytes) {
  CArchive out;
  // The casts choose the overload and with it the stored width. For example, 0x1234 as 16 bits
  // becomes 34 12, and -32768 becomes 00 80. No type tags are written, so the reader must extract
  // the same types in the same order.
  out << static_cast<uint8_t>(0xAB) << static_cast<int8_t>(-2) << 'z' << true
      << static_cast<uint16_t>(0x1234) << static_cast<int16_t>(-32768)
      << static_cast<uint32_t>(0xDEADBEEF) << static_cast<int32_t>(-1)
      << static_cast<uint64_t>(0x0102030405060708ull) << static_cast<int64_t>(-3) << 1.5f
      << -0.25 << std::string("ab");
  // Hand-assembled: little-endian, IEEE bits of 1.5f (3FC00000) and -0.25
  // (BFD0000000000000), then the string length as one byte.
  EXPECT_EQ(arc_hex(out.GetBytes()),
            "AB FE 7A 01 34 12 00 80 EF BE AD DE FF FF FF FF 08 07 06 05 04 03 02 01 "
            "FD FF FF FF FF FF FF FF 00 00 C0 3F 00 00 00 00 00 00 D0 BF 02 61 62");

  const std::string &b = out.GetBytes();
  CArchive in(b.data(), b.size());
  uint8_t u8;
  int8_t i8;
  char c;
  bool t;
  uint16_t u16;
  int16_t i16;
  uint32_t u32;
  int32_t i32;
  uint64_t u64;
  int64_t i64;
  float f;
  double d;
  std::string s;
  in >> u8 >> i8 >> c >> t >> u16 >> i16 >> u32 >> i32 >> u64 >> i64 >> f >> d >> s;
  EXPECT_EQ(in.GetError(), AFA_OK);
  // Nothing left over shows that the load took exactly the 47 bytes the store wrote.
  EXPECT_EQ(in.BytesLeft(), 0u);
  EXPECT_EQ(u8, 0xAB);
  EXPECT_EQ(i8, -2);
  EXPECT_EQ(c, 'z');
  EXPECT_TRUE(t);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i16, -32768);
  EXPECT_EQ(u32, 0xDEADBEEFu);
  EXPECT_EQ(i32, -1);
  EXPECT_EQ(u64, 0x0102030405060708ull);
  EXPECT_EQ(i64, -3);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(d, -0.25);
  EXPECT_EQ(s, "ab");
}

// The largest value of each length form is the marker for the next. Up to 254 one byte is enough;
// 255 is written as FF and then 16 bits; 65535 would look like the second marker, so it takes FF
// FF FF and then 32 bits. 70000 is 0x11170, hence 70 11 01 00.
TEST(AfArchive, StringLengthsChangeFormAtTheirBounds) {
  const struct {
    size_t length;
    const char *prefix;
    size_t prefix_size;
  } cases[] = {
      {0, "00", 1},
      {254, "FE", 1},
      {255, "FF FF 00", 3},
      {65534, "FF FE FF", 3},
      {65535, "FF FF FF FF FF 00 00", 7},
      {70000, "FF FF FF 70 11 01 00", 7},
  };
  for (const auto &tc : cases) {
    std::string text(tc.length, 'q');
    CArchive out;
    out << text;
    const std::string &b = out.GetBytes();
    ASSERT_EQ(b.size(), tc.prefix_size + tc.length) << tc.length;
    EXPECT_EQ(arc_hex(b.substr(0, tc.prefix_size)), tc.prefix) << tc.length;
    CArchive in(b.data(), b.size());
    std::string back;
    in >> back;
    EXPECT_EQ(in.GetError(), AFA_OK) << tc.length;
    EXPECT_EQ(back, text) << tc.length;
  }
}

TEST(AfArchive, ObjectArrayCountGoldens) {
  {
    CObArray empty;
    CArchive out;
    empty.Serialize(out);
    EXPECT_EQ(arc_hex(out.GetBytes()), "00 00");
  }
  {
    CObArray big;
    // 65535 is the first count that needs the long form, since FF FF in the 16-bit field announces
    // a 32-bit count. The elements are all null and each takes two zero bytes, giving 6 + 131070
    // bytes in total.
    big.SetSize(65535);
    CArchive out;
    big.Serialize(out);
    const std::string &b = out.GetBytes();
    EXPECT_EQ(arc_hex(b.substr(0, 6)), "FF FF FF FF 00 00");
    EXPECT_EQ(b.size(), 6u + 2u * 65535u);
    CObArray back;
    CArchive in(b.data(), b.size());
    back.Serialize(in);
    EXPECT_EQ(in.GetError(), AFA_OK);
    EXPECT_EQ(back.GetSize(), 65535);
  }
  {
    CObArray below;
    // This is the largest count in the short form. The two zero bytes after it already belong to
    // the first null element.
    below.SetSize(65534);
    CArchive out;
    below.Serialize(out);
    EXPECT_EQ(arc_hex(out.GetBytes().substr(0, 4)), "FE FF 00 00");
  }
}

TEST(AfArchive, ClassStoredTwiceIsNamedOnceAndObjectsAreReferencedBack) {
  ArcLeaf a, b;
  a.value = 7;
  b.value = 8;
  CObArray arr;
  arr.Add(&a);
  arr.Add(&b);
  arr.Add(&a);
  arr.Add(nullptr);
  // Classes and objects are numbered separately, both from 1. The top bit tells the references
  // apart: 01 80 is 0x8001, class 1 followed by a new object, while 01 00 is object 1 itself. Zero
  // stands for null.
  CArchive out;
  arr.Serialize(out);
  // count 4 | new class: schema 0, name length 7, "ArcLeaf", value 7 |
  // class 1 again, value 8 | object 1 again | null
  EXPECT_EQ(out.GetBytes(), arc_bytes({0x04, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 'A', 'r', 'c',
                                       'L', 'e', 'a', 'f', 0x07, 0, 0, 0, 0x01, 0x80, 0x08, 0, 0, 0,
                                       0x01, 0x00, 0x00, 0x00}));

  CObArray back;
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  back.Serialize(in);
  ASSERT_EQ(in.GetError(), AFA_OK);
  ASSERT_EQ(back.GetSize(), 4);
  auto *x = static_cast<ArcLeaf *>(back.GetAt(0));
  auto *y = static_cast<ArcLeaf *>(back.GetAt(1));
  ASSERT_TRUE(x && x->IsKindOf(RUNTIME_CLASS(ArcLeaf)));
  EXPECT_EQ(x->value, 7);
  EXPECT_EQ(y->value, 8);
  // The third element must be the same object and not an equal copy. For that reason only x and y
  // are deleted below; deleting every element would free x twice.
  EXPECT_EQ(back.GetAt(2), x);
  EXPECT_EQ(back.GetAt(3), nullptr);
  delete x;
  delete y;
}

// An object array read as an element of another is an object the load
// made like any other: the archive's record holds it and what only it
// holds, each once, so an owner freeing that record frees the whole
// graph, whole or cut short anywhere.
TEST(AfArchive, AnArrayHeldByAnArrayIsRecordedWithWhatItHolds) {
  auto *inner = new CObArray;
  auto *leaf = new ArcLeaf;
  leaf->value = 9;
  inner->Add(leaf);
  // Arrays do not own their elements, so neither this cycle nor the leaf shared with the outer
  // array is freed twice by the deletes below.
  inner->Add(inner); // itself, by a back-reference
  CObArray outer;
  outer.Add(inner);
  outer.Add(leaf);
  CArchive out;
  outer.Serialize(out);
  delete leaf;
  delete inner;
  const std::string b = out.GetBytes();

  CObArray back;
  CArchive in(b.data(), b.size());
  back.Serialize(in);
  ASSERT_EQ(in.GetError(), AFA_OK);
  ASSERT_EQ(back.GetSize(), 2);
  auto *array = dynamic_cast<CObArray *>(back.GetAt(0));
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->GetSize(), 2);
  EXPECT_EQ(array->GetAt(0), back.GetAt(1));
  EXPECT_EQ(array->GetAt(1), array);
  EXPECT_EQ(static_cast<ArcLeaf *>(back.GetAt(1))->value, 9);
  // The record lists objects in the order they were made: the inner array comes before the leaf
  // read as its element. The leaf appears once although two arrays hold it, and the self-reference
  // adds no entry.
  EXPECT_EQ(in.GetLoadedObjects(), (std::vector<CObject *>{array, back.GetAt(1)}));
  for (CObject *obj : in.GetLoadedObjects())
    delete obj;

  for (size_t cut = 0; cut < b.size(); ++cut) {
    CObArray part;
    CArchive cut_in(b.data(), cut);
    part.Serialize(cut_in);
    EXPECT_NE(cut_in.GetError(), AFA_OK) << cut;
    // Equal sizes of the set and the record prove that no object is recorded twice, which would
    // make the deletes below free it twice.
    std::set<CObject *> made(cut_in.GetLoadedObjects().begin(), cut_in.GetLoadedObjects().end());
    EXPECT_EQ(made.size(), cut_in.GetLoadedObjects().size()) << cut;
    // A null element would fail this check as well, so a load cut short may keep only elements
    // that were really read.
    for (int i = 0; i < part.GetSize(); ++i)
      EXPECT_EQ(made.count(part.GetAt(i)), 1u) << cut;
    for (CObject *obj : cut_in.GetLoadedObjects())
      delete obj;
  }
}

TEST(AfArchive, TwelveZeroBytesAreTwoEmptyArraysAndTwoZeroIntegers) {
  const std::string zeros(12, '\0');
  CArchive in(zeros.data(), zeros.size());
  CObArray first, second;
  // The array starts with one element and the integers with 5, so the zeros expected below prove
  // that a load replaces old contents. The twelve bytes divide into two 16-bit counts and two
  // 32-bit values.
  first.Add(nullptr);
  int32_t zoom = 5, kind = 5;
  first.Serialize(in);
  second.Serialize(in);
  in >> zoom >> kind;
  EXPECT_EQ(in.GetError(), AFA_OK);
  EXPECT_EQ(first.GetSize(), 0);
  EXPECT_EQ(second.GetSize(), 0);
  EXPECT_EQ(zoom, 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(in.BytesLeft(), 0u);
}

TEST(AfArchive, GraphWithCyclesAndSharingRoundTrips) {
  auto *root = new ArcNode;
  root->name = "root";
  auto *left = new ArcNode;
  // At 300 characters the name passes 254, so the three-byte length form is also tried in the
  // middle of a graph.
  left->name = std::string(300, 'L');
  auto *right = new ArcNode;
  right->name = "right";
  root->children.Add(left);
  root->children.Add(right);
  left->link = right;  // sharing
  right->link = root;  // cycle
  root->link = root;   // itself
  CArchive out;
  out.WriteObject(root);
  ASSERT_EQ(out.GetError(), AFA_OK);
  // The stored nodes go before the load, so the count of three below covers loaded nodes only and
  // would show a shared node that was read as two.
  arc_free_nodes();

  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  CObject *obj = in.ReadObject(RUNTIME_CLASS(ArcNode));
  ASSERT_EQ(in.GetError(), AFA_OK);
  auto *r = static_cast<ArcNode *>(obj);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(arc_nodes.size(), 3u);
  EXPECT_EQ(r->name, "root");
  EXPECT_EQ(r->link, r);
  ASSERT_EQ(r->children.GetSize(), 2);
  auto *l = static_cast<ArcNode *>(r->children[0]);
  auto *g = static_cast<ArcNode *>(r->children[1]);
  EXPECT_EQ(l->name, std::string(300, 'L'));
  EXPECT_EQ(g->name, "right");
  EXPECT_EQ(l->link, g);
  EXPECT_EQ(g->link, r);
  arc_free_nodes();
}

TEST(AfArchive, ManyObjectsAndClassesUseLongReferences) {
  // More than 0x7FFE objects: references past it take the 32-bit form.
  const int n = 0x7FFE + 10;
  // The vector gets its full size at once because the array keeps pointers into it; growing it
  // later could move the leaves.
  std::vector<ArcLeaf> leaves(n);
  CObArray arr;
  for (int i = 0; i < n; ++i) {
    leaves[i].value = i;
    arr.Add(&leaves[i]);
  }
  // The last three leaves are numbers n-2 to n, all past 0x7FFE, so adding them again forces three
  // long references.
  for (int i = n - 3; i < n; ++i)
    arr.Add(&leaves[i]);
  CArchive out;
  arr.Serialize(out);
  ASSERT_EQ(out.GetError(), AFA_OK);
  const std::string &b = out.GetBytes();
  // The last element refers back to object number n: 0x7FFF then n.
  EXPECT_EQ(arc_hex(b.substr(b.size() - 6)), "FF 7F 08 80 00 00");

  CObArray back;
  CArchive in(b.data(), b.size());
  back.Serialize(in);
  ASSERT_EQ(in.GetError(), AFA_OK);
  ASSERT_EQ(back.GetSize(), n + 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(back[n + i], back[n - 3 + i]);
  EXPECT_EQ(static_cast<ArcLeaf *>(back[n - 1])->value, n - 1);
  // Only the first n elements are distinct objects; the three after them repeat earlier pointers
  // and must not be deleted again.
  for (int i = 0; i < n; ++i)
    delete back[i];
}

TEST(AfArchive, DamagedAndForeignArchivesFailWithTheirCode) {
  // The leading 01 00 in most cases is an array count of one, so the damage lies in its single
  // element. A count of 5 with two bytes left gives AFA_BAD_COUNT and not AFA_END_OF_FILE, which
  // shows that the count is weighed against the remaining bytes before elements are read.
  const struct {
    const char *what;
    std::string bytes;
    int code;
  } cases[] = {
      {"count past the bytes", arc_bytes({0x05, 0x00, 0x00, 0x00}), AFA_BAD_COUNT},
      {"32-bit count past the bytes", arc_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), AFA_BAD_COUNT},
      {"truncated count", arc_bytes({0x01}), AFA_END_OF_FILE},
      {"unknown class", arc_bytes({0x01, 0x00, 0xFF, 0xFF, 0, 0, 3, 0, 'X', 'y', 'z'}), AFA_BAD_CLASS},
      {"class without schema",
       arc_bytes({0x01, 0x00, 0xFF, 0xFF, 0, 0, 8, 0, 'A', 'r', 'c', 'P', 'l', 'a', 'i', 'n'}),
       AFA_BAD_CLASS},
      {"wrong schema",
       arc_bytes({0x01, 0x00, 0xFF, 0xFF, 1, 0, 7, 0, 'A', 'r', 'c', 'L', 'e', 'a', 'f', 0, 0, 0, 0}),
       AFA_BAD_SCHEMA},
      {"empty class name", arc_bytes({0x01, 0x00, 0xFF, 0xFF, 0, 0, 0, 0}), AFA_BAD_CLASS},
      {"class name cut short", arc_bytes({0x01, 0x00, 0xFF, 0xFF, 0, 0, 7, 0, 'A', 'r'}), AFA_END_OF_FILE},
      {"back-reference never stored", arc_bytes({0x01, 0x00, 0x03, 0x00}), AFA_BAD_INDEX},
      {"class number never stored", arc_bytes({0x01, 0x00, 0x02, 0x80}), AFA_BAD_INDEX},
      {"long reference never stored", arc_bytes({0x01, 0x00, 0xFF, 0x7F, 9, 0, 0, 0}), AFA_BAD_INDEX},
      {"object fields cut short",
       arc_bytes({0x01, 0x00, 0xFF, 0xFF, 0, 0, 7, 0, 'A', 'r', 'c', 'L', 'e', 'a', 'f', 1, 0}),
       AFA_END_OF_FILE},
  };
  for (const auto &tc : cases) {
    CArchive in(tc.bytes.data(), tc.bytes.size());
    CObArray arr;
    arr.Serialize(in);
    EXPECT_EQ(in.GetError(), tc.code) << tc.what;
    // An element whose fields were cut short may already be in the array, so whatever is there is
    // freed; deleting null does nothing.
    for (int i = 0; i < arr.GetSize(); ++i)
      delete arr[i];
    // After the first failure every read gives zero.
    int32_t after = 7;
    in >> after;
    EXPECT_EQ(after, 0) << tc.what;
    // The first failure stays: the extra read does not turn, say, AFA_BAD_CLASS into
    // AFA_END_OF_FILE.
    EXPECT_EQ(in.GetError(), tc.code) << tc.what;
  }
}

TEST(AfArchive, EveryCutOfAGraphFailsCleanly) {
  auto *root = new ArcNode;
  root->name = "cut";
  auto *child = new ArcNode;
  child->link = root;
  root->children.Add(child);
  // The second entry for the same child is stored as a reference, so the cuts also fall inside
  // references and not only in class names and fields.
  root->children.Add(child);
  CArchive out;
  out.WriteObject(root);
  arc_free_nodes();
  const std::string b = out.GetBytes();
  for (size_t cut = 0; cut < b.size(); ++cut) {
    std::string part = b.substr(0, cut);
    CArchive in(part.data(), part.size());
    // The result is not needed, because nodes made before the failure are found through arc_nodes
    // and freed at the end of each round.
    in.ReadObject(RUNTIME_CLASS(ArcNode));
    EXPECT_NE(in.GetError(), AFA_OK) << cut;
    EXPECT_LE(in.GetErrorPosition(), cut);
    arc_free_nodes();
  }
}

TEST(AfArchive, WrongKindAndWrongModeAreRefused) {
  ArcLeaf leaf;
  CArchive out;
  out.WriteObject(&leaf);
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  // The archive itself is sound and the class is known; only the kind asked for differs, and that
  // alone makes the read fail.
  EXPECT_EQ(in.ReadObject(RUNTIME_CLASS(ArcNode)), nullptr);
  EXPECT_EQ(in.GetError(), AFA_BAD_CLASS);

  ArcPlain plain;
  CArchive out2;
  out2.WriteObject(&plain);
  EXPECT_EQ(out2.GetError(), AFA_NOT_SERIAL);

  CArchive out3;
  int32_t v;
  out3 >> v;
  EXPECT_EQ(out3.GetError(), AFA_WRONG_MODE);

  EXPECT_EQ(afa_error_prompt(AFA_END_OF_FILE, 0), AF_IDP_ARCH_END_OF_FILE);
  EXPECT_EQ(afa_error_prompt(AFA_BAD_SCHEMA, 0), AF_IDP_ARCH_BAD_SCHEMA);
  EXPECT_EQ(afa_error_prompt(AFA_BAD_CLASS, 0), AF_IDP_ARCH_BAD_CLASS);
  // A bad index has no prompt of its own and falls back to the generic one. With 1 as second
  // argument, the generic fault becomes the write prompt.
  EXPECT_EQ(afa_error_prompt(AFA_BAD_INDEX, 0), AF_IDP_ARCH_GENERIC);
  EXPECT_EQ(afa_error_prompt(AFA_GENERIC, 1), AF_IDP_ARCH_WRITE);
  EXPECT_STREQ(afa_prompt_text(AF_IDP_ARCH_BAD_SCHEMA), "The file %1 was written by another version.");
}

TEST(AfArchive, VersionedClassGivesItsSchemaWhileRead) {
  ArcVersioned v;
  CArchive out;
  out.WriteObject(&v);
  // FF FF announces a class not yet stored in this archive, and 02 00 is its schema.
  EXPECT_EQ(arc_hex(out.GetBytes().substr(0, 4)), "FF FF 02 00");
  CArchive in(out.GetBytes().data(), out.GetBytes().size());
  CObject *back = in.ReadObject(RUNTIME_CLASS(ArcVersioned));
  EXPECT_EQ(in.GetError(), AFA_OK);
  EXPECT_NE(back, nullptr);
  delete back;
}

TEST(AfArchive, ObjectArrayEditing) {
  ArcLeaf a, b, c;
  CObArray arr;
  EXPECT_EQ(arr.Add(&a), 0);
  EXPECT_EQ(arr.Add(&b), 1);
  // Inserting moves later elements up: a, b becomes a, c, b. Removing index 0 then leaves c, b.
  arr.InsertAt(1, &c);
  EXPECT_EQ(arr[1], &c);
  arr.RemoveAt(0);
  EXPECT_EQ(arr.GetAt(0), &c);
  EXPECT_EQ(arr.GetAt(1), &b);
  EXPECT_EQ(arr.GetAt(2), nullptr);
  EXPECT_EQ(arr.GetAt(-1), nullptr);
  // The count is clipped to what exists, so 100 from index 1 removes just one element. Below, an
  // index past the end removes nothing and a negative size acts as zero.
  arr.RemoveAt(1, 100);
  EXPECT_EQ(arr.GetSize(), 1);
  arr.RemoveAt(5);
  arr.SetSize(-3);
  EXPECT_EQ(arr.GetSize(), 0);
  EXPECT_EQ(arr.GetUpperBound(), -1);
}

// ---- replacing save ----------------------------------------------------------------------------

namespace {
std::string arc_dir() {
  char tmpl[] = "/tmp/afarchive.XXXXXX";
  const char *d = mkdtemp(tmpl);
  // A std::string must not be built from a null pointer, so failure becomes "", which the caller
  // checks for.
  return d ? d : "";
}

std::string arc_read(const std::string &path) {
  std::string s;
  afa_read_file(path.c_str(), 1 << 20, &s);
  return s;
}

// Writes half of the bytes, then fails (a full disk).
int arc_write_half(const char *path, const void *data, size_t size) {
  // Half the data really reaches the disk, so the save has a partial temporary file to clear away
  // when -1 comes back.
  afa_posix_file_ops()->write_new(path, data, size / 2);
  return -1;
}
int arc_replace_fails(const char *, const char *) { return -1; }
int arc_remove(const char *path) { return afa_posix_file_ops()->remove(path); }
} // namespace

TEST(AfArchive, SaveReplacesOnlyWhenTheWriteIsWhole) {
  std::string dir = arc_dir();
  ASSERT_FALSE(dir.empty());
  std::string path = dir + "/doc.hcs";
  ASSERT_EQ(afa_save_replacing(afa_posix_file_ops(), path.c_str(), "old", 3), 0);
  EXPECT_EQ(arc_read(path), "old");

  // Each table breaks one step and keeps the others real: the first fails while writing, the
  // second after a whole temporary file exists but cannot take the target's place.
  const AfFileOps half = {arc_write_half, afa_posix_file_ops()->replace, arc_remove};
  const AfFileOps no_rename = {afa_posix_file_ops()->write_new, arc_replace_fails, arc_remove};
  for (const AfFileOps *ops : {&half, &no_rename}) {
    EXPECT_EQ(afa_save_replacing(ops, path.c_str(), "new contents", 12), -1);
    EXPECT_EQ(arc_read(path), "old");
    // The temporary file is the target's path plus ".~sav", so it lies in the same folder and a
    // rename need not cross file systems. Either failure must remove it and leave the old
    // contents.
    EXPECT_NE(access((path + ".~sav").c_str(), F_OK), 0) << "temporary file left behind";
  }
  EXPECT_EQ(afa_save_replacing(afa_posix_file_ops(), path.c_str(), "new contents", 12), 0);
  EXPECT_EQ(arc_read(path), "new contents");
  // A directory that does not exist: nothing written, failure answered.
  EXPECT_EQ(afa_save_replacing(afa_posix_file_ops(), (dir + "/no/such").c_str(), "x", 1), -1);
  std::string s = "kept";
  EXPECT_EQ(afa_read_file((dir + "/absent").c_str(), 100, &s), -1);
  // The file holds 12 bytes, so a cap of 4 makes the read fail instead of returning the first
  // four.
  EXPECT_EQ(afa_read_file(path.c_str(), 4, &s), -1) << "larger than the cap";
  // The file goes first because rmdir removes only empty folders.
  unlink(path.c_str());
  rmdir(dir.c_str());
}
