// Field definitions: wire text of every data type and conversion in both decimal
// separators, the buffer rules of pasting and extracting, the currency default
// value, deep copies, lookups and the editor hook.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/com/ansi.h"
#include "platform/com/locale.h"
#include "zelvani/model/EditorHook.h"
#include "zelvani/model/QAVZLVFieldDef.h"

namespace zelvani {
namespace {

// Short aliases for the data-type constants, so that each table row below fits on one line.
constexpr LONG S = qzlvdaString, C = qzlvdaChar, B = qzlvdaBool, CU = qzlvdaCurrency, I = qzlvdaInteger,
               D = qzlvdaDate, T = qzlvdaTime;
// Short aliases for the conversion flags; a row combines them with |, as in H | ZP for hundredths
// with zero padding.
constexpr LONG SD = qzlvdcShortDate, H = qzlvdcHundredths, TH = qzlvdcThousands, SG = qzlvdcSigned,
               ZP = qzlvdcZeroPadded, LJ = qzlvdcLeftJustify, RJ = qzlvdcRightJustify, HX = qzlvdcHex,
               ST = qzlvdcStringTerminated, FIT = qzlvdcFitFieldToData;

// Widens UTF-8 source text into a string Variant, so rows can spell non-ASCII characters directly
// in the source.
Variant Str(const char* utf8) { return Variant::Str(Utf8ToWide(utf8)); }
// An amount is a count of ten-thousandths: Money(125000) is 12.5 and Money(1250) is 0.125.
Variant Money(std::int64_t tenThousandths) { return Variant::Cy(CY{tenThousandths}); }
// Builds an OLE DATE from calendar parts; a time-only value uses 1899-12-30, the DATE zero day, as
// its date.
DATE MakeDate(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  // The third SYSTEMTIME slot is the day of the week, left at 0; the day of the month comes
  // fourth.
  SYSTEMTIME st{static_cast<WORD>(y), static_cast<WORD>(m), 0, static_cast<WORD>(d),
                static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s), static_cast<WORD>(ms)};
  DATE out = 0;
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value; a
  // rejected date records a failure and returns 0.
  EXPECT_TRUE(SystemTimeToVariantTime(&st, &out));
  return out;
}
// Wraps MakeDate in a date Variant for the table rows.
Variant When(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return Variant::Date(MakeDate(y, m, d, h, mi, s, ms));
}

// Sets the five properties the conversion tests vary. Offset is 1-based: with offset 3, a
// two-character paste into "ABCDEF" lands on indexes 2 and 3 and gives "ABxyEF".
ComPtr<TQAVZLVFieldDef> Field(LONG type, LONG conversions, LONG size, const char* separator = "", LONG offset = 1) {
  auto f = com::MakeObject<TQAVZLVFieldDef>();
  f->SetDataType(type);
  f->SetConversions(conversions);
  f->SetSize(size);
  f->SetSeparator(separator);
  f->SetOffset(offset);
  return f;
}

// Two values are the same when their types and contents match.
testing::AssertionResult SameValue(const VARIANT& a, const VARIANT& b) {
  // Values of different types are never the same, even if their contents would compare equal.
  bool same = a.vt == b.vt;
  // Only the five types these tests produce are compared by content; any other matching type, such
  // as Empty against Empty or Null against Null, counts as the same through the default branch.
  if (same) switch (a.vt) {
      case VT_BSTR: same = BstrView(a.bstrVal) == BstrView(b.bstrVal); break;
      case VT_I4: same = a.lVal == b.lVal; break;
      case VT_CY: same = a.cyVal == b.cyVal; break;
      case VT_BOOL: same = a.boolVal == b.boolVal; break;
      case VT_DATE: same = a.date == b.date; break;
      default: break;
    }
  if (same) return testing::AssertionSuccess();
  // Both values are converted to text only to build a readable failure message; the result of the
  // conversion is not checked.
  Variant ta, tb;
  VariantChangeType(&ta, &a, 0, VT_BSTR);
  VariantChangeType(&tb, &b, 0, VT_BSTR);
  return testing::AssertionFailure() << "vt " << a.vt << " '" << WideToUtf8(BstrView(ta.bstrVal)) << "' vs vt "
                                     << b.vt << " '" << WideToUtf8(BstrView(tb.bstrVal)) << "'";
}

// Every conversion test runs with "." and with "," as the decimal separator.
FormatSettings Locale(char16_t decimal) {
  // Builds the format settings for one decimal separator.
  FormatSettings fs;
  fs.DecimalSeparator = decimal;
  // The thousand separator always differs from the decimal one: "," next to ".", and a blank next
  // to ",".
  fs.ThousandSeparator = decimal == u'.' ? u',' : u' ';
  return fs;
}

// Runs each test once per decimal separator; locale_ is built from the parameter before the test
// body runs and lives as long as the fixture.
class FieldConversionTest : public testing::TestWithParam<char16_t> {
 protected:
  ScopedFormatSettings locale_{Locale(GetParam())};
  // Chooses which expected column of a row applies to the current run.
  bool Comma() const { return GetParam() == u','; }
};

// Names the two instantiations Dot and Comma instead of numbering them.
INSTANTIATE_TEST_SUITE_P(DecimalSeparators, FieldConversionTest, testing::Values(u'.', u','),
                         [](const auto& info) { return info.param == u'.' ? "Dot" : "Comma"; });

// The text pasted with "." and with "," as the decimal separator; null when
// the paste fails.
struct PasteRow {
  // The field under test: data type, conversion flags, Size and Separator.
  LONG type, conversions, size;
  const char* separator;
  Variant value;
  // Expected wire text; kFails means Paste returns false and writes nothing.
  const char* dot;
  const char* comma;
};
// A null text marks a row whose paste must fail.
constexpr const char* kFails = nullptr;

TEST_P(FieldConversionTest, PasteGivesTheWireTextOfEveryTypeAndConversion) {
  // Builds a row whose wire text is the same in both locales.
  auto same = [](LONG type, LONG conv, LONG size, const char* sep, Variant v, const char* text) {
    return PasteRow{type, conv, size, sep, std::move(v), text, text};
  };
  // Traces of the currency rows: Money(1250) is 0.125, which in hundredths is 12.5 and rounds to
  // 12. Money(10150) gives 101.5, which rounds to 102. Money(-26750) gives -267.5, which rounds to
  // -268. Money(50) and Money(150) give 0.5 and 1.5, which round to 0 and 2. With TH, Money(10015)
  // gives 1001.5, which rounds to 1002. Cut values keep their leading characters: 123456 in four
  // places is "1234", and hex 1000 in two places is "10".
  const std::vector<PasteRow> rows = {
      // Strings and characters: cut or padded to Size.
      same(S, 0, 5, "", Str("ABCDEFG"), "ABCDE"), same(S, 0, 5, "", Str("AB"), "AB   "),
      same(S, 0, 3, "", Variant::Null(), "   "), same(S, 0, 3, "", Str("ż"), "\xBF  "),
      same(S, LJ, 4, "", Str("AB"), "AB  "), same(S, RJ, 5, "", Str(" AB "), "   AB"),
      same(S, ST, 6, ";", Str("ABC"), "ABC;  "), same(S, ST, 6, ";", Str("ABCDEF"), "ABCDEF"),
      same(S, FIT, 5, "|", Str("AB"), "AB   |"), same(S, FIT, 3, "|", Str("ABCDE"), "ABC|"),
      same(C, 0, 3, "", Str("XYZ"), "X  "), same(C, 0, 1, "", Variant::I4(72), "7"),
      same(C, 0, 1, "", Variant(), " "),
      // Booleans: "1" for anything that coerces to True.
      same(B, 0, 1, "", Variant::Bool(true), "1"), same(B, 0, 1, "", Variant::Bool(false), "0"),
      same(B, 0, 1, "", Variant::I4(5), "1"), same(B, 0, 1, "", Str("True"), "1"),
      same(B, 0, 1, "", Str("-1"), "1"), same(B, 0, 1, "", Str("false"), "0"),
      same(B, 0, 1, "", Str("yes"), "0"), same(B, 0, 2, "", Variant::Null(), "0 "),
      // Currency: "." on the wire in every locale; hundredths and thousands
      // round the exact decimal value, halves to even.
      same(CU, 0, 6, "", Money(125000), "12.5  "), same(CU, 0, 6, "", Variant::R8(0.25), "0.25  "),
      same(CU, H, 6, "", Money(125000), "1250  "), same(CU, H, 4, "", Money(1250), "12  "),
      same(CU, H, 4, "", Money(10150), "102 "), same(CU, H, 6, "", Variant::R8(1.015), "102   "),
      same(CU, H, 6, "", Str("1.015"), "102   "), same(CU, H, 6, "", Money(-26750), "-268  "),
      same(CU, H, 6, "", Money(50), "0     "), same(CU, H, 6, "", Money(150), "2     "),
      same(CU, H, 6, "", Variant::I4(3), "300   "), same(CU, H, 6, "", Str("abc"), "0     "),
      same(CU, H, 6, "", Variant::Null(), "0     "),
      same(CU, H, 12, "", Str("1e30"), "1e30        "),  // beyond 64 bits: left as it was
      same(CU, TH, 8, "", Money(10005), "1000    "), same(CU, TH, 8, "", Money(10015), "1002    "),
      same(CU, H | TH, 8, "", Money(15000), "150000  "), same(CU, H | ZP, 6, "", Money(125000), "001250"),
      same(CU, H | RJ, 6, "", Money(125000), "  1250"), same(CU, ZP, 6, "", Money(125000), "0012.5"),
      same(CU, SG | H, 6, "", Money(-125000), "-1250 "),
      // Integers.
      same(I, ZP, 4, "", Variant::I4(42), "0042"), same(I, RJ, 4, "", Variant::I4(42), "  42"),
      same(I, ZP, 4, "", Variant::I4(-5), "00-5"), same(I, 0, 4, "", Variant::I4(123456), "1234"),
      same(I, ZP, 6, "", Str("1e3"), "0001e3"), same(I, ZP, 4, "", Str("abc"), kFails),
      same(I, ZP, 4, "", Variant::Null(), kFails), same(I, HX, 4, "", Variant::I4(255), "00FF"),
      same(I, HX, 4, "", Str(" 255 "), "00FF"), same(I, HX, 8, "", Variant::I4(-1), "FFFFFFFF"),
      same(I, HX, 4, "", Variant::I4(-1), "FFFF"), same(I, HX, 2, "", Variant::I4(4096), "10"),
      same(I, HX, 4, "", Str("12x"), kFails), same(I, HX, 4, "", Money(25000), kFails),
      same(I, HX, 4, "", Str("4294967296"), kFails), same(I, HX | ST, 6, ";", Variant::I4(255), kFails),
      // Dates and times.
      same(D, 0, 8, "", When(2024, 3, 7), "20240307"), same(D, SD, 6, "", When(2024, 3, 7), "240307"),
      same(D, SD | ZP, 6, "", When(2024, 3, 7), "240307"), same(D, 0, 8, "", Str("2024-03-07"), "20240307"),
      same(D, 0, 8, "", When(1999, 12, 31, 23, 59), "19991231"), same(D, 0, 8, "", Variant::Null(), kFails),
      same(D, 0, 8, "", Str("xyz"), kFails), same(T, 0, 4, "", When(2024, 3, 7, 13, 59, 59, 600), "1359"),
      same(T, 0, 4, "", When(1899, 12, 30, 0, 5), "0005"), same(T, 0, 4, "", Str("xyz"), kFails),
      // No data type.
      same(0, 0, 4, "", Str("AB"), kFails), same(8, 0, 4, "", Str("AB"), kFails),
      // Numbers in text follow the locale's decimal separator.
      {S, 0, 6, "", Money(15000), "1.5   ", "1,5   "}, {S, ZP, 6, "", Money(15000), "0001.5", "0001,5"},
      {I, 0, 6, "", Variant::R8(2.5), "2.5   ", "2,5   "}, {CU, 0, 6, "", Str("12,5"), "12,5  ", "12.5  "},
      {CU, H, 6, "", Str("1,015"), "0     ", "102   "}, {CU, ZP, 6, "", Str("12,5"), kFails, "0012.5"},
      {CU, ZP, 6, "", Str("12.5"), "0012.5", kFails}, {S, ZP, 6, "", Str("12.5"), "0012.5", kFails},
  };
  // Each row pastes into a fresh 32-character buffer of '#', so any write outside the field's own
  // places shows up as a changed '#'.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const PasteRow& r = rows[k];
    // The locale column picks the text; a null text also decides the expected return value below.
    const char* expected = Comma() ? r.comma : r.dot;
    std::string buffer(32, '#');
    // Paste must return true exactly when the row expects some text.
    EXPECT_EQ(Field(r.type, r.conversions, r.size, r.separator)->Paste(buffer, r.value), expected != nullptr)
        << "row " << k;
    // For a failing row the expected text is empty, so all 32 characters must still be '#'. For
    // the row S,0,5 with "AB", the buffer must be "AB   " followed by 27 '#'.
    const std::string text = expected ? expected : "";
    EXPECT_EQ(buffer, text + std::string(32 - text.size(), '#')) << "row " << k;
  }
}

