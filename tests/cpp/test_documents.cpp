// Document trees built from an in-memory store: node ids, texts, labels,
// flags, links, the order of roots over a key's ancestors, and refusals.
#include "Tavik_Attachment.h"
#include "Tavik_AttachmentGetting.h"
#include "Tavik_DocumentBuilder.h"
#include "Tavik_DocumentNode.h"
#include "Tavik_Path.h"
#include "Tavik_TypeAny.h"
#include "Tavik_TypeMap.h"
#include "Tavik_TypeMat.h"
#include "Tavik_TypeOptional.h"
#include "Tavik_TypeSet.h"
#include "Tavik_TypeTuple.h"
#include "Tavik_TypeVariant.h"
#include "Tavik_TypeVec.h"
#include "Tavik_TypeVector.h"
#include "Tavik_TypeXArray.h"
#include "Tavik_ValueAny.h"
#include "Tavik_ValueBlob.h"
#include "Tavik_ValueEnumeration.h"
#include "Tavik_ValueKey.h"
#include "Tavik_ValueMap.h"
#include "Tavik_ValueMat.h"
#include "Tavik_ValueOptional.h"
#include "Tavik_ValueScalar.h"
#include "Tavik_ValueSet.h"
#include "Tavik_ValueString.h"
#include "Tavik_ValueStructure.h"
#include "Tavik_ValueTuple.h"
#include "Tavik_ValueVariant.h"
#include "Tavik_ValueVec.h"
#include "Tavik_ValueVector.h"
#include "Tavik_ValueVoid.h"
#include "Tavik_ValueXArray.h"

#include "store_test_support.h"
#include "type_test_support.h"
#include "utility_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace test_documents {

using namespace Tavik;
using TypeTest::expectError;
using UtilityTest::Zoo;

namespace {

using StoreTest::MemoryStore;

// Gathers the text of the direct children in tree order, so one comparison with a literal list
// checks count, order and wording together. Grandchildren are not visited.
std::vector<std::string> labels(const std::shared_ptr<DocumentNode> &node) {
  std::vector<std::string> out;
  for (const auto &child : node->children) {
    out.push_back(child->stringComponent);
  }
  return out;
}

// Linear search that returns the first child with this label. A miss records a non-fatal failure
// and yields nullptr, while the tests dereference the result at once, so ask only for labels that
// the tree is known to have.
std::shared_ptr<DocumentNode> child(const std::shared_ptr<DocumentNode> &node, const std::string &label) {
  for (const auto &c : node->children) {
    if (c->stringComponent == label) {
      return c;
    }
  }
  ADD_FAILURE() << "no child " << label << " under " << node->stringPath;
  return nullptr;
}

// Fixture that each test builds for itself. r has to stay the first member: members initialize in
// declaration order, and store reads r.defs in its own initializer.
struct Zoo_ {
  UtilityTest::Registry r;
  // Shared by the "groups" elements and the "byGroup" keys, so a single set value made from it
  // fits both fields.
  std::shared_ptr<TypeSet> intSet = TypeSet::make(TypeInt32::Instance());
  std::shared_ptr<TypeStructure> profile;
  std::shared_ptr<Attachment> catProfile, catNotes, animalName, petsTag;
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>(r.defs);

