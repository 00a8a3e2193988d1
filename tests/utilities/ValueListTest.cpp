/*
 * Exercises a list of named, typed items whose values may be scalars, texts, byte buffers or
 * further lists. Items are added and filled, then read back by name or by index, with a caller's
 * default standing in where a value is absent or of an unsuitable type. The list owns its items,
 * and an item owns the buffer and the nested list given to it. The copy tests rest on that
 * ownership: a copy must have its own nested objects and outlive its source.
 */
#include "utilities/ValueList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(ValueListTest, GettersConvertByTypeOfFirstItem)
{
    CValueList list;
    list.AddString("n", "text");
    // A lookup by name stops at the first match, the text item, so GetInt32("n") gives the default
    // and not 9.
    list.AddInt32("n", 9);  // unreachable by name
    CValueListItem* big = list.AddItem();
    big->SetName("big");
    big->SetType(kValueTypeInt64);
    big->SetInt64((int64_t{1} << 32) + 5);
    list.AddDouble("neg", -2.7);
    list.AddInt32("seven", 7);
    list.AddBool("flag", true);
    list.AddDouble("huge", 1e20);
    list.AddDouble("nan", std::nan(""));

    struct Case {
        const char* name;
        int32_t asInt;
        double asDouble;
    };
    // Numeric items convert among each other. The 64-bit value 4294967301 keeps only its low 32
    // bits, 5; -2.7 is cut towards zero to -2; 1e20 is clamped to the largest int32. Texts, bools
    // and missing names give the default, -1.
    const Case cases[] = {
        {"n", -1, -1.0},
        {"big", 5, 4294967301.0},
        {"neg", -2, -2.7},
        {"seven", 7, 7.0},
        {"flag", -1, -1.0},
        {"missing", -1, -1.0},
        {"huge", std::numeric_limits<int32_t>::max(), 1e20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(list.GetInt32(c.name, -1), c.asInt) << c.name;
        EXPECT_EQ(list.GetDouble(c.name, -1.0), c.asDouble) << c.name;
    }
    // Not-a-number becomes 0, not the default, because the item exists and is numeric.
    EXPECT_EQ(list.GetInt32("nan", -1), 0);

    EXPECT_EQ(list.GetString("n", "d"), "text");
    // Texts and bools are not made from numbers: 7 yields neither "7" nor true.
    EXPECT_EQ(list.GetString("seven", "d"), "d");
    EXPECT_TRUE(list.GetBool("flag", false));
    EXPECT_FALSE(list.GetBool("seven", false));
}

TEST(ValueListTest, LookupsAreExactAndIndexed)
{
    CValueList list;
    list.AddInt32("Width", 10);
    EXPECT_NE(list.FindItem("Width"), nullptr);
    EXPECT_EQ(list.FindItem("width"), nullptr);
    EXPECT_EQ(list.GetInt32("width", 3), 3);

    EXPECT_EQ(list.GetCount(), 1);
    // An index outside the list gives null, on either side.
    EXPECT_EQ(list.GetItem(-1), nullptr);
    EXPECT_EQ(list.GetItem(1), nullptr);
    ASSERT_NE(list.GetItem(0), nullptr);
    EXPECT_TRUE(list.GetItem(0)->IsType("INT32"));
    EXPECT_FALSE(list.GetItem(0)->IsType("int32"));

    // A fresh item is empty and untyped.
    const CValueListItem* item = list.AddItem();
    EXPECT_EQ(item->GetName(), "");
    EXPECT_EQ(item->GetType(), "");
    EXPECT_EQ(item->GetBlob(), nullptr);
    EXPECT_EQ(item->GetBlock(), nullptr);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
}

// Items are made in batches: every item keeps its place in memory and in order as the list grows past
// several batches, each starts empty, and a cleared list fills again.
TEST(ValueListTest, ItemsStayPutAndInOrderAsTheListGrows)
{
    CValueList list;
    // The second round repeats the work on the cleared list, so leftovers from the first would
    // show as a wrong name, block or count.
    for (int round = 0; round < 2; ++round) {
        std::vector<CValueListItem*> added;
        for (int index = 0; index < 70; ++index) {
            CValueListItem* item = list.AddItem();
            EXPECT_EQ(item->GetName(), "") << index;
            EXPECT_EQ(item->GetBlock(), nullptr) << index;
            item->SetName("v" + std::to_string(index));
            item->SetType(kValueTypeBlock);
            // Owned values, so that a batch freed twice or not at all shows.
            item->SetBlock(new CValueList);
            item->GetBlock()->AddInt32("n", index);
            added.push_back(item);
        }
        ASSERT_EQ(list.GetCount(), 70);
        for (int index = 0; index < 70; ++index) {
            // The pointer returned when the item was added must still be its address after all 70
            // were added; growth that moved items would fail here.
            EXPECT_EQ(list.GetItem(index), added[static_cast<size_t>(index)]) << index;
            EXPECT_EQ(list.GetItem(index)->GetBlock()->GetInt32("n", -1), index);
        }
        EXPECT_EQ(list.FindItem("v69"), added.back());
        list.Clear();
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.FindItem("v0"), nullptr);
    }

    // Doubling into itself across a batch's end.
    for (int index = 0; index < 10; ++index) {
        list.AddInt32("n" + std::to_string(index), index);
    }
    // The source grows while it is being read, so the copy has to stop at the 10 items present at
    // the start. Item 13 is then the copy of item 3.
    list.CopyFrom(list);
    ASSERT_EQ(list.GetCount(), 20);
    for (int index = 0; index < 20; ++index) {
        EXPECT_EQ(list.GetItem(index)->GetName(), "n" + std::to_string(index % 10));
        EXPECT_EQ(list.GetItem(index)->GetInt32(), index % 10);
    }
}