// The value read with "." and with "," as the decimal separator: Empty when
// nothing is read, Null when the text is no value of the field's type.
struct ExtractRow {
  // The field under test and the wire text placed into it.
  LONG type, conversions, size;
  const char* wire;
  // Expected value per locale: Empty means nothing is read, Null means the text is no value of the
  // field's type.
  Variant dot, comma;
};

TEST_P(FieldConversionTest, ExtractReadsEveryTypeAndConversion) {
  // Uses one expected value for both locales.
  auto same = [](LONG type, LONG conv, LONG size, const char* wire, Variant v) {
    return ExtractRow{type, conv, size, wire, v, v};
  };
  // Traces: CU with H reads "1250" as 12.50, which is Money(125000). TH reads "1234" as 1.234,
  // which is Money(12340). H | TH reads "12345678" as 123.45678, which rounds to ten-thousandths
  // as Money(1234568). With SD, "49" reads as 2049 and "50" as 1950. Amount texts that are no
  // number come back as the integer -1 and still count as read.
  const std::vector<ExtractRow> rows = {
      same(S, 0, 5, "AB\xFF" "C ", Str("ABC ")), same(S, 0, 3, "\xBF\xB9" "a", Str("żąa")),
      same(0, 0, 3, "A\xFF" "B", Str("AB")), same(C, 0, 3, "XYZ", Str("X")), same(C, 0, 0, "", Str("")),
      same(B, 0, 1, "1", Variant::Bool(true)), same(B, 0, 1, "x", Variant::Bool(false)),
      same(B, 0, 0, "", Variant::Bool(false)),
      same(CU, H, 6, "1250  ", Money(125000)), same(CU, SG | H, 6, "-  125", Money(-12500)),
      same(CU, H, 6, "- 125 ", Variant::I4(-1)),  // a sign apart from its digits is no number
      same(CU, 0, 6, "      ", Variant::I4(-1)),  // a blank field
      same(CU, 0, 6, "12.50 ", Money(125000)), same(CU, 0, 6, "1.5e2 ", Money(1500000)),
      same(CU, TH, 6, "1234  ", Money(12340)), same(CU, H | TH, 8, "12345678", Money(1234568)),
      same(CU, H, 6, "0.005 ", Money(0)), same(CU, 0, 22, "99999999999999999999  ", Variant::Null()),
      same(I, 0, 4, "  42", Variant::I4(42)), same(I, 0, 4, "-5  ", Variant::I4(-5)),
      same(I, 0, 4, "4 2 ", Variant()), same(I, 0, 12, "99999999999 ", Variant()),
      same(I, HX, 4, "00ff", Variant::I4(255)), same(I, HX, 2, "FF", Variant::I4(255)),
      same(I, HX, 8, "FFFFFFFF", Variant::I4(-1)), same(I, HX, 4, "0G1F", Variant::Null()),
      same(D, 0, 8, "20240307", When(2024, 3, 7)), same(D, SD, 6, "490101", When(2049, 1, 1)),
      same(D, SD, 6, "500101", When(1950, 1, 1)), same(D, 0, 8, "20241301", Variant::Null()),
      same(D, 0, 8, "20240230", Variant::Null()), same(D, 0, 8, "2024ab07", Variant::Null()),
      same(T, 0, 4, "1359", When(1899, 12, 30, 13, 59)), same(T, 0, 4, "2400", Variant::Null()),
      same(T, 0, 4, "12x0", Variant::Null()),
      // An amount has "." or the locale's decimal separator as its point and
      // no grouping: a "," is the point where the locale says so and makes no
      // number elsewhere, and neither does a blank inside the digits.
      {CU, 0, 6, "12,50 ", Variant::I4(-1), Money(125000)},
      {CU, 0, 6, "12,5  ", Variant::I4(-1), Money(125000)},
      {CU, 0, 6, "1,250 ", Variant::I4(-1), Money(12500)},
      {CU, 0, 6, "1 250 ", Variant::I4(-1), Variant::I4(-1)},
      {CU, 0, 8, "1.250,5 ", Variant::I4(-1), Variant::I4(-1)},
      {CU, 0, 8, "$12.50  ", Variant::I4(-1), Variant::I4(-1)},
      same(CU, 0, 6, " +2.5 ", Money(25000)), same(CU, SG, 6, "+ 2.5 ", Money(25000)),
  };
  // Each row is read through a field at offset 2 from the wire text wrapped in "<" and ">".
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const ExtractRow& r = rows[k];
    const Variant& expected = Comma() ? r.comma : r.dot;
    // Starts at 99, so a result that Extract leaves unset cannot pass by matching Empty or Null by
    // accident.
    Variant v = Variant::I4(99);
    // Offset 2 skips the "<"; the ">" lies just past the field, so reading one character too many
    // would show up in the value.
    const bool read = Field(r.type, r.conversions, r.size, "", 2)->Extract(std::string("<") + r.wire + ">", v);
    EXPECT_TRUE(SameValue(v, expected)) << "row " << k;
    // Extract's return value must be true exactly when something other than Empty or Null comes
    // back, so rows that expect I4(-1) count as read.
    EXPECT_EQ(read, !expected.IsEmpty() && !expected.IsNull()) << "row " << k;
  }
}