  // The addField order is the order in which the tree lists the fields; the label list in
  // TextsLabelsAndFlags repeats it and has to change along with it.
  Zoo_() {
    auto fields = TypeStructureDescriptor::make("Profile", "");
    fields->addField("name", TypeString::Instance(), "");
    fields->addField("tags", TypeVector::make(TypeInt32::Instance()), "");
    fields->addField("scores", TypeMap::make(TypeString::Instance(), TypeInt32::Instance()), "");
    fields->addField("grid", TypeMat::make(TypeFloat::Instance(), 2, 3), "");
    fields->addField("maybe", TypeOptional::make(TypeInt32::Instance()), "");
    fields->addField("box", TypeAny::Instance(), "");
    fields->addField("pick", TypeVariant::make({TypeInt32::Instance(), TypeString::Instance()}), "");
    fields->addField("color", r.color, "");
    fields->addField("place", r.point, "");
    fields->addField("buddy", TypeKey::make(r.animal), "");
    fields->addField("groups", TypeSet::make(intSet), "");
    fields->addField("byGroup", TypeMap::make(intSet, TypeInt32::Instance()), "");
    fields->addField("items", TypeXArray::make(TypeString::Instance()), "");
    fields->addField("pair", TypeTuple::make({TypeInt32::Instance(), TypeString::Instance()}), "");
    fields->addField("rgb", TypeVec::make(TypeUInt8::Instance(), 3), "");
    fields->addField("raw", TypeBlob::Instance(), "");
    profile = r.defs->createStructure(Zoo, fields);
    // The key type decides which lookups reach an attachment: two hang on r.cat, one on r.animal,
    // which a cat key reaches through its parent key, and one on r.pets, which it does not reach.
    catProfile = r.defs->createAttachment(Zoo, "profile", r.cat, profile, "");
    catNotes = r.defs->createAttachment(Zoo, "notes", r.cat, TypeVector::make(TypeString::Instance()), "");
    animalName = r.defs->createAttachment(Zoo, "name", r.animal, TypeString::Instance(), "");
    petsTag = r.defs->createAttachment(Zoo, "tag", r.pets, TypeString::Instance(), "");
  }

  // Draws a fresh id on each call, so documents put under one key never mix with those of another
  // key in the same store.
  std::shared_ptr<ValueKey> catKey() { return ValueKey::make(TypeKey::make(r.cat), UUId::create()); }
};

} // namespace

TEST(DocumentNode, IdsDependOnThePathAlone) {
  // Literal ids pin the mapping from path to id. A changed mapping fails here even if it stays
  // consistent within a single run.
  EXPECT_EQ(DocumentNode::uuidOf(Path::make()).uuidString(), "7dea362b-3fac-8e00-956a-4952a3d4f474");
  EXPECT_EQ(DocumentNode::uuidOf(Path::makeIndex(3)).uuidString(), "3aafbaa2-fe5e-2d5d-fd17-c7b29d199010");
  EXPECT_EQ(DocumentNode::uuidOf(Path::makeField("a")).uuidString(), "4386cfe8-c429-b64f-68c2-b8ec1855af7a");

  Zoo_ z;
  // The two nodes differ in key, attachment and value and share only the root path, so their equal
  // ids show that none of those three enters the id.
  auto a = DocumentNode::make(DocumentNode::Type::Primitive, z.catKey(), z.animalName, ValueString::make("x"),
                              Path::make());
  auto b = DocumentNode::make(DocumentNode::Type::Primitive, z.catKey(), z.catNotes, ValueInt8::make(1),
                              Path::make());
  EXPECT_EQ(a->uuid, b->uuid);
  // Both texts are still the placeholder "-" straight after make, whereas the type text and the
  // path text are already derived from the value and the path.
  EXPECT_EQ(a->stringComponent, "-");
  EXPECT_EQ(a->stringValue, "-");
  EXPECT_EQ(a->stringType, "string");
  EXPECT_EQ(a->stringComponentTooltip, a->stringType);
  EXPECT_EQ(a->stringPath, Path::make()->representation());
  EXPECT_EQ(a->stringValueTooltip, a->stringPath);
  EXPECT_TRUE(a->isContainer);
  // A node starts out read-only, which also makes it not editable. Nodes that come from the
  // builder can differ: "name" in the next test is editable.
  EXPECT_TRUE(a->isReadOnly);
  EXPECT_FALSE(a->isEditable());
  EXPECT_FALSE(a->isExpandable());
  EXPECT_TRUE(a->isString());
  EXPECT_FALSE(a->isNumeric());
  // An int8 answers on three levels, as its own code, as an integer and as a number, but not as a
  // real.
  EXPECT_TRUE(b->isInt8() && b->isInteger() && b->isNumeric() && !b->isReal());

  // Void and blob values answer no type-code predicate; neither do containers.
  auto nothing = DocumentNode::make(DocumentNode::Type::Primitive, z.catKey(), z.animalName,
                                    ValueVoid::Instance(), Path::make());
  auto any = DocumentNode::make(DocumentNode::Type::Any, z.catKey(), z.animalName, ValueAny::make(nullptr),
                                Path::make());
  for (const auto &node : {nothing, any}) {
    EXPECT_FALSE(node->isBoolean() || node->isNumeric() || node->isInteger() || node->isReal() ||
                 node->isBlobId() || node->isCommitId() || node->isUUID() || node->isString());
  }
  // An any counts as a collection even while it holds nothing.
  EXPECT_TRUE(any->isCollection());
  EXPECT_EQ(StringHelper::str(DocumentNode::Type::MapEntry), "MapEntry");
  EXPECT_EQ(StringHelper::str(static_cast<DocumentNode::Type>(256)), "???");
}

