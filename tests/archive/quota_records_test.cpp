// The quota item, its resource lines and semi-finished products: stored bytes,
// round trips with nested items, copies and the material item.
#include <gtest/gtest.h>

#include <algorithm>

#include "byte_builder.h"
#include "model/material_records.h"
#include "model/quota_records.h"

namespace {

// Both are GBK bytes compared directly. kNoFee is where a default item stores its fee category,
// and kProfitClass3 is the text after the risk base, which FillItem does not change.
const std::string kProfitClass3 = "\xC0\xFB\xC8\xF3\xC8\xFD\xC0\xE0";  // 利润三类
const std::string kNoFee = "\xB2\xBB\xBC\xC6\xB7\xD1";                // 不计费

// The list owns the record. The returned pointer stays valid because moving the unique_ptr does
// not move the object, so callers can fill the record after adding it.
template <class T>
T* Add(OwningList<CObject>& list)
{
    auto rec = std::make_unique<T>();
    T* raw = rec.get();
    list.push_back(std::move(rec));
    return raw;
}

// MakeLine("0101", 0.25) is the line that LineBytes spells out. m_nVersion is not set here and is
// stored as 10.
CQDZMO MakeLine(const std::string& code, double content)
{
    CQDZMO line;
    line.m_nKind = 2;
    line.m_strCode = code;
    line.m_strContentCoef = "*1.1";
    line.m_strContentExpr = "HL*2";
    line.m_dContent = content;
    line.m_strPriceExpr = "DJ+1";
    line.m_dPrice = 300;
    line.m_strCategory = "人工";
    line.m_strNature = "主材";
    return line;
}

// An item with a distinct value in every stored field.
void FillItem(CQDDEO& item)
{
    item.m_nKind = 3;
    item.m_strCode = "1-1";
    item.m_strName = "挖土方";
    item.m_strUnit = "m3";
    item.m_strContentExpr = "1.1";
    item.m_strQuantityExpr = "12";
    item.m_strFeeCategory = "FC";
    item.m_strLabourCoef = "*2";
    item.m_strMaterialCoef = "*3";
    item.m_strMachineCoef = "*4";
    item.m_strUnitCoef = "*5";
    // The convert note is stored twice, after the unit coefficient and again near the end, so "N"
    // shows up in two places in the expected bytes.
    item.m_strConvertNote = "N";
    item.m_strReservedExpr = "R";
    item.m_dReserved1 = 1;
    item.m_dReserved2 = 2;
    item.m_dReserved3 = 3;
    item.m_dReserved4 = 4;
    item.m_dReserved5 = 5;
    // These flags and the two reserved ints are each stored as an I32, in the order hole, rates
    // edited, steel, formwork, reserved 1, reserved 2.
    item.m_bHole = 1;
    item.m_bRatesEdited = 0;
    item.m_bSteel = 1;
    item.m_bFormwork = 0;
    item.m_nReserved1 = 7;
    item.m_nReserved2 = 8;
    item.m_strMarks = "0M";
    item.m_dManageRate = 6.5;
    item.m_strManageBase = "JS4";
    item.m_dProfitRate = 7.5;
    item.m_strProfitBase = "JS5";
    item.m_dRiskRate = 8.5;
    item.m_strRiskBase = "JS6";
    item.m_bCategoryEdited = 1;
}

Bytes LineBytes()
{
    // Stored order: version 10, kind, code, content coefficient, content expression, content,
    // price expression, price, category, nature.
    return ByteBuilder()
        .I32(10).I32(2).Text("0101").Text("*1.1").Text("HL*2").F64(0.25).Text("DJ+1").F64(300)
        .Text("\xC8\xCB\xB9\xA4")   // 人工
        .Text("\xD6\xF7\xB2\xC4");  // 主材
}

// A default item's stored fields before its sub-line list.
ByteBuilder DefaultItemHead()
{
    ByteBuilder b;
    // A default item stores version 11, an empty code, name and unit, content "1", quantity "0",
    // kNoFee, four "*1" coefficients, an empty first note and "0" as the reserved expression.
    b.I32(11).I32(0).Text("").Text("").Text("").Text("1").Text("0").Text(kNoFee)
        .Text("*1").Text("*1").Text("*1").Text("*1").Text("").Text("0");
    for (int i = 0; i < 5; ++i) b.F64(0);
    for (int i = 0; i < 6; ++i) b.I32(0);
    // Next come marks "0", three rate and base pairs of 0 and "0", kProfitClass3, the empty second
    // note and the category-edited flag. The two-byte sub-line count is left for callers to add.
    b.Text("0").F64(0).Text("0").F64(0).Text("0").F64(0).Text("0").Text(kProfitClass3).Text("")
        .I32(0);
    return b;
}

TEST(QuotaRecordsBytes, QuotaItemInStoredOrderWithFirstSubLineClassTag)
{
    CQDDEO item;
    FillItem(item);
    Add<CQDZMO>(item.m_pSubLines)->CopyFrom(MakeLine("0101", 0.25));
    CArchive ar;
    item.Serialize(ar);

    // The tail is the count 01 00, then the first sub-line's new-class tag (FFFF, schema 1, name
    // length 6 and the class name), then the line's fields with no further tag.
    const Bytes expected = ByteBuilder()
        .I32(11).I32(3)
        .Text("1-1").Text("\xCD\xDA\xCD\xC1\xB7\xBD").Text("m3").Text("1.1").Text("12").Text("FC")
        .Text("*2").Text("*3").Text("*4").Text("*5").Text("N").Text("R")
        .F64(1).F64(2).F64(3).F64(4).F64(5)
        .I32(1).I32(0).I32(1).I32(0).I32(7).I32(8)
        .Text("0M")
        .F64(6.5).Text("JS4").F64(7.5).Text("JS5").F64(8.5).Text("JS6")
        .Text(kProfitClass3).Text("N")
        .I32(1)
        .HexBytes("01 00 FF FF 01 00 06 00 43 51 44 5A 4D 4F")
        .Raw(LineBytes());
    EXPECT_EQ(Hex(ar.Buffer()), Hex(expected));
    // The stored version matches the first I32 of the expected bytes.
    EXPECT_EQ(item.m_nVersion, 11);
}

TEST(QuotaRecordsBytes, DefaultsAsStored)
{
    CQDDEO item;
    // A default item is the default head plus a 16-bit zero sub-line count.
    EXPECT_EQ(Hex(Dump(item)), Hex(DefaultItemHead().U16(0)));

    CHLO product;
    // A default product stores version 10, kind 0, ten empty texts as ten zero length bytes, "HL"
    // and "DJ" with zero values, an empty nature, and an I32 component count. That count is a
    // plain count, unlike the sub-line list's 16-bit collection count.
    EXPECT_EQ(Hex(Dump(product)),
              Hex(ByteBuilder().I32(10).I32(0).Raw(std::string(10, '\0')).Text("HL").F64(0)
                      .Text("DJ").F64(0).Text("").I32(0)));

    CQDZMO line;
    EXPECT_EQ(Hex(Dump(line)), Hex(ByteBuilder().I32(10).I32(0).Text("").Text("*1").Text("HL")
                                       .F64(0).Text("DJ").F64(0).Text("").Text("")));
}

TEST(QuotaRecordsBytes, SemiFinishedProductInStoredOrder)
{
    CHLO p;
    p.m_nKind = 4;
    p.m_strCode = "C";
    p.m_strName = "N";
    p.m_strUnit = "U";
    p.m_strCementGrade = "CG";
    p.m_strCategory = "CA";
    p.m_strConcreteGrade = "20";
    p.m_strPumping = "PU";
    p.m_strAggregateSize = "AS";
    p.m_strAggregateKind = "AK";
    p.m_strImpermeability = "IM";
    p.m_strContentExpr = "HL*3";
    p.m_dContent = 1.25;
    p.m_strPriceExpr = "DJ*2";
    p.m_dPrice = 210;
    p.m_strNature = "NA";
    p.m_dReserved = 99;  // never stored
    auto comp = std::make_unique<CQDZMO>(MakeLine("0101", 0.25));
    p.m_pComponents.push_back(std::move(comp));

    // The components follow the I32 count as bare line records with no class tag. m_dReserved does
    // not appear anywhere in the bytes.
    EXPECT_EQ(Hex(Dump(p)),
              Hex(ByteBuilder().I32(10).I32(4).Text("C").Text("N").Text("U").Text("CG").Text("CA")
                      .Text("20").Text("PU").Text("AS").Text("AK").Text("IM").Text("HL*3").F64(1.25)
                      .Text("DJ*2").F64(210).Text("NA").I32(1).Raw(LineBytes())));
}

// The class and object numbering runs over the whole file: after the first
// item's line (class 1, object 2) and many products (class 3), a line under a
// much later item carries the short class tag 0x8001.
TEST(QuotaRecordsBytes, LaterLineCarriesShortClassTag)
{
    // One archive serves all the items, so class and object numbers carry over from one Serialize
    // call to the next.
    CArchive ar;
    CQDDEO first;
    Add<CQDZMO>(first.m_pSubLines);
    first.Serialize(ar);
    for (int i = 0; i < 200; ++i) {
        CQDDEO withProduct;
        Add<CHLO>(withProduct.m_pSubLines);
        withProduct.Serialize(ar);
    }
    const std::size_t lastStart = ar.Buffer().size();
    CQDDEO last;
    Add<CQDZMO>(last.m_pSubLines)->CopyFrom(MakeLine("0101", 0.25));
    last.Serialize(ar);

    const Bytes tail(ar.Buffer().begin() + lastStart, ar.Buffer().end());
    // Tag 0x8001 is 0x8000 plus class number 1, the class of the first item's line, written low
    // byte first as 01 80.
    EXPECT_EQ(Hex(tail), Hex(DefaultItemHead().HexBytes("01 00 01 80").Raw(LineBytes())));
    // The products: the first brings class CHLO (number 3), the rest use 0x8003.
    const Bytes second = ByteBuilder().U16(1).U16(0x8003);
    EXPECT_NE(std::search(ar.Buffer().begin(), ar.Buffer().end(), second.begin(), second.end()),
              ar.Buffer().end());
}

// A top item with every kind of sub-line, a nested item with its own lines,
// and a nested item inside that.
void BuildNested(CQDDEO& top)
{
    // The top sub-lines are L1, a product, a nested item and L2. The nested item holds a line, a
    // product with a default component, and a deeper item with one line, giving three levels.
    FillItem(top);
    top.m_strConvertNote = "换算:人工*1.2";
    Add<CQDZMO>(top.m_pSubLines)->CopyFrom(MakeLine("L1", 0.5));
    CHLO* mix = Add<CHLO>(top.m_pSubLines);
    mix->m_strCode = "80210001";
    mix->m_strName = "C20混凝土";
    mix->m_strConcreteGrade = "20";
    mix->m_strAggregateSize = "40";
    mix->m_strAggregateKind = "碎石";
    mix->m_strImpermeability = "P6";
    mix->m_strPumping = "泵送";
    mix->m_strCementGrade = "32.5";
    mix->m_dContent = 1.015;
    mix->m_dPrice = 210.37;
    mix->m_pComponents.push_back(std::make_unique<CQDZMO>(MakeLine("0401", 0.33)));
    mix->m_pComponents.push_back(std::make_unique<CQDZMO>(MakeLine("0403", 0.67)));
    CQDDEO* nested = Add<CQDDEO>(top.m_pSubLines);
    nested->m_strCode = "2-5";
    nested->m_strConvertNote = "nested";
    Add<CQDZMO>(nested->m_pSubLines)->CopyFrom(MakeLine("N1", 2));
    Add<CHLO>(nested->m_pSubLines)->m_pComponents.push_back(std::make_unique<CQDZMO>());
    CQDDEO* deeper = Add<CQDDEO>(nested->m_pSubLines);
    deeper->m_strCode = "3-7";
    Add<CQDZMO>(deeper->m_pSubLines)->CopyFrom(MakeLine("D1", 3));
    Add<CQDZMO>(top.m_pSubLines)->CopyFrom(MakeLine("L2", 4));
}

// Collects each record's runtime class name, so a read-back list can be checked for its concrete
// types.
std::vector<std::string> ClassNames(const OwningList<CObject>& list)
{
    std::vector<std::string> names;
    for (const auto& o : list) names.push_back(o->GetRuntimeClass()->m_lpszClassName);
    return names;
}

TEST(QuotaRecordsRoundTrip, NestedItemReadsBackAsWritten)
{
    CQDDEO top;
    BuildNested(top);
    // m_dAmount is not stored, so the read copy holds 0.
    top.m_dAmount = 55;  // run time: not stored
    CQDDEO second;
    Add<CQDZMO>(second.m_pSubLines)->CopyFrom(MakeLine("S1", 1));
    Add<CHLO>(second.m_pSubLines);

    CArchive ar;
    top.Serialize(ar);
    // Both items share one numbering, so they must be read back in the same order from the same
    // archive.
    second.Serialize(ar);

    CArchive in(ar.Buffer());
    CQDDEO readTop, readSecond;
    readTop.Serialize(in);
    readSecond.Serialize(in);
    ASSERT_FALSE(in.Failed()) << in.FailReason();
    EXPECT_TRUE(in.AtEnd());

    // Comparing dumps checks every stored field at once, nested lists included.
    EXPECT_EQ(Dump(readTop), Dump(top));
    EXPECT_EQ(Dump(readSecond), Dump(second));
    EXPECT_EQ(readTop.m_nVersion, 11);
    EXPECT_EQ(readTop.m_strConvertNote, "换算:人工*1.2");
    EXPECT_EQ(readTop.m_dReserved5, 5);
    EXPECT_EQ(readTop.m_strReservedExpr, "R");
    EXPECT_EQ(readTop.m_nReserved2, 8);
    EXPECT_EQ(readTop.m_strMarks, "0M");
    EXPECT_EQ(readTop.m_bHole + readTop.m_bSteel, 2);
    EXPECT_EQ(readTop.m_bRatesEdited, 0);
    EXPECT_EQ(readTop.m_bCategoryEdited, 1);
    EXPECT_EQ(readTop.m_dAmount, 0);
    EXPECT_EQ(ClassNames(readTop.m_pSubLines),
              (std::vector<std::string>{"CQDZMO", "CHLO", "CQDDEO", "CQDZMO"}));
    EXPECT_EQ(static_cast<CQDZMO&>(*readTop.m_pSubLines[3]).m_strCode, "L2");

    auto& mix = static_cast<CHLO&>(*readTop.m_pSubLines[1]);
    EXPECT_EQ(mix.m_strAggregateKind, "碎石");
    EXPECT_EQ(mix.m_strPumping, "泵送");
    ASSERT_EQ(mix.m_pComponents.size(), 2u);
    EXPECT_EQ(mix.m_pComponents[1]->m_strCode, "0403");

    auto& nested = static_cast<CQDDEO&>(*readTop.m_pSubLines[2]);
    EXPECT_EQ(nested.m_strConvertNote, "nested");
    // Reading leaves the nested item's parent pointer null.
    EXPECT_EQ(nested.m_pParentItem, nullptr);
    EXPECT_EQ(ClassNames(nested.m_pSubLines), (std::vector<std::string>{"CQDZMO", "CHLO", "CQDDEO"}));
    auto& deeper = static_cast<CQDDEO&>(*nested.m_pSubLines[2]);
    EXPECT_EQ(deeper.m_strCode, "3-7");
    ASSERT_EQ(deeper.m_pSubLines.size(), 1u);
    EXPECT_EQ(static_cast<CQDZMO&>(*deeper.m_pSubLines[0]).m_dContent, 3);
}

// The note is stored twice; when the copies differ, the second wins.
TEST(QuotaRecordsRoundTrip, SecondConvertNoteWins)
{
    CQDDEO item;
    item.m_strConvertNote = "N1";
    Bytes bytes = Dump(item);
    const Bytes note = ByteBuilder().Text("N1");
    auto first = std::search(bytes.begin(), bytes.end(), note.begin(), note.end());
    ASSERT_NE(first, bytes.end());
    auto second = std::search(first + 1, bytes.end(), note.begin(), note.end());
    ASSERT_NE(second, bytes.end());
    // Text("N1") is the length byte 02 followed by N and 1, so index 2 is the digit. The second
    // search starts past the first match so that it finds the other copy.
    second[2] = '2';

    CArchive in(bytes);
    CQDDEO read;
    read.Serialize(in);
    ASSERT_FALSE(in.Failed());
    EXPECT_EQ(read.m_strConvertNote, "N2");

    // Now only the first copy differs, and the read still gives N1, so the value read first is
    // overwritten by the second copy.
    first[2] = '0';  // the first copy alone changes nothing
    second[2] = '1';
    CArchive in2(bytes);
    CQDDEO read2;
    read2.Serialize(in2);
    EXPECT_EQ(read2.m_strConvertNote, "N1");
}

TEST(QuotaRecordsCopy, QuotaItemCopiesDeepWithNoteAndRunTimeResults)
{
    CQDDEO src;
    BuildNested(src);
    int parentDummy = 0;
    // These pointers are only compared and never followed, so any two distinct addresses will do.
    // CopyFrom copies them as plain addresses.
    src.m_pParentItem = reinterpret_cast<CQDXMO*>(&parentDummy);
    src.m_pParentPart = reinterpret_cast<CWNBFO*>(&parentDummy + 1);
    src.m_nSpeciality = 1;
    src.m_dUnitPrice = 12.34;
    src.m_dHoleLabourDays = 0.5;
    src.m_dDirectUnit = 7;
    src.m_pWorkLines.push_back(std::make_unique<CQDZMO>());

    CQDDEO dst;
    // dst's existing sub-line is replaced. Its work list is left alone, so src's work line is not
    // copied into it.
    Add<CQDZMO>(dst.m_pSubLines);  // replaced, not kept
    Add<CHLO>(dst.m_pWorkLines);   // the work list is left alone
    dst.CopyFrom(src);

    // A product among the sub-lines is copied by its own rule: without the
    // five mix texts. Everything else stored matches.
    auto& mixCopy = static_cast<CHLO&>(*dst.m_pSubLines[1]);
    EXPECT_EQ(mixCopy.m_strCementGrade, "32.5");
    EXPECT_EQ(mixCopy.m_strConcreteGrade + mixCopy.m_strPumping, "");
    auto& mix = static_cast<CHLO&>(*src.m_pSubLines[1]);
    // Clearing the five texts in src makes its dump comparable with the copy's, which lacks them.
    for (std::string* text : {&mix.m_strConcreteGrade, &mix.m_strAggregateSize,
                              &mix.m_strAggregateKind, &mix.m_strImpermeability, &mix.m_strPumping})
        text->clear();
    EXPECT_EQ(Dump(dst), Dump(src));
    EXPECT_EQ(dst.m_strConvertNote, src.m_strConvertNote);
    EXPECT_EQ(dst.m_pParentItem, src.m_pParentItem);
    EXPECT_EQ(dst.m_pParentPart, src.m_pParentPart);
    // Run-time results such as speciality, unit price, hole labour days and direct unit are copied
    // even though they are not stored.
    EXPECT_EQ(dst.m_nSpeciality, 1);
    EXPECT_EQ(dst.m_dUnitPrice, 12.34);
    EXPECT_EQ(dst.m_dHoleLabourDays, 0.5);
    EXPECT_EQ(dst.m_dDirectUnit, 7);
    ASSERT_EQ(ClassNames(dst.m_pWorkLines), std::vector<std::string>{"CHLO"});
    ASSERT_EQ(dst.m_pSubLines.size(), 4u);

    // Deep: the copy's nested lines are its own.
    auto& nestedCopy = static_cast<CQDDEO&>(*dst.m_pSubLines[2]);
    EXPECT_NE(&nestedCopy, src.m_pSubLines[2].get());
    // Renaming the copy's nested line leaves the source's at "N1", so the copy shares no records
    // with the source.
    static_cast<CQDZMO&>(*nestedCopy.m_pSubLines[0]).m_strCode = "changed";
    EXPECT_EQ(static_cast<CQDZMO&>(*static_cast<CQDDEO&>(*src.m_pSubLines[2]).m_pSubLines[0]).m_strCode,
              "N1");
}

TEST(QuotaRecordsCopy, ItemCopiedFromItsOwnSubLine)
{
    CQDDEO top;
    BuildNested(top);
    auto& nested = static_cast<CQDDEO&>(*top.m_pSubLines[2]);
    const Bytes nestedBytes = Dump(nested);
    // nestedBytes is taken before the call because nested sits in the sub-line list that CopyFrom
    // replaces.
    top.CopyFrom(nested);  // the source goes with the old sub-lines
    EXPECT_EQ(Dump(top), nestedBytes);

    CQDDEO same;
    BuildNested(same);
    const Bytes before = Dump(same);
    // Copying an item onto itself leaves its stored fields unchanged.
    same.CopyFrom(same);
    EXPECT_EQ(Dump(same), before);
}

TEST(QuotaRecordsCopy, ProductCopyLeavesTheFiveMixTexts)
{
    CQDDEO holder;
    BuildNested(holder);
    auto& src = static_cast<CHLO&>(*holder.m_pSubLines[1]);
    // These three doubles are not among the product's stored fields, yet CopyFrom carries them
    // over.
    src.m_dReserved = 3.5;
    src.m_dContentValue = 1.1;
    src.m_dPriceValue = 2.2;
    src.m_strNature = "NA";
    src.m_strCategory = "普通砼";

    CHLO dst;
    dst.m_strConcreteGrade = "keep1";
    dst.m_strAggregateSize = "keep2";
    dst.m_strAggregateKind = "keep3";
    dst.m_strImpermeability = "keep4";
    dst.m_strPumping = "keep5";
    // dst starts with one default component and ends with src's two, so the components are
    // replaced, not appended.
    dst.m_pComponents.push_back(std::make_unique<CQDZMO>());
    dst.CopyFrom(src);

    EXPECT_EQ(dst.m_strCode, src.m_strCode);
    EXPECT_EQ(dst.m_strName, src.m_strName);
    EXPECT_EQ(dst.m_strCementGrade, "32.5");
    EXPECT_EQ(dst.m_dReserved, 3.5);
    EXPECT_EQ(dst.m_dContent, src.m_dContent);
    EXPECT_EQ(dst.m_dContentValue, 1.1);
    EXPECT_EQ(dst.m_dPrice, src.m_dPrice);
    EXPECT_EQ(dst.m_dPriceValue, 2.2);
    EXPECT_EQ(dst.m_strNature, "NA");
    EXPECT_EQ(dst.m_strCategory, "普通砼");
    // The five mix texts keep dst's own values, while the other fields checked above come from
    // src.
    EXPECT_EQ(dst.m_strConcreteGrade, "keep1");
    EXPECT_EQ(dst.m_strAggregateSize, "keep2");
    EXPECT_EQ(dst.m_strAggregateKind, "keep3");
    EXPECT_EQ(dst.m_strImpermeability, "keep4");
    EXPECT_EQ(dst.m_strPumping, "keep5");
    ASSERT_EQ(dst.m_pComponents.size(), 2u);
    // The components are new objects that hold the same stored fields.
    EXPECT_NE(dst.m_pComponents[0].get(), src.m_pComponents[0].get());
    EXPECT_EQ(Dump(*dst.m_pComponents[1]), Dump(*src.m_pComponents[1]));

    CQDZMO line = MakeLine("X", 1);
    line.m_dContentValue = 4;
    line.m_dPriceValue = 5;
    CQDZMO lineCopy;
    lineCopy.CopyFrom(line);
    // A plain line copy carries every stored field plus the content and price values.
    EXPECT_EQ(Dump(lineCopy), Dump(line));
    EXPECT_EQ(lineCopy.m_dContentValue, 4);
    EXPECT_EQ(lineCopy.m_dPriceValue, 5);
}

TEST(QuotaRecordsMaterial, ItemMadeFromMaterial)
{
    CXCLO mat;
    mat.m_nVersion = 11;
    mat.m_nKind = 2;
    mat.m_strCode = "0101001";
    mat.m_strName = "水泥";
    mat.m_strSpec = "32.5";
    mat.m_strUnit = "t";
    mat.m_dBasePrice = 300;
    mat.m_dPrice = 320.5;
    mat.m_strCategory = "材料";
    mat.m_strNature = "主材";

    CQDDEO item;
    BuildNested(item);
    // The item starts with BuildNested's four sub-lines, and InitAsMaterial leaves only the one
    // line made from the material.
    item.InitAsMaterial(mat);
    EXPECT_EQ(item.m_nVersion, 11);
    EXPECT_EQ(item.m_nKind, 2);
    EXPECT_EQ(item.m_strCode, "0101001");
    EXPECT_EQ(item.m_strName, "水泥");
    EXPECT_EQ(item.m_strUnit, "t");
    // Speciality becomes 8, and the direct unit takes the material's price of 320.5, not its base
    // price of 300.
    EXPECT_EQ(item.m_nSpeciality, 8);
    EXPECT_EQ(item.m_dDirectUnit, 320.5);
    ASSERT_EQ(ClassNames(item.m_pSubLines), std::vector<std::string>{"CQDZMO"});

    const auto& line = static_cast<CQDZMO&>(*item.m_pSubLines[0]);
    EXPECT_EQ(line.m_nVersion, 11);
    EXPECT_EQ(line.m_nKind, 2);
    EXPECT_EQ(line.m_strCode, "0101001");
    // The line stands for one unit of the material: content and content value 1, price 320.5, and
    // the default expressions HL, *1 and DJ.
    EXPECT_EQ(line.m_dContent, 1.0);
    EXPECT_EQ(line.m_dContentValue, 1.0);
    EXPECT_EQ(line.m_dPrice, 320.5);
    EXPECT_EQ(line.m_strCategory, "材料");
    EXPECT_EQ(line.m_strNature, "主材");
    EXPECT_EQ(line.m_strContentExpr, "HL");
    EXPECT_EQ(line.m_strContentCoef, "*1");
    EXPECT_EQ(line.m_strPriceExpr, "DJ");
}

}  // namespace