// Each value pasted by a field must come back unchanged when the same field extracts it.
TEST_P(FieldConversionTest, PastedValuesReadBack) {
  struct Row {
    LONG type, conversions, size;
    Variant value;
  };
  // Dates are at midnight and the time sits on day zero, because these fields write no seconds and
  // no other day, so only such values can come back equal.
  const std::vector<Row> rows = {
      {CU, H, 6, Money(125000)},   {CU, SG | H, 8, Money(-125000)}, {CU, 0, 8, Money(-1234)},
      {I, ZP, 6, Variant::I4(42)}, {I, HX, 4, Variant::I4(255)},    {B, 0, 1, Variant::Bool(true)},
      {D, SD, 6, When(2031, 5, 9)}, {D, 0, 8, When(1987, 11, 30)},  {T, 0, 4, When(1899, 12, 30, 7, 45)},
      {S, 0, 3, Str("ąbc")},       {C, 0, 1, Str("Z")},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // The field sits at offset 3 inside a buffer four characters longer than Size, with '#' on
    // both sides.
    auto f = Field(rows[k].type, rows[k].conversions, rows[k].size, "", 3);
    std::string buffer(rows[k].size + 4, '#');
    // ASSERT, because extracting after a failed paste would only repeat the failure.
    ASSERT_TRUE(f->Paste(buffer, rows[k].value)) << "row " << k;
    Variant back;
    EXPECT_TRUE(f->Extract(buffer, back)) << "row " << k;
    EXPECT_TRUE(SameValue(back, rows[k].value)) << "row " << k;
  }
}