TEST(DocumentBuilder, TextsLabelsAndFlags) {
  Zoo_ z;
  auto doc = ValueStructure::make(z.profile);
  doc->set("name", ValueString::make("Tom"));
  // at hands out the vector that the document itself holds, so the append needs no set afterwards;
  // the tree later shows "1 element" for it.
  auto tags = ValueVector::cast(doc->at("tags"));
  tags->append(ValueInt32::make(1));
  auto scores = ValueMap::cast(doc->at("scores"));
  scores->set(ValueString::make("a"), ValueInt32::make(1));
  scores->set(ValueString::make("b"), ValueInt32::make(2));
  doc->set("box", ValueAny::make(ValueInt32::make(7)));
  doc->set("pick",
           ValueVariant::make(TypeVariant::cast(z.profile->check("pick")->type()), ValueString::make("s")));
  doc->set("buddy", ValueKey::make(TypeKey::make(z.r.animal), UUId::create()));
  // The set {3} serves twice, as an element of "groups" and as a key of "byGroup", the two places
  // where the tree has to make a nested value read-only.
  auto group = ValueSet::make(z.intSet);
  group->add(ValueInt32::make(3));
  ValueSet::cast(doc->at("groups"))->add(group);
  ValueMap::cast(doc->at("byGroup"))->set(group, ValueInt32::make(9));
  auto items = ValueXArray::cast(doc->at("items"));
  // append returns the id of the new position, and that id, not an index, becomes the label of the
  // element.
  UUId position = items->append(ValueString::make("first"));
  auto key = z.catKey();
  z.store->put(z.catProfile, key, doc);

  auto roots = DocumentBuilder::documents(key, z.store);
  // Fatal on a mismatch, since the next line reads roots[0].
  ASSERT_EQ(roots.size(), 1u);
  auto root = roots[0];
  // A root has no field name or index to show, so its label is the identifier of its attachment.
  EXPECT_EQ(root->stringComponent, z.catProfile->identifier());
  EXPECT_EQ(root->stringComponent, "Zoo::Cat.profile");
  EXPECT_EQ(root->type, DocumentNode::Type::Structure);
  EXPECT_EQ(root->stringValue, "-"); // a string field: not compact
  EXPECT_FALSE(root->isReadOnly);
  // Links to the parent are weak: the tree owns its nodes from the root downwards only, and a root
  // has nothing above it.
  EXPECT_TRUE(root->parent.expired());
  EXPECT_EQ(root->uuid, DocumentNode::uuidOf(Path::make()));
  EXPECT_EQ(labels(root),
            (std::vector<std::string>{"name", "tags", "scores", "grid", "maybe", "box", "pick", "color",
                                      "place", "buddy", "groups", "byGroup", "items", "pair", "rgb", "raw"}));

  auto name = child(root, "name");
  EXPECT_EQ(name->stringValue, "Tom");
  EXPECT_TRUE(name->isEditable());
  EXPECT_EQ(name->parent.lock(), root);

  auto tagsNode = child(root, "tags");
  EXPECT_EQ(tagsNode->stringValue, "1 element");
  EXPECT_EQ(labels(tagsNode), std::vector<std::string>{"[0]"});
  // The component tooltip names the type of the index and the value tooltip the type of the
  // element, so tags[0] gives uint64 and int32.
  EXPECT_EQ(tagsNode->children[0]->stringComponentTooltip, "uint64");
  EXPECT_EQ(tagsNode->children[0]->stringValueTooltip, "int32");
  EXPECT_TRUE(tagsNode->isCollection());
  EXPECT_FALSE(tagsNode->isEditable());

  auto scoresNode = child(root, "scores");
  EXPECT_EQ(scoresNode->stringValue, "2 entries");
  ASSERT_EQ(labels(scoresNode), (std::vector<std::string>{"['a']", "['b']"}));
  auto entry = scoresNode->children[0];
  // Each map entry is a node of its own with exactly two children, key and value. The entry
  // repeats the text of its value, here "1", and takes its two tooltips from the key type and the
  // value type.
  EXPECT_EQ(entry->type, DocumentNode::Type::MapEntry);
  EXPECT_EQ(entry->stringValue, "1");
  EXPECT_EQ(entry->stringComponentTooltip, "string");
  EXPECT_EQ(entry->stringValueTooltip, "int32");
  EXPECT_EQ(labels(entry), (std::vector<std::string>{"key", "value"}));
  EXPECT_EQ(entry->children[0]->stringValue, "a");
  EXPECT_EQ(entry->children[0]->stringComponentTooltip, "string");
  EXPECT_EQ(entry->children[1]->stringValueTooltip, "int32");
  // A string key may be edited; the set used as a key in "byGroup" further down may not.
  EXPECT_TRUE(entry->children[0]->isEditable());
  EXPECT_FALSE(entry->isCollection());

  auto grid = child(root, "grid");
  EXPECT_EQ(labels(grid),
            (std::vector<std::string>{"[0, 0]", "[0, 1]", "[0, 2]", "[1, 0]", "[1, 1]", "[1, 2]"}));
  // Cells run row by row over 2 rows and 3 columns, so child 4 is row 1, column 1: 1 * 3 + 1 = 4.
  EXPECT_EQ(grid->children[4]->stringComponentTooltip, "[uint64, uint64]");
  EXPECT_EQ(grid->children[4]->stringValueTooltip, "float");

  auto maybe = child(root, "maybe");
  // An empty optional has no children but remains a collection, so test for children before going
  // down into one.
  EXPECT_EQ(maybe->stringValue, "has no value.");
  EXPECT_TRUE(maybe->children.empty());
  EXPECT_TRUE(maybe->isCollection());

  auto box = child(root, "box");
  EXPECT_EQ(box->stringValue, "value is int32.");
  // The boxed value sits one level below its box, under the label "unwrap()", while the text of
  // the box names only the type.
  EXPECT_EQ(labels(box), std::vector<std::string>{"unwrap()"});
  EXPECT_EQ(box->children[0]->parent.lock(), box);

  EXPECT_EQ(child(root, "pick")->stringValue, "value is string.");
  auto color = child(root, "color");
  // The document never sets this field, so "red" is the default of the enumeration.
  EXPECT_EQ(color->stringValue, "red");
  EXPECT_TRUE(color->isEditable());
  // This field is a structure like the root, yet it shows its whole representation where the root
  // shows only "-".
  EXPECT_EQ(child(root, "place")->stringValue, doc->at("place")->representation());

  auto buddy = child(root, "buddy");
  EXPECT_EQ(buddy->stringValue, doc->at("buddy")->representation());
  EXPECT_EQ(buddy->stringValueTooltip, ValueKey::cast(doc->at("buddy"))->detailTypeRepresentation());
  // A key field is shown but cannot be edited in place, unlike the string and the enumeration
  // above.
  EXPECT_TRUE(buddy->isReadOnly);
  EXPECT_FALSE(buddy->isEditable());

  auto groups = child(root, "groups");
  // A set shows "-" where vectors and maps show a count, and since its elements have no index or
  // key to name them, their label is "-" too.
  EXPECT_EQ(groups->stringValue, "-");
  ASSERT_EQ(labels(groups), std::vector<std::string>{"-"});
  EXPECT_TRUE(groups->children[0]->isReadOnly); // the element type is a set
  EXPECT_EQ(groups->children[0]->stringComponentTooltip, "set<int32>");
  // Read-only spreads downwards only: the outer set stays writable, while its set element and the
  // number inside that element are both locked.
  EXPECT_FALSE(groups->isReadOnly);
  EXPECT_TRUE(groups->children[0]->children[0]->isReadOnly);

  auto byGroup = child(root, "byGroup");
  // The lock on a set used as a key stops at the key; the value next to it in the same entry stays
  // writable.
  EXPECT_TRUE(byGroup->children[0]->children[0]->isReadOnly);  // key: a set
  EXPECT_FALSE(byGroup->children[0]->children[1]->isReadOnly); // value

  auto itemsNode = child(root, "items");
  EXPECT_EQ(itemsNode->stringValue, "1 element");
  EXPECT_EQ(labels(itemsNode), std::vector<std::string>{"[" + position.uuidString() + "]"});
  EXPECT_EQ(itemsNode->children[0]->stringComponentTooltip, "uuid");
  EXPECT_EQ(itemsNode->children[0]->stringValue, "first");

  EXPECT_EQ(labels(child(root, "pair")), (std::vector<std::string>{"[0]", "[1]"}));
  EXPECT_EQ(labels(child(root, "rgb")), (std::vector<std::string>{"[0]", "[1]", "[2]"}));
  // Never set either, so the text equals that of an empty blob.
  EXPECT_EQ(child(root, "raw")->stringValue, ValueBlob::make(Blob())->representation());

  // Ids follow the path: the same path in another tree gives the same id.
  EXPECT_EQ(tagsNode->children[0]->uuid, DocumentNode::uuidOf(Path::makeField("tags")->index(0)));
  // A node kept alone loses its parent with the tree.
  std::shared_ptr<DocumentNode> kept = tagsNode->children[0];
  // The tags node is held by tagsNode and by the children of the root, and the root by roots and
  // root, so all of these must go before the parent can expire. Nodes still held here, such as
  // scoresNode, do not keep the tree alive, because their links upwards are weak.
  roots.clear();
  root.reset();
  tagsNode.reset();
  name.reset();
  EXPECT_TRUE(kept->parent.expired());
}