// A list with a nested block and a blob, for the copy tests.
std::unique_ptr<CValueList> MakeNested()
{
    auto list = std::make_unique<CValueList>();
    list->SetId(12);
    CValueListItem* block = list->AddItem();
    block->SetName("child");
    block->SetType(kValueTypeBlock);
    auto* inner = new CValueList;
    inner->AddString("label", "hello");
    // The item takes ownership of the raw pointer, so nothing here deletes it; the buffer below is
    // handed over in the same way.
    block->SetBlock(inner);

    CValueListItem* blob = list->AddItem();
    blob->SetName("bytes");
    blob->SetType(kValueTypeBlob);
    auto* bytes = new CByteBuffer(3);
    bytes->Write(0, "xyz", 3);
    blob->SetBlob(bytes);
    return list;
}

TEST(ValueListTest, CloneIsDeep)
{
    std::unique_ptr<CValueList> source = MakeNested();
    std::unique_ptr<CValueList> clone(source->Clone());
    // These addresses are kept only for comparing. Once the source is destroyed they must not be
    // dereferenced.
    CValueList* sourceBlock = source->FindItem("child")->GetBlock();
    CByteBuffer* sourceBlob = source->FindItem("bytes")->GetBlob();
    source->Clear();
    source.reset();

    EXPECT_EQ(clone->GetId(), 12);
    ASSERT_EQ(clone->GetCount(), 2);
    CValueList* block = clone->FindItem("child")->GetBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block, sourceBlock);
    EXPECT_EQ(block->GetString("label", ""), "hello");
    CByteBuffer* blob = clone->FindItem("bytes")->GetBlob();
    ASSERT_NE(blob, nullptr);
    EXPECT_NE(blob, sourceBlob);
    // The buffer has no terminating zero, so the text is built from its size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blob->GetData()), blob->GetSize()), "xyz");
}

TEST(ValueListTest, CopyFromAppendsAndTakesTheId)
{
    std::unique_ptr<CValueList> source = MakeNested();
    CValueList target;
    target.AddBool("first", true);
    target.CopyFrom(*source);
    // The target takes over the source's id, although its own item stays in front of the copied
    // ones.
    EXPECT_EQ(target.GetId(), 12);
    ASSERT_EQ(target.GetCount(), 3);
    EXPECT_EQ(target.GetItem(0)->GetName(), "first");
    EXPECT_EQ(target.GetItem(1)->GetName(), "child");

    // Copying a list into itself doubles it once.
    target.CopyFrom(target);
    EXPECT_EQ(target.GetCount(), 6);
    // Items 3 to 5 copy items 0 to 2, so item 4 is the second copy of "child".
    EXPECT_EQ(target.GetItem(4)->GetBlock()->GetString("label", ""), "hello");
}

TEST(ValueListTest, ItemOwnsAndReplacesBlobAndBlock)
{
    CValueListItem item;
    item.SetBlob(new CByteBuffer(2));
    item.SetBlob(new CByteBuffer(5));  // the first is freed
    EXPECT_EQ(item.GetBlob()->GetSize(), 5u);
    item.SetBlob(item.GetBlob());  // same block: kept, not freed
    EXPECT_EQ(item.GetBlob()->GetSize(), 5u);
    item.SetBlock(new CValueList);
    // Null is a valid argument and leaves the item without a block.
    item.SetBlock(nullptr);
    EXPECT_EQ(item.GetBlock(), nullptr);

    // Setting a member does not change the type.
    item.SetType(kValueTypeString);
    item.SetInt32(4);
    EXPECT_TRUE(item.IsType(kValueTypeString));
    EXPECT_EQ(item.GetInt32(), 4);

    item.SetChar('k');
    std::unique_ptr<CValueListItem> copy(item.Clone());
    EXPECT_EQ(copy->GetChar(), 'k');
    EXPECT_EQ(copy->GetInt32(), 4);
    // Clone copies the members whatever the type says: the item is marked as a string, yet its
    // char, its int and its buffer all come across, the buffer as a separate object.
    EXPECT_NE(copy->GetBlob(), item.GetBlob());
    EXPECT_EQ(copy->GetBlob()->GetSize(), 5u);
}

}  // namespace