// The default of an amount field is read as an amount is read from a packet:
// "." or the locale's decimal separator, no grouping.
TEST_P(FieldConversionTest, CurrencyDefaultValueReadsDotsInAnyLocale) {
  struct Row {
    Variant value;
    // Stored amount in ten-thousandths for each locale.
    std::optional<std::int64_t> dot, comma;  // nullopt: the put fails
  };
  // Builds a row whose result is the same in both locales.
  auto same = [](Variant v, std::optional<std::int64_t> stored) { return Row{std::move(v), stored, stored}; };
  // Traces: " 3 " is read with its blanks trimmed, 3.0000 in ten-thousandths is 30000, an I4 of 7
  // becomes 70000, an R8 of 0.5 becomes 5000, and an amount that is already currency keeps its
  // count of 32500.
  const std::vector<Row> rows = {
      same(Str("12.50"), 125000), same(Str(" 3 "), 30000),  same(Money(32500), 32500), same(Variant::I4(7), 70000),
      same(Variant::R8(0.5), 5000), same(Str("abc"), std::nullopt), same(Variant::Null(), std::nullopt),
      same(Str("-1.5"), -15000),
      // A Polish author's "12,50" is 12.50 only where "," is the decimal separator.
      {Str("12,50"), std::nullopt, 125000}, {Str("1,250"), std::nullopt, 12500},
      same(Str("1 250"), std::nullopt), same(Str("1,250.5"), std::nullopt),
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // A fresh amount field for each row, so a refused value is checked against an empty default.
    auto f = Field(CU, 0, 6);
    HRESULT hr = f->put_DefaultValue(rows[k].value);
    const std::optional<std::int64_t> stored = Comma() ? rows[k].comma : rows[k].dot;
    // A refused value must give a failing HRESULT with that error text and leave DefaultValue
    // Empty.
    if (!stored) {
      EXPECT_TRUE(FAILED(hr)) << "row " << k;
      EXPECT_NE(TakeErrorDescription().find(u"is not a valid floating point value"), std::u16string::npos);
      EXPECT_TRUE(f->DefaultValue().IsEmpty()) << "row " << k;
      continue;
    }
    // An accepted value is stored as currency, whatever type it was given in.
    ASSERT_EQ(hr, S_OK) << "row " << k;
    EXPECT_TRUE(SameValue(f->DefaultValue(), Money(*stored))) << "row " << k;
  }
  // Other types keep the value as it is given, and so does a later change of type.
  auto f = Field(S, 0, 6);
  // A string field stores the text itself.
  ASSERT_EQ(f->put_DefaultValue(Str("12.50")), S_OK);
  // Changing the type afterwards does not convert the stored default; it stays the same text.
  f->SetDataType(CU);
  EXPECT_TRUE(SameValue(f->DefaultValue(), Str("12.50")));
}

// ---------------------------------------------------------------------------
// The buffer: never destroyed, never grown.

TEST(FieldDefPasteTest, WritesOnlyInsideTheBuffer) {
  // position -1 means the field's own Offset; any other value is where the paste starts.
  struct Row {
    LONG conversions, size, fieldOffset, position;
    const char* buffer;
    bool ok;
    const char* after;
  };
  // Trace of the overrun row: a Size-4 field at offset 5 in "ABCDEF" would cover indexes 4 to 7.
  // "xy" lands on indexes 4 and 5, the padding past the end is dropped, and the length stays 6.
  const std::vector<Row> rows = {
      {0, 2, 3, -1, "ABCDEF", true, "ABxyEF"},    // the field's own Offset
      {0, 2, 3, 1, "ABCDEF", true, "xyCDEF"},     // an explicit position
      {0, 4, 5, -1, "ABCDEF", true, "ABCDxy"},    // the overrun is dropped
      {FIT, 2, 5, -1, "ABCDEF", true, "ABCDxy"},  // the last field's separator has no room
      {FIT, 2, 5, -1, "ABCDEFG", true, "ABCDxy|"},
      {0, 2, 7, -1, "ABCDEF", false, "ABCDEF"},  // past the end
      {0, 2, 3, 0, "ABCDEF", false, "ABCDEF"},
      {0, 2, 0, -1, "ABCDEF", false, "ABCDEF"},  // a field the loader has not placed
      {0, 2, 1, -1, "", false, ""},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    // Every row uses "|" as the separator, so the FIT rows show where a separator goes.
    auto f = Field(S, rows[k].conversions, rows[k].size, "|", rows[k].fieldOffset);
    std::string buffer = rows[k].buffer;
    // Pastes the same two characters in every row; only the placement and the buffer vary.
    EXPECT_EQ(f->Paste(buffer, Str("xy"), rows[k].position), rows[k].ok) << "row " << k;
    // Comparing the whole string also checks that the buffer never changed length.
    EXPECT_EQ(buffer, rows[k].after) << "row " << k;
  }
}