TEST(DocumentBuilder, CountsAndEmptyBoxes) {
  Zoo_ z;
  // The text turns plural from two on: 0 and 1 both give "element", 2 gives "elements".
  struct Case {
    uint64_t n;
    std::string text;
  };
  for (const Case &c : std::vector<Case>{{0, "0 element"}, {1, "1 element"}, {2, "2 elements"}}) {
    auto notes = ValueVector::make(TypeVector::cast(z.catNotes->documentType), false, nullptr);
    for (uint64_t i = 0; i < c.n; ++i) {
      notes->append(ValueString::make("n"));
    }
    // A new key for each round leaves one document under each, so at(0) is the vector made in this
    // round.
    auto key = z.catKey();
    z.store->put(z.catNotes, key, notes);
    EXPECT_EQ(DocumentBuilder::documents(key, z.store).at(0)->stringValue, c.text);
  }
  // A profile with no field set supplies the empty case of each container at once.
  auto doc = ValueStructure::make(z.profile);
  auto key = z.catKey();
  z.store->put(z.catProfile, key, doc);
  auto root = DocumentBuilder::documents(key, z.store).at(0);
  // Maps follow the same rule as vectors, with zero in the singular: "0 entry".
  EXPECT_EQ(child(root, "scores")->stringValue, "0 entry");
  EXPECT_EQ(child(root, "box")->stringValue, "has no value.");
  EXPECT_TRUE(child(root, "box")->children.empty());
  EXPECT_EQ(child(root, "items")->stringValue, "0 element");

  auto scores = ValueMap::cast(doc->at("scores"));
  // Changes the document after it was put. The next build shows the entry without a second put, so
  // the store hands out this same object and not a copy from the time of the put.
  scores->set(ValueString::make("z"), ValueInt32::make(1));
  EXPECT_EQ(child(DocumentBuilder::documents(key, z.store).at(0), "scores")->stringValue, "1 entry");
  ValueOptional::cast(doc->at("maybe"))->wrap(ValueInt32::make(4));
  auto maybe = child(DocumentBuilder::documents(key, z.store).at(0), "maybe");
  // An optional says only that it has a value; an any also names the type it holds, as in "value
  // is int32.".
  EXPECT_EQ(maybe->stringValue, "has a value.");
  EXPECT_EQ(labels(maybe), std::vector<std::string>{"unwrap()"});
}