// Two adjacent FIT fields of Size 3, at offsets 1 and 4.
TEST(FieldDefPasteTest, FitSeparatorSurvivesOnlyOnTheLastField) {
  auto first = Field(S, FIT, 3, "|", 1);
  auto second = Field(S, FIT, 3, "|", 4);
  // Trace: the first field writes "AB " at indexes 0 to 2 and its separator at index 3. The second
  // field then overwrites indexes 3 to 5 with "CD " and puts its separator at index 6.
  std::string buffer(7, ' ');
  ASSERT_TRUE(first->Paste(buffer, Str("AB")));
  ASSERT_TRUE(second->Paste(buffer, Str("CD")));
  EXPECT_EQ(buffer, "AB CD |");
  // With six characters, the second field's separator would land at index 6, which does not exist,
  // so it is dropped; the return values are not checked here.
  std::string tight(6, ' ');
  first->Paste(tight, Str("AB"));
  second->Paste(tight, Str("CD"));
  EXPECT_EQ(tight, "AB CD ");
}

TEST(FieldDefExtractTest, FieldOutsideTheBufferReadsNothing) {
  struct Row {
    LONG offset, size;
    bool read;
  };
  // Trace: offset 3 with Size 4 covers indexes 2 to 5 of "ABCDEF" exactly, while offset 4 would
  // need index 6. Offset 7 with Size 0 reads an empty text at the very end, while offset 8 starts
  // past it.
  const std::vector<Row> rows = {{3, 4, true}, {4, 4, false}, {7, 0, true}, {8, 0, false}, {0, 2, false},
                                 {1, -1, false}};
  for (std::size_t k = 0; k < rows.size(); ++k) {
    auto f = Field(S, 0, rows[k].size, "", rows[k].offset);
    // Preset to 5, so a failed read must actively leave the value Empty rather than keep the old
    // one.
    Variant v = Variant::I4(5);
    EXPECT_EQ(f->Extract("ABCDEF", v), rows[k].read) << "row " << k;
    EXPECT_EQ(v.vt, rows[k].read ? VT_BSTR : VT_EMPTY) << "row " << k;
  }
}

// ---------------------------------------------------------------------------
// The automation members.

TEST(FieldDefInterfaceTest, PasteValueKeepsTheRestOfTheBufferAsGiven) {
  // A Size-3 string field at offset 2.
  auto f = Field(S, 0, 3, "", 2);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // A null buffer pointer is rejected with E_POINTER.
  ASSERT_EQ(f->PasteValue(nullptr, Str("ab"), -1, &ok), E_POINTER);
  BSTR b = SysAllocString(u"\u4E2D.....\u4E2D");  // characters outside the 8-bit code page
  // The field covers characters 1 to 3, so "ab " replaces three of the dots and the wide
  // characters at both ends come back unchanged.
  ASSERT_EQ(f->PasteValue(&b, Str("ab"), -1, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(std::u16string(BstrView(b)), u"\u4E2Dab ..\u4E2D");
  // Keeps the current pointer to show that a failed paste does not replace the string.
  BSTR before = b;
  // Position 9 lies past the 8-character string: the call still returns S_OK, but reports False.
  ASSERT_EQ(f->PasteValue(&b, Str("ab"), 9, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(b, before);  // a failed paste leaves the caller's string alone
  SysFreeString(b);

  Variant v = Variant::I4(1);
  // Offset 2 with Size 3 needs four characters, and "xyz" has only three, so nothing is read and
  // the value is cleared.
  ASSERT_EQ(f->ExtractValue(Bstr(u"xyz").Get(), &v, &ok), S_OK);  // too short for the field
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_TRUE(v.IsEmpty());
  // With four characters, the field reads characters 2 to 4, which are "yz ".
  ASSERT_EQ(f->ExtractValue(Bstr(u"xyz ").Get(), &v, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_TRUE(SameValue(v, Str("yz ")));
}

// PasteValue answers whether the value went into its field whole: False when
// its text, conversions applied, is longer than the field (it is still pasted
// cut) or when it has no text for the field (nothing is pasted). A sender of
// numbers asks this before it sends, since a cut number is another number.
TEST_P(FieldConversionTest, PasteValueAnswersWhetherTheValueFitsItsField) {
  // Traces for the hundredths rows: Money(9900) is 0.99, giving "99", which fits in 2 places.
  // Money(10500) gives "105", which needs 3. Money(-900) gives "-9". Money(123456789000) gives 10
  // digits, "1234567890", so 8 places cut it and 10 fit it.
  struct Row {
    LONG type, conversions, size;
    const char* separator;
    Variant value;
    bool fits;
  } rows[] = {
      // Integers, zero-padded: a sign takes a place of its own.
      {I, ZP, 2, "", Variant::I4(12), true}, {I, ZP, 2, "", Variant::I4(123), false},
      {I, ZP, 2, "", Variant::I4(-1), true}, {I, ZP, 1, "", Variant::I4(-1), false},
      {I, ZP, 3, "", Variant::I4(1000), false}, {I, ZP, 6, "", Str("1234567"), false},
      {I, ZP, 4, "", Str("12x"), false},  // no number: nothing pasted
      {I, RJ, 4, "", Variant::I4(1234), true}, {I, 0, 4, "", Variant::I4(12345), false},
      // Hexadecimal: the digits are the text.
      {I, HX, 2, "", Variant::I4(255), true}, {I, HX, 2, "", Variant::I4(256), false},
      {I, HX, 2, "", Variant::I4(-1), false},
      // Amounts in hundredths: a cut by less than one unit is a cut too.
      {CU, H, 2, "", Money(9900), true}, {CU, H, 2, "", Money(10500), false},
      {CU, H, 2, "", Money(-900), true}, {CU, H, 2, "", Money(-5000), false},
      {CU, H | ZP, 8, "", Money(123456789000LL), false}, {CU, H | ZP, 10, "", Money(123456789000LL), true},
      {CU, H, 6, "", Money(1250), true},  // rounding to hundredths is no cut
      // Texts: the same answer; a terminator that the cut takes is the field's form.
      {S, 0, 5, "", Str("ABCDE"), true}, {S, 0, 5, "", Str("ABCDEF"), false},
      {S, RJ, 5, "", Str("10000"), true}, {S, RJ, 4, "", Str("10000"), false},
      {S, ST, 6, ";", Str("ABCDEF"), true}, {S, ST, 6, ";", Str("ABCDEFG"), false},
      {S, FIT, 3, "|", Str("ABC"), true}, {S, FIT, 3, "|", Str("ABCD"), false},
      {D, 0, 8, "", When(2024, 3, 7), true}, {D, 0, 6, "", When(2024, 3, 7), false},
      {0, 0, 4, "", Str("AB"), false},
  };
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const Row& r = rows[k];
    // A 16-character buffer with the field at position 1, so short fields never run out of room.
    BSTR buffer = SysAllocString(u"################");
    // Preset to True, so any False must come from PasteValue itself.
    VARIANT_BOOL fits = VARIANT_TRUE;
    // The call succeeds even when the value does not fit; only the flag tells.
    ASSERT_EQ(Field(r.type, r.conversions, r.size, r.separator)->PasteValue(&buffer, r.value, 1, &fits), S_OK);
    // The buffer in the message shows what was actually pasted.
    EXPECT_EQ(fits, r.fits ? VARIANT_TRUE : VARIANT_FALSE) << "row " << k << ": " << WideToUtf8(BstrView(buffer));
    SysFreeString(buffer);
  }
}

// A value goes into its field whole, cut, or not at all; a text holding a
// control character is of the last kind, whatever the field, so that no value
// carries the frame's own characters onto the line. PasteValue leaves the
// buffer as it was for those, and pastes a cut value cut.
TEST(FieldDefPasteTest, AValueGoesInWholeCutOrNotAtAll) {
  struct Row {
    LONG type, conversions, size;
    Variant value;
    PasteFit fit;
  } rows[] = {
      {S, 0, 5, Str("ABCDE"), PasteFit::Whole}, {S, 0, 5, Str("ABCDEF"), PasteFit::Cut},
      {C, 0, 1, Str("A"), PasteFit::Whole},     {C, 0, 1, Str("AB"), PasteFit::Cut},
      {I, ZP, 2, Variant::I4(123), PasteFit::Cut},
      // Control characters, at any place and in any type of field.
      {S, 0, 5, Str("AB\x03"), PasteFit::None}, {S, 0, 5, Variant::Str(std::u16string(u"A\0B", 3)), PasteFit::None},
      {S, 0, 2, Str("ABC\n"), PasteFit::None},  {C, 0, 1, Str("A\t"), PasteFit::None},
      {S, RJ, 5, Str("\x1F" "12"), PasteFit::None}, {I, 0, 4, Str("1\x02"), PasteFit::None},
      {S, 0, 5, Str("A\x7F\xC3\xBF"), PasteFit::Whole},  // DEL and "ÿ" are no control characters
      // Values the field has no text for.
      {D, 0, 8, Variant::Date(2958466.0), PasteFit::None}, {D, 0, 8, Variant::Date(1e9), PasteFit::None},
      {T, 0, 4, Variant::Date(-700000.0), PasteFit::None}, {D, 0, 8, Str("abc"), PasteFit::None},
      {S, 0, 8, Variant::Dispatch(Field(S, 0, 1).Get()), PasteFit::None},
  };
  for (std::size_t k = 0; k < std::size(rows); ++k) {
    const Row& r = rows[k];
    ComPtr<TQAVZLVFieldDef> field = Field(r.type, r.conversions, r.size);
    // FitOf classifies the value without pasting; its answer must agree with what PasteValue then
    // does.
    EXPECT_EQ(FitOf(field.Get(), r.value), r.fit) << "row " << k;
    BSTR buffer = SysAllocString(u"################");
    VARIANT_BOOL whole = VARIANT_FALSE;
    ASSERT_EQ(field->PasteValue(&buffer, r.value, 1, &whole), S_OK);
    // The flag is True only for Whole; Cut and None both report False.
    EXPECT_EQ(whole != VARIANT_FALSE, r.fit == PasteFit::Whole) << "row " << k;
    // The field starts at the first character, so it stays '#' exactly when nothing was pasted; a
    // cut value is still written.
    EXPECT_EQ(BstrView(buffer).substr(0, 1) == u"#", r.fit == PasteFit::None) << "row " << k;
    SysFreeString(buffer);
  }
}

// A batch line's token read by its field's rule: the form the field itself
// writes, and nothing looser.
TEST(FieldDefTokenTest, ATokenIsReadByItsFieldsRule) {
  // Fixes "." as the decimal separator for the whole test, since the amount tokens use it.
  ScopedFormatSettings locale(Locale(u'.'));
  struct Row {
    LONG type, conversions;
    std::string token;
    // Expected value for each token; an empty optional means the token is refused.
    std::optional<Variant> value;  // none: the token is refused
  } rows[] = {
      {I, 0, " -12 ", Variant::I4(-12)},   {I, ZP, "+7", Variant::I4(7)},      {I, 0, "1.5", {}},
      {I, 0, "1e3", {}},                   {I, 0, "1.", {}},                   {I, 0, "", {}},
      {I, 0, "2147483648", {}},            {I, 0, "0x10", {}},                 {I, HX, "ff", Variant::I4(255)},
      {I, HX, " 0A ", Variant::I4(10)},    {I, HX, "FFFFFFFF", Variant::I4(-1)}, {I, HX, "-1", {}},
      {I, HX, "123456789", {}},            {I, HX, "G1", {}},                  {I, HX, "", {}},
      {D, 0, "20240229", When(2024, 2, 29)}, {D, 0, " 20240229 ", When(2024, 2, 29)}, {D, 0, "20230229", {}},
      {D, 0, "2024-02-29", {}},            {D, 0, "2024022", {}},              {D, SD, "240229", When(2024, 2, 29)},
      {D, SD, "20240229", {}},             {T, 0, "2359", When(1899, 12, 30, 23, 59)}, {T, 0, "2400", {}},
      {T, 0, "959", {}},                   {T, 0, "23:59", {}},                {CU, H, "12.50", Money(125000)},
      {CU, 0, "1,250", {}},                {CU, 0, "", {}},                    {S, 0, " a ", Str(" a ")},
  };
  // Traces: integers accept blanks and a sign but no point, exponent or "0x", and 2147483648 is
  // one more than the largest LONG. Hex takes at most 8 digits, with "FFFFFFFF" giving -1. Dates
  // need exactly 8 digits, or 6 with SD, and 2023 has no February 29. Times need exactly 4 digits.
  for (const Row& r : rows) {
    Variant value;
    const bool read = ReadFieldToken(r.token, r.type, r.conversions, value);
    EXPECT_EQ(read, r.value.has_value()) << "type " << r.type << " \"" << r.token << "\"";
    // The value is compared only for tokens that are read.
    if (read && r.value) {
      EXPECT_TRUE(SameValue(value, *r.value)) << "\"" << r.token << "\"";
    }
  }
}

TEST(FieldDefInterfaceTest, PasteValueThroughDispatch) {
  // Created through its class ID and driven only through the interface, as a script would use it.
  ComPtr<IQAVZLVFieldDef> f = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  f->put_DataType(CU);
  f->put_Conversions(H | ZP);
  f->put_Size(6);
  f->put_Offset(2);
  // With offset 2 and Size 6, the field covers the six dots and the brackets lie outside it.
  BSTR buffer = SysAllocString(u"[......]");
  // A by-reference string argument, so the call can replace the caller's buffer.
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_BSTR;
  ref.pbstrVal = &buffer;
  Variant text = Str("12.5");
  VARIANT args[] = {text, ref};  // reversed: Value, then Buffer; Offset left out
  // Two positional arguments and no named ones.
  DISPPARAMS params{args, nullptr, 2, 0};
  Variant result;
  // Member 14 is called as a method with Offset left out; the result shows the paste landing at
  // the field's own Offset 2.
  ASSERT_EQ(f->Invoke(14, GUID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
  EXPECT_EQ(result.vt, VT_BOOL);
  EXPECT_EQ(result.boolVal, VARIANT_TRUE);
  // "12.5" in hundredths is 1250, which zero padding turns into "001250" in six places.
  EXPECT_EQ(std::u16string(BstrView(buffer)), u"[001250]");
  SysFreeString(buffer);
}

TEST(FieldDefInterfaceTest, CopyFromTakesEveryFieldAndSharesNothing) {
  ComPtr<IQAVZLVFieldDef> source = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  source->put_ID(Bstr(u"P1").Get());
  source->put_Name(Bstr(u"Cena").Get());
  source->put_Index(4);
  source->put_Size(8);
  source->put_Constraints(3);
  source->put_MinValue(Str("1"));
  source->put_MaxValue(Variant::I4(9));
  source->put_DefaultValue(Str("1.5"));
  source->put_DataType(CU);  // after the default: the text stays text, and the copy keeps it so
  source->put_Separator(Bstr(u";").Get());
  source->put_Required(VARIANT_TRUE);
  source->put_Conversions(H | ZP);
  source->put_Offset(11);

  // The copy is made as the implementation class, so its getters can be read directly.
  auto copy = com::MakeObject<TQAVZLVFieldDef>();
  VARIANT_BOOL ok = VARIANT_TRUE;
  // A null source is answered with S_OK and False, and the copy keeps its default DataType of 0.
  ASSERT_EQ(copy->CopyFrom(nullptr, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(copy->DataType(), 0);
  ASSERT_EQ(copy->CopyFrom(source.Get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  EXPECT_EQ(copy->ID(), "P1");
  EXPECT_EQ(copy->Name(), "Cena");
  EXPECT_EQ(copy->Index(), 4);
  EXPECT_EQ(copy->Size(), 8);
  EXPECT_EQ(copy->DataType(), CU);
  EXPECT_EQ(copy->Constraints(), 3);
  EXPECT_TRUE(SameValue(copy->MinValue(), Str("1")));
  EXPECT_TRUE(SameValue(copy->MaxValue(), Variant::I4(9)));
  EXPECT_TRUE(SameValue(copy->DefaultValue(), Str("1.5")));
  EXPECT_EQ(copy->Separator(), ";");
  EXPECT_TRUE(copy->Required());
  EXPECT_EQ(copy->Conversions(), H | ZP);
  EXPECT_EQ(copy->Offset(), 11);

  // Changing the source after the copy must not reach the copy, which shows the copy shares no
  // values with it.
  source->put_MinValue(Str("2"));
  source->put_Name(Bstr(u"Other").Get());
  EXPECT_TRUE(SameValue(copy->MinValue(), Str("1")));
  EXPECT_EQ(copy->Name(), "Cena");
}

// ---------------------------------------------------------------------------
// The collection.

ComPtr<IQAVZLVFieldDef> NamedField(const char16_t* id, const char16_t* name) {
  ComPtr<IQAVZLVFieldDef> f = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  f->put_ID(Bstr(id).Get());
  f->put_Name(Bstr(name).Get());
  return f;
}

// Returns the Index property of item i, or -1 when no item comes back; a failing get_Items is
// recorded as a test failure.
LONG IndexOf(IQAVZLVFieldDefs* defs, LONG i) {
  ComPtr<IQAVZLVFieldDef> f;
  EXPECT_EQ(defs->get_Items(i, f.Out()), S_OK);
  LONG index = -1;
  if (f) f->get_Index(&index);
  return index;
}

TEST(FieldDefsTest, AddNumbersItemsAndBadIndexesFail) {
  ComPtr<IQAVZLVFieldDefs> defs = Create<IQAVZLVFieldDefs>(CLSID_QAVZLVFieldDefs);
  // Each Add returns the item's position, and the item's Index property equals that position.
  for (LONG expected : {0, 1, 2}) {
    LONG pos = -1;
    ASSERT_EQ(defs->Add(NamedField(u"A", u"A").Get(), &pos), S_OK);
    EXPECT_EQ(pos, expected);
    EXPECT_EQ(IndexOf(defs.Get(), expected), expected);
  }
  ComPtr<IQAVZLVFieldDef> none;
  // Out-of-range positions fail with DISP_E_BADINDEX and an error text that names the index.
  for (LONG bad : {-1, 3, 1 << 30}) {
    EXPECT_EQ(defs->get_Items(bad, none.Out()), DISP_E_BADINDEX);
    EXPECT_EQ(WideToAnsi(TakeErrorDescription()), "List index out of bounds (" + std::to_string(bad) + ")");
  }
  ComPtr<IDispatch> any;
  // The IDispatch form of the item accessor applies the same bounds.
  EXPECT_EQ(defs->get__Items(3, any.Out()), DISP_E_BADINDEX);
  // Clear restarts the numbering, so the next Add returns position 0.
  ASSERT_EQ(defs->Clear(), S_OK);
  LONG count = -1, pos = -1;
  defs->get_Count(&count);
  EXPECT_EQ(count, 0);
  ASSERT_EQ(defs->Add(NamedField(u"B", u"B").Get(), &pos), S_OK);
  EXPECT_EQ(pos, 0);
}

TEST(FieldDefsTest, FindByNameAndIDMatchExactly) {
  ComPtr<IQAVZLVFieldDefs> defs = Create<IQAVZLVFieldDefs>(CLSID_QAVZLVFieldDefs);
  auto price = NamedField(u"P", u"PRICE");
  auto name = NamedField(u"N", u"Nazwa\u0105");
  // twin repeats price's ID and name and comes later, so a lookup must return price.
  auto twin = NamedField(u"P", u"PRICE");
  LONG pos;
  defs->Add(price.Get(), &pos);
  defs->Add(name.Get(), &pos);
  defs->Add(twin.Get(), &pos);
  struct Row {
    bool byName;
    const char16_t* text;
    IQAVZLVFieldDef* found;
  };
  // Matching is exact and case-sensitive; the empty name finds nothing, and a name that differs
  // only in its last character is no match.
  const std::vector<Row> rows = {
      {true, u"PRICE", price.Get()},  {true, u"price", nullptr}, {true, u"Nazwa\u0105", name.Get()},
      {true, u"Nazwa\u4E2D", nullptr}, {true, u"", nullptr},      {false, u"P", price.Get()},
      {false, u"p", nullptr},           {false, u"N", name.Get()},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ComPtr<IQAVZLVFieldDef> found;
    Bstr text(rows[k].text);
    // A lookup that finds nothing still returns S_OK, with a null result.
    ASSERT_EQ(rows[k].byName ? defs->FindByName(text.Get(), found.Out()) : defs->FindByID(text.Get(), found.Out()),
              S_OK);
    EXPECT_EQ(found.Get(), rows[k].found) << "row " << k;
  }
}

TEST(FieldDefsTest, CopyFromIsDeepAndKeepsTheSourceIndexes) {
  ComPtr<IQAVZLVFieldDefs> source = Create<IQAVZLVFieldDefs>(CLSID_QAVZLVFieldDefs);
  LONG pos;
  for (const char16_t* n : {u"A", u"B", u"C"}) source->Add(NamedField(n, n).Get(), &pos);
  ComPtr<IQAVZLVFieldDef> last;
  source->get_Items(2, last.Out());
  // Sets the last item's Index to 7, so the copy shows it keeps the source's Index values rather
  // than renumbering.
  last->put_Index(7);

  ComPtr<IQAVZLVFieldDefs> copy = Create<IQAVZLVFieldDefs>(CLSID_QAVZLVFieldDefs);
  // The copy starts with one item; a null source leaves that item in place.
  copy->Add(NamedField(u"X", u"X").Get(), &pos);
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(copy->CopyFrom(nullptr, &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_FALSE);
  LONG count = 0;
  copy->get_Count(&count);
  EXPECT_EQ(count, 1);

  // The copy's own items are replaced, not added to: the count is 3, not 4.
  ASSERT_EQ(copy->CopyFrom(source.Get(), &ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
  copy->get_Count(&count);
  ASSERT_EQ(count, 3);
  for (LONG i = 0; i < 3; ++i) {
    ComPtr<IQAVZLVFieldDef> a, b;
    source->get_Items(i, a.Out());
    copy->get_Items(i, b.Out());
    // Each copied item is a separate object that holds the source item's values.
    EXPECT_NE(a.Get(), b.Get());
    auto* own = dynamic_cast<TQAVZLVFieldDef*>(b.Get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->Name(), std::string(1, static_cast<char>('A' + i)));
  }
  EXPECT_EQ(IndexOf(copy.Get(), 1), 1);
  EXPECT_EQ(IndexOf(copy.Get(), 2), 7);
  // Renaming the source item after the copy does not rename the copied one.
  last->put_Name(Bstr(u"Changed").Get());
  ComPtr<IQAVZLVFieldDef> found;
  copy->FindByName(Bstr(u"C").Get(), found.Out());
  EXPECT_TRUE(found);

  // Onto itself: the same definitions, in new objects.
  ComPtr<IQAVZLVFieldDef> before;
  copy->get_Items(0, before.Out());
  // Copying a collection onto itself keeps the same count and names but in new objects.
  ASSERT_EQ(copy->CopyFrom(copy.Get(), &ok), S_OK);
  copy->get_Count(&count);
  EXPECT_EQ(count, 3);
  ComPtr<IQAVZLVFieldDef> after;
  copy->get_Items(0, after.Out());
  EXPECT_NE(before.Get(), after.Get());
  EXPECT_EQ(dynamic_cast<TQAVZLVFieldDef*>(after.Get())->Name(), "A");
}

// Installs a fake editor for one kind and removes it again.
class FakeEditor {
 public:
  // Installs a hook for one kind that records the object it is given and returns a fixed answer.
  FakeEditor(EditorKind kind, bool answer) : kind_(kind) {
    InstallEditor(kind, [this, answer](IDispatch* target) {
      target_ = target;
      return answer;
    });
  }
  // Removes the hook again; the hook captures this, so it must not outlive the object.
  ~FakeEditor() { InstallEditor(kind_, nullptr); }
  IDispatch* Target() const { return target_; }

 private:
  EditorKind kind_;
  IDispatch* target_ = nullptr;
};

TEST(FieldDefsTest, EditOpensTheEditorOnTheObject) {
  ComPtr<IQAVZLVFieldDef> field = Create<IQAVZLVFieldDef>(CLSID_QAVZLVFieldDef);
  ComPtr<IQAVZLVFieldDefs> defs = Create<IQAVZLVFieldDefs>(CLSID_QAVZLVFieldDefs);
  VARIANT_BOOL ok = VARIANT_FALSE;
  // Item and list hooks give opposite answers in each round, so each result shows which hook ran.
  for (bool answer : {true, false}) {
    // Both hooks are created inside the loop body, so each round installs fresh ones and removes
    // them when the round ends.
    FakeEditor itemEditor(EditorKind::FieldDef, answer);
    FakeEditor listEditor(EditorKind::FieldDefs, !answer);
    ASSERT_EQ(field->Edit(&ok), S_OK);
    EXPECT_EQ(ok, answer ? VARIANT_TRUE : VARIANT_FALSE);
    // The hook receives the field itself as its target.
    EXPECT_EQ(itemEditor.Target(), static_cast<IDispatch*>(field.Get()));
    ASSERT_EQ(defs->Edit(&ok), S_OK);
    EXPECT_EQ(ok, answer ? VARIANT_FALSE : VARIANT_TRUE);
    // The list's Edit goes to the FieldDefs hook and passes the collection itself.
    EXPECT_EQ(listEditor.Target(), static_cast<IDispatch*>(defs.Get()));
  }
}

}  // namespace
}  // namespace zelvani