TEST(DocumentBuilder, RootsOverTheKeysAncestors) {
  Zoo_ z;
  auto key = z.catKey();
  // A key without documents gives an empty list, not an error.
  EXPECT_TRUE(DocumentBuilder::documents(key, z.store).empty());

  // The name belongs to r.animal, so it is stored under the parent key; the lookup further down
  // uses only the cat key and still finds it.
  z.store->put(z.animalName, key->toParentKey(), ValueString::make("Felix"));
  z.store->put(z.catNotes, key,
               ValueVector::make(TypeVector::cast(z.catNotes->documentType), false, nullptr));
  z.store->put(z.catProfile, key, ValueStructure::make(z.profile));
  // A club key made from the cat key is not one of its ancestors, so this document must not show
  // up among the roots.
  z.store->put(z.petsTag, key->toClubKey(z.r.pets), ValueString::make("not reached"));
  auto roots = DocumentBuilder::documents(key, z.store);
  std::vector<std::string> names;
  for (const auto &root : roots) {
    names.push_back(root->stringComponent);
  }
  // Documents of the key's own concept come before those of its parent. The list follows neither
  // the puts, where the name came first, nor the creation of the attachments, where profile
  // precedes notes.
  EXPECT_EQ(names, (std::vector<std::string>{"Zoo::Cat.notes", "Zoo::Cat.profile", "Zoo::Animal.name"}));
  EXPECT_EQ(roots[2]->stringValue, "Felix");
  // A root can be a plain value as well, and is then editable itself.
  EXPECT_TRUE(roots[2]->isEditable());

  // has answers true, get holds nothing: skipped.
  auto ghostKey = z.catKey();
  z.store->ghost(z.catProfile, ghostKey);
  EXPECT_TRUE(DocumentBuilder::documents(ghostKey, z.store).empty());
}

TEST(DocumentBuilder, Refusals) {
  Zoo_ z;
  // A null key is refused with an error, while an unknown key merely gives an empty list.
  expectError([&] { DocumentBuilder::documents(nullptr, z.store); }, "ContainerErrors", 0);
  // A document nesting deeper than the bound raises instead of overflowing the stack.
  auto anyDoc = z.r.defs->createAttachment(Zoo, "deep", z.r.cat, TypeAny::Instance(), "");
  std::shared_ptr<Value> deep = ValueInt8::make(1);
  // Wraps one int8 in 300 nested boxes, each of which adds a level to the tree.
  for (int i = 0; i < 300; ++i) {
    deep = ValueAny::make(deep);
  }
  auto key = z.catKey();
  // The put accepts the deep value; the error comes only when the tree is built from it.
  z.store->put(anyDoc, key, deep);
  expectError([&] { DocumentBuilder::documents(key, z.store); }, "StreamErrors", 4);
}

} // namespace test_documents
