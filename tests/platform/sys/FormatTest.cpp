/*
 * Checks the number, currency, date and time texts in both directions: what the formatting
 * functions write, what the parsing functions accept, and the settings that steer both. Two sets
 * of settings, kUS and German(), recur because they differ in separators, field order and currency
 * layout, so a value hard-wired for one shows up in the other. Expected texts are literals in
 * tables or come from python scripts. For those a test sends its inputs as lines, splits the
 * output with Lines and compares by index, so both sides must keep the same order and count. Tests
 * that change process state, the user settings or LOCPATH, undo that themselves.
 */
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"

#include "support/TestSupport.h"

#include <clocale>
#include <cmath>
#include <limits>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

// The expected texts below rely on these values: "." for decimals, "," for thousands, "$" with
// parentheses for negative amounts, and m/d/yyyy with a 12-hour clock. Tests that need a variation
// copy this object and change the copy.
const TFormatSettings kUS = TFormatSettings::Default();

// Only the fields that matter here are replaced; the rest, such as the ":" between hours and
// minutes, keep what a new TFormatSettings holds. The date pattern is still written with "/",
// which stands for DateSeparator: dd/mm/yyyy comes out as 07.03.2021.
TFormatSettings German() {
    TFormatSettings fs;
    fs.DecimalSeparator = ",";
    fs.ThousandSeparator = ".";
    fs.DateSeparator = ".";
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    fs.CurrencyString = "\xE2\x82\xAC";  // euro sign
    // 3 puts the symbol after the amount with a blank between, and 8 does the same with a leading
    // minus: 1.234,50 € and -1.234,50 €.
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    return fs;
}

// The newline that ends the last line adds no empty element, so the size equals the number of
// lines printed and can be compared with the number of inputs. Empty lines in between are kept,
// which keeps the indexes aligned.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

// Expected texts come from python: '%.15g', with the exponent rewritten the
// way the general format writes it ("E", a minus only, no leading zeros) and
// fixed notation down to 1E-5. (The largest doubles, which 15 digits round
// out of range, are below.)
TEST(FloatToStr, MatchesPythonFifteenDigits) {
    // Values at the edges of the notation and of 15 digits. 1e-5 is still fixed while 9.99999e-6
    // needs an exponent; 999999999999999.4 stays fixed while 999999999999999.5 rounds up to 1E15.
    // 1e14 + 0.5 is an exact tie at the 15th digit, which python rounds to the even
    // 100000000000000.
    const double values[] = {0.0, 1.0, -1.5, 0.1, 1.0 / 3, 2.0 / 3, 123456789012345.0, 1234567890123456.0,
                             1e15, 1e-5, 1.5e-5, 9.99999e-6, 1e-7, 1e20, -2.5e-300, 1.79769313486231e308,
                             4.9e-324, 100.0, 0.000123, 3.14159265358979, 2.675, 1.005, 0.285, 1e14 + 0.5,
                             999999999999999.4, 999999999999999.5, -0.0};
    std::string args;
    std::vector<double> list(std::begin(values), std::end(values));
    // Doubles of every magnitude, and values of up to 15 digits with the
    // noise of arithmetic on them (0.1 * 3): the shortest text and the
    // rounded one differ for these.
    uint64_t seed = 0x9E3779B97F4A7C15u;
    // A xorshift generator: its state must never be zero, as zero would only yield zero again. The
    // constant start keeps the sequence the same from run to run, so a failing value turns up
    // again.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int i = 0; i < 3000; ++i) {
        uint64_t bits = next();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Random bits can form an infinity or a NaN, which the script is not meant to handle. The
        // list length therefore depends on the bits, and later checks use list.size() rather than
        // a fixed count.
        if (std::isfinite(v)) list.push_back(v);
        // An integer below 10^15 divided by a power of ten from 10^0 to 10^19, so the decimal
        // value has at most 15 significant digits, for example 123456 / 10^8 = 0.00123456.
        list.push_back(static_cast<double>(next() % 1000000000000000u) / std::pow(10.0, static_cast<int>(next() % 20)));
        // With 3 this gives 0.30000000000000004, whose 15-digit text is 0.3.
        list.push_back(0.1 * static_cast<double>(next() % 100000));
    }
    for (double v : list) {
        char buf[40];
        // Hexadecimal notation carries the exact bits to float.fromhex. A decimal text here would
        // bring in a rounding of its own and blur what is being compared.
        snprintf(buf, sizeof buf, "%a", v);
        args += std::string(buf) + "\n";
    }
    // '%.15g' changes to an exponent below 1E-4, one power of ten earlier than FloatToStr does.
    // The script therefore expands exponent -5 through Decimal, which adds no binary rounding:
    // 1.5e-05 becomes 0.000015. int(exp) drops the plus and the leading zeros, so 1e+20 becomes
    // 1E20.
    auto r = testsupport::RunPython(R"(
import sys
from decimal import Decimal
for line in sys.stdin.read().split():
    v = float.fromhex(line)
    s = '%.15g' % v
    if 'e' in s:
        mant, exp = s.split('e')
        e = int(exp)
        if e == -5:   # still fixed notation down to 0.00001
            s = format(Decimal(mant) * Decimal(10) ** e, 'f')
        else:
            s = mant + 'E' + str(e)
    if s in ('-0',):
        s = '0'
    print(s)
)", {}, args);
    auto expected = Lines(r.out);
    // Must stop the test on a mismatch, because the loop indexes expected by the position in list.
    // If the script failed, its error text is shown here.
    ASSERT_EQ(expected.size(), list.size()) << r.err;
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(FloatToStr(list[i], kUS), expected[i]) << list[i];
    EXPECT_EQ(FloatToStr(1.5, German()), "1,5");
    EXPECT_EQ(FloatToStr(NAN, kUS), "NAN");
    EXPECT_EQ(FloatToStr(-INFINITY, kUS), "-INF");
}

// A real (a 4-byte float) is written with the fewest digits that give the
// same float back, as the server and its clients show it, and never as the
// digits of the double it widens to (-0.005 was -0.00499999988824129).
// Python finds the fewest digits on its own: '%.*e' of the widened value,
// one more digit until struct's single reads the text back as the float.
TEST(FloatToStr, ARealTakesItsShortestText) {
    // Hand-picked edges: 16777216 is 2^24, beyond which not every integer is a float, and the
    // limits cover the largest, the smallest normal and the smallest denormal value. The random
    // bit patterns added below fill in the magnitudes between.
    std::vector<float> reals = {-0.005f, 1234567.9f, 16777216.0f, 0.1f, -1048576.25f, 1.0f, 0.0f,
                                std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
                                3.4028234e38f, 1e-7f, 123456.79f, 9.999999e-5f};
    // The 32-bit form of the same kind of generator, again with a start other than zero.
    uint32_t bits = 0x2545F491u;
    for (int i = 0; i < 3000; ++i) {
        bits ^= bits << 13;
        bits ^= bits >> 17;
        bits ^= bits << 5;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (std::isfinite(f)) reals.push_back(f);
    }
    std::string values;
    // Nine significant digits identify every finite float, so struct.pack in the script arrives at
    // the same one.
    for (float f : reals) values += testsupport::CFormat("%.9g\n", static_cast<double>(f));
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("reals"), values);
    // Tries one to nine digits and stops at the first text that packs to the same float; nine are
    // enough, so the last text tried is right as well. normalize() drops trailing zeros and may
    // leave an exponent, which does no harm because the text is compared as a number and not
    // letter by letter.
    const auto r = testsupport::RunPython(R"(
import struct, sys
from decimal import Decimal
for line in open(sys.argv[1]):
    f = struct.unpack('f', struct.pack('f', float(line)))[0]
    for digits in range(1, 10):
        text = '%.*e' % (digits - 1, f)
        if struct.unpack('f', struct.pack('f', float(text)))[0] == f:
            break
    print(Decimal(text).normalize())
)",
                                          {dir.file("reals")});
    const auto expected = Lines(r.out);
    ASSERT_EQ(expected.size(), reals.size()) << r.err;
    for (size_t i = 0; i < reals.size(); ++i) {
        const double shown = SingleAsShownDouble(reals[i]);
        // This alone would also hold for a plain widening to double. The comparison with the
        // double of the shortest text is what rules that out: for -0.005f the result has to be the
        // double nearest to -0.005.
        EXPECT_EQ(static_cast<float>(shown), reals[i]) << expected[i];
        // The double of python's fewest digits.
        EXPECT_EQ(shown, StrToDoubleC(expected[i].c_str())) << expected[i];
    }
    // The whole way to the text, with a decimal comma. The float nearest to 2.9306518e8 is really
    // 293065184, but eight digits suffice to find it again, so 293065180 is shown.
    const std::pair<float, const char*> texts[] = {
        {-0.005f, "-0,005"}, {1234567.9f, "1234567,9"}, {2.9306518e8f, "293065180"},
        {3.4028235e38f, "3,4028235E38"}, {1e-45f, "1E-45"},
    };
    for (const auto& [f, text] : texts) EXPECT_EQ(FloatToStr(SingleAsShownDouble(f), German()), text) << text;
}

// Where 15 digits would round past the largest double (and so read back as
// infinity), the fewest digits that read back are written.
TEST(FloatToStr, TheLargestDoublesReadBack) {
    const double max = std::numeric_limits<double>::max();
    // At 15 digits the largest double would be 1.79769313486232E308, which lies out of range, and
    // so would its lower neighbour. The last case already has only 15 digits and is in range, so
    // it must not grow longer.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {max, "1.7976931348623157E308"},
        {-max, "-1.7976931348623157E308"},
        {std::nextafter(max, 0.0), "1.7976931348623155E308"},
        {1.79769313486231e308, "1.79769313486231E308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStr(c.value, kUS), c.text);
        EXPECT_EQ(StrToFloat(FloatToStr(c.value, kUS), kUS), c.value) << c.text;
    }
    // The exponent format asks for 15 digits too and gets 17 for the same reason; its exponent
    // keeps the plus sign.
    EXPECT_EQ(FloatToStrF(max, ffExponent, 15, 3, kUS), "1.7976931348623157E+308");
    // Sixteen digits do not help either: 1.797693134862316E308 is still too large. For 1e308 the
    // 15 digits asked for are enough and come back unchanged.
    EXPECT_EQ(DigitsThatReadBack(max, 15), 17);
    EXPECT_EQ(DigitsThatReadBack(1e308, 15), 15);
}

TEST(FloatToStrF, Formats) {
    // prec counts significant digits. digits means decimals for the fixed, number and currency
    // formats, but the least number of exponent digits for the exponent and general ones. So
    // -0.00012345 with 4 and 2 gives -1.235E-04, and 123456789.12 in the general format with 2 and
    // 3 gives 1.2E008.
    struct Case { double v; TFloatFormat f; int prec, digits; const char* expected; };
    const Case cases[] = {
        {1234.5678, ffFixed, 15, 2, "1234.57"},
        {-0.004, ffFixed, 15, 2, "0.00"},  // no "-0.00"
        {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
        {-1234.5, ffNumber, 15, 0, "-1,235"},
        {1.5, ffExponent, 15, 3, "1.50000000000000E+000"},
        {-0.00012345, ffExponent, 4, 2, "-1.235E-04"},
        {123456789.123456789, ffGeneral, 2, 3, "1.2E008"},
        {123456789.123456789, ffGeneral, 6, 3, "1.23457E008"},
        {123456789.123456789, ffGeneral, 15, 3, "123456789.123457"},
        {1e20, ffFixed, 15, 2, "1E20"},  // too long for fixed notation
        {1234.5, ffCurrency, 15, 2, "$1,234.50"},
        {-1234.5, ffCurrency, 15, 2, "($1,234.50)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FloatToStrF(c.v, c.f, c.prec, c.digits, kUS), c.expected) << c.v;
    // The same amounts as in the last two rows above, now with the symbol behind and a minus in
    // place of the parentheses.
    TFormatSettings de = German();
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, de), "-1.234,50 \xE2\x82\xAC");
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, de), "1.234,50 \xE2\x82\xAC");
}

TEST(FormatFloat, PatternLanguage) {
    // The documented examples of the pattern language, with 1234, -1234, 0.5, 0.
    struct Row { const char* pattern; const char* out[4]; };
    // Sections are split by ";" into positive, negative and zero; an empty negative section falls
    // back to the first with a minus sign. "0" forces a digit and "#" leaves it out, so "#.##"
    // writes .5 for 0.5 and nothing at all for 0. "E+" writes the exponent's sign in both
    // directions, "E-" only a minus.
    const Row rows[] = {
        {"", {"1234", "-1234", "0.5", "0"}},
        {"0", {"1234", "-1234", "1", "0"}},
        {"0.00", {"1234.00", "-1234.00", "0.50", "0.00"}},
        {"#.##", {"1234", "-1234", ".5", ""}},
        {"#,##0.00", {"1,234.00", "-1,234.00", "0.50", "0.00"}},
        {"#,##0.00;(#,##0.00)", {"1,234.00", "(1,234.00)", "0.50", "0.00"}},
        {"#,##0.00;;Zero", {"1,234.00", "-1,234.00", "0.50", "Zero"}},
        {"0.000E+00", {"1.234E+03", "-1.234E+03", "5.000E-01", "0.000E+00"}},
        {"#.###E-0", {"1.234E3", "-1.234E3", "5E-1", "0E0"}},
    };
    // The order matches the four columns of Row::out.
    const double values[] = {1234, -1234, 0.5, 0};
    for (const auto& row : rows)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FormatFloat(row.pattern, values[i], kUS), row.out[i]) << row.pattern << " " << values[i];

    struct Case { const char* pattern; double v; const char* expected; };
    // Rounding works on the 15-digit decimal form: the double 1.005 lies slightly below 1.005, yet
    // the result is 1.01. The section follows the rounded value, so -0.04 with one decimal counts
    // as zero and gives nil. Literals keep their place among the digits: 12345 in 000-000 is
    // 012-345. Two integer places before an exponent shift it: 12345 in 00.0E+0 is 12.3E+3.
    // Without an integer place, as in .00, the integer digits are still written.
    const Case cases[] = {
        {"0.00", 1.005, "1.01"},       // half away from zero on the decimal value
        {"0.00", -1.005, "-1.01"},
        {"0.00", 0.125, "0.13"},
        {"0", 2.5, "3"},
        {"0", -0.4, "0"},              // rounds to zero: no minus sign
        {"0.0;(0.0);nil", -0.04, "nil"},
        {"000-000", 12345, "012-345"},
        {"#,##0", 1234567890, "1,234,567,890"},
        {"#,##0", 999.5, "1,000"},
        {"0.##", 1, "1"},
        {"0.0#", 1.25, "1.25"},
        {"0.0#", 1.2, "1.2"},
        {"'#'0\"x;y\"", 7, "#7x;y"},
        {"0 %", 45, "45 %"},
        {".00", 12.5, "12.50"},
        {"00.0E+0", 12345, "12.3E+3"},
        {"0.00", 1e20, "100000000000000000000.00"},
        {"0.00E+00", 1e-300, "1.00E-300"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.pattern, c.v, kUS), c.expected) << c.pattern << " " << c.v;
    EXPECT_EQ(FormatFloat("#,##0.00", -1234567.5, German()), "-1.234.567,50");
    // A Currency holds ten-thousandths in a 64-bit integer, so this amount has 18 digits. All of
    // them must appear, which a trip through a double or a 15-digit text would not allow.
    EXPECT_EQ(FormatCurr("#,##0.0000", Currency::FromScaled(-922337203685477580LL), kUS),
              "-92,233,720,368,547.7580");
    EXPECT_THROW(FormatFloat("0.00 'unterminated", 1, kUS), EConvertError);
    // The largest Currency: an empty pattern also has to keep all 19 digits.
    EXPECT_EQ(FormatCurr("", Currency::FromScaled(INT64_MAX), kUS), "922337203685477.5807");
}

// Grouped and plain fixed patterns against python's decimal module: the
// value's 15-digit form rounded half away from zero (ROUND_HALF_UP).
TEST(FormatFloat, MatchesPythonDecimalRounding) {
    std::vector<double> values;
    uint64_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        // A linear congruential step that wraps modulo 2^64, which is well defined for an unsigned
        // integer.
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top 53 bits divided by 2^53 give a fraction from 0 up to but not including 1,
        // exactly representable in a double.
        double mantissa = static_cast<double>(seed >> 11) / static_cast<double>(1ULL << 53);
        // Gives -4 to 7, so the values run from fractions that round to zero up to about ten
        // million, where the grouping shows.
        int scale = static_cast<int>((seed >> 3) % 12) - 4;
        double v = (mantissa * 2 - 1) * std::pow(10.0, scale);
        // 1.234 becomes 1.2345, which must round to 1.235. A negative value moves towards zero
        // instead: -1.234 becomes -1.2335 and must round back to -1.234. The sum is rarely an
        // exact tie in binary, but its 15-digit form is one.
        if (i % 5 == 0) v = std::round(v * 1000) / 1000 + 0.0005;  // many ties at the third decimal
        values.push_back(v);
    }
    std::string input;
    for (double v : values) {
        char buf[40];
        snprintf(buf, sizeof buf, "%a\n", v);
        input += buf;
    }
    // The script first cuts to 15 digits and then rounds that decimal, the same two steps that are
    // expected of FormatFloat. Decimal keeps the sign of a negative zero, so abs removes it:
    // -0.004 has to print as 0.00.
    auto r = testsupport::RunPython(R"(
import sys
from decimal import Decimal, ROUND_HALF_UP
for line in sys.stdin.read().split():
    d = Decimal('%.15g' % float.fromhex(line))
    two = d.quantize(Decimal('0.01'), rounding=ROUND_HALF_UP)
    three = d.quantize(Decimal('0.001'), rounding=ROUND_HALF_UP)
    if two == 0: two = abs(two)
    if three == 0: three = abs(three)
    print(format(two, ',.2f') + '\t' + format(three, '.3f'))
)", {}, input);
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), values.size()) << r.err;
    for (size_t i = 0; i < values.size(); ++i) {
        // Here expected holds what FormatFloat wrote, and the matching entry of lines holds
        // python's text. The tab joins both patterns into one comparison.
        std::string expected = FormatFloat("#,##0.00", values[i], kUS) + "\t" + FormatFloat("0.000", values[i], kUS);
        EXPECT_EQ(expected, lines[i]) << values[i];
    }
}

TEST(Currency, TextsAndRounding) {
    EXPECT_EQ(CurrToStr(Currency::FromScaled(15000), kUS), "1.5");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(-1), kUS), "-0.0001");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(INT64_MAX), kUS), "922337203685477.5807");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(0), German()), "0");
    EXPECT_EQ(CurrToStrF(Currency::FromScaled(12345678), ffNumber, 2, German()), "1.234,57");
    EXPECT_EQ(Currency::FromDouble(0.00005).Scaled, 1);
    EXPECT_EQ(Currency::FromDouble(-2.675).Scaled, -26750);
    EXPECT_EQ(StrToCurr(" -12.34565 ", kUS).Scaled, -123457);
    EXPECT_EQ(StrToCurr("922337203685477.5807", kUS).Scaled, INT64_MAX);
    EXPECT_EQ(StrToCurr("1,5", German()).Scaled, 15000);
    // One unit above INT64_MAX: the text is refused and does not wrap around or stop at the limit.
    EXPECT_THROW(StrToCurr("922337203685477.5808", kUS), EConvertError);
    // The German thousands separator is not accepted in input, so "1.5" is an error rather than
    // 15.
    EXPECT_THROW(StrToCurr("1.5", German()), EConvertError);
}

TEST(Format, Specifiers) {
    // Only its address is used. That differs between runs, so the test checks the length of the
    // text and not its digits.
    int dummy = 0;
    struct Case { std::string out; const char* expected; };
    // Width and precision count characters, not bytes: the two umlauts take four bytes, yet %4s
    // adds two blanks and %.1s keeps one whole letter. A precision on %d is a minimum of digits
    // without the sign, so -7 gives -007. %u and %x follow the argument's width, so -1 gives
    // 4294967295 as an int and 18446744073709551615 as an int64_t. After an index the count goes
    // on from there: "%1:s %0:s %s" writes b a b. A "*" takes its number from the arguments, ahead
    // of the value.
    const Case cases[] = {
        {Format("%d|%5d|%-5d|%.3d|%.3d", {42, 42, 42, 7, -7}), "42|   42|42   |007|-007"},
        {Format("%u %u", {-1, static_cast<int64_t>(-1)}), "4294967295 18446744073709551615"},
        {Format("%x %.4X %x", {255, 10, static_cast<int64_t>(-1)}), "FF 000A FFFFFFFFFFFFFFFF"},
        {Format("%s|%6s|%-6s|%.2s", {"abc", "abc", "abc", "abc"}), "abc|   abc|abc   |ab"},
        {Format("%4s|%.1s", {"\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6"}), "  \xC3\xA4\xC3\xB6|\xC3\xA4"},
        {Format("%s%s", {'x', std::string("y")}), "xy"},
        {Format("%f|%.1f|%8.3f|%.0f", {3.14159, 2.25, -1.5, 0.5}), "3.14|2.3|  -1.500|1"},
        {Format("%e", {1.5}), "1.50000000000000E+000"},
        {Format("%.3e", {-123456.0}), "-1.23E+005"},
        {Format("%g|%g|%g", {123.456, 0.000001, 1e20}), "123.456|1E-6|1E20"},
        {Format("%n|%.0n", {1234567.125, 1234567.5}), "1,234,567.13|1,234,568"},
        {Format("%m", {-5.0}, kUS), "($5.00)"},
        {Format("%m", {Currency::FromScaled(12345)}, German()), "1,23 \xE2\x82\xAC"},
        {Format("%f", {7}), "7.00"},
        {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
        {Format("%*d|%-*d|%.*f", {4, 1, 3, 2, 2, 1.0}), "   1|2  |1.00"},
        {Format("100%% %D", {5}), "100% 5"},
        {Format("%.2f", {2.5}, German()), "2,50"},
        {Format("%d of %d object(s) has been exported successfully.", {8, 10}),
         "8 of 10 object(s) has been exported successfully."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.out, c.expected);
    EXPECT_EQ(Format("%p", {static_cast<const void*>(nullptr)}), "0000000000000000");
    EXPECT_EQ(Format("%p", {static_cast<const void*>(&dummy)}).size(), 16u);

    // Written out rather than with EXPECT_THROW because the message matters: it quotes the
    // specifier that failed. ADD_FAILURE reports a call that returns without throwing.
    try {
        Format("%s", {});
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "No argument for format '%s'");
    }
    try {
        Format("%d", {"text"});
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
    }
    // %d takes no floating point value and %s no number, although %f does accept an integer, as
    // the 7.00 above shows.
    EXPECT_THROW(Format("%d", {1.5}), EConvertError);
    EXPECT_THROW(Format("%s", {1}), EConvertError);
    EXPECT_THROW(Format("%q", {1}), EConvertError);
    EXPECT_THROW(Format("%", {1}), EConvertError);
    // The width arrives as an argument, so it needs a limit of its own; otherwise this call would
    // ask for a text of two billion characters.
    EXPECT_THROW(Format("%*d", {2000000000, 1}), EConvertError);
}

// Every pattern is checked against texts composed by python from strftime
// fields of the same moment.
TEST(FormatDateTime, MatchesPythonStrftimeFields) {
    struct Moment { int y, mo, d, h, mi, s, ms; };
    // 1899-12-30 is day 0 of a TDateTime, and the day before it with a time of 18:30 tests a
    // negative value with a fraction. The years 1 and 9999 are the ends of the range, and
    // 2000-02-29 exists only because 400 divides the year. Moments with and without a time of day
    // are both needed, since "c" leaves out a time of midnight.
    const Moment moments[] = {
        {1899, 12, 30, 0, 0, 0, 0},  {1900, 2, 28, 12, 0, 0, 0},   {2000, 2, 29, 23, 59, 59, 999},
        {1, 1, 1, 0, 0, 0, 1},       {9999, 12, 31, 13, 5, 9, 50}, {1600, 3, 1, 6, 5, 4, 3},
        {2024, 7, 4, 11, 59, 0, 0},  {1899, 12, 29, 18, 30, 0, 0}, {2026, 12, 14, 0, 0, 1, 0},
    };
    // The order must match the list named out in the script below, as the two are compared by
    // position.
    const char* patterns[] = {
        "yyyy-mm-dd\"T\"hh:nn:ss",
        "yyyy-mm-dd hh:nn:ss.zzz",
        "d/m/yy h:n:s.z",
        "dddd, mmmm d, yyyy",
        "ddd dd mmm yyyy",
        "hh:mm",
        "h:mm am/pm",
        "hh AM/PM a/p A/P ampm",
        "c",
        "ddddd tt",
        "'mm' mm 'yy'",
    };
    std::string input;
    for (const auto& m : moments)
        input += std::to_string(m.y) + " " + std::to_string(m.mo) + " " + std::to_string(m.d) + " " +
                 std::to_string(m.h) + " " + std::to_string(m.mi) + " " + std::to_string(m.s) + " " +
                 std::to_string(m.ms) + "\n";
    // Each line printed holds one moment, with one tab-separated text per pattern. The fields come
    // from strftime, but the script decides how they combine: "mm" is the minute right after an
    // hour, "hh" goes to the 12-hour clock beside an am/pm mark, and "c" adds the time only if it
    // is not exactly midnight. One millisecond past midnight therefore still shows 12:00:00 AM.
    auto r = testsupport::RunPython(R"(
import sys, datetime
for line in sys.stdin.read().splitlines():
    y, mo, d, h, mi, s, ms = map(int, line.split())
    t = datetime.datetime(y, mo, d, h, mi, s, ms * 1000)
    Y = '%04d' % t.year            # strftime's %Y does not pad years below 1000
    m, dd = t.strftime('%m'), t.strftime('%d')
    H, M, S = t.strftime('%H'), t.strftime('%M'), t.strftime('%S')
    I = int(t.strftime('%I')); p = t.strftime('%p')
    A, a, B, b = t.strftime('%A'), t.strftime('%a'), t.strftime('%B'), t.strftime('%b')
    z3 = '%03d' % (t.microsecond // 1000)
    longtime = '%d:%s:%s %s' % (I, M, S, p)
    shortdate = '%d/%d/%s' % (t.month, t.day, Y)
    c = shortdate + ('' if (h, mi, s, ms) == (0, 0, 0, 0) else ' ' + longtime)
    out = [
        '%s-%s-%sT%s:%s:%s' % (Y, m, dd, H, M, S),
        '%s-%s-%s %s:%s:%s.%s' % (Y, m, dd, H, M, S, z3),
        '%d/%d/%s %d:%d:%d.%d' % (t.day, t.month, Y[-2:], t.hour, t.minute, t.second, t.microsecond // 1000),
        '%s, %s %d, %s' % (A, B, t.day, Y),
        '%s %s %s %s' % (a, dd, b, Y),
        '%s:%s' % (H, M),
        '%d:%s %s' % (I, M, p.lower()),
        '%02d %s %s %s %s' % (I, p, p[0].lower(), p[0], p),
        c,
        shortdate + ' ' + longtime,
        'mm %s yy' % m,
    ]
    print('\t'.join(out))
)", {}, input);
    auto lines = Lines(r.out);
    ASSERT_EQ(lines.size(), std::size(moments)) << r.err;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Moment& m = moments[i];
        TDateTime dt = EncodeDateTime(m.y, m.mo, m.d, m.h, m.mi, m.s, m.ms);
        std::vector<std::string> expected;
        std::istringstream fields(lines[i]);
        for (std::string f; std::getline(fields, f, '\t');) expected.push_back(f);
        // Guards the use of k as an index into patterns.
        ASSERT_EQ(expected.size(), std::size(patterns));
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_EQ(FormatDateTime(patterns[k], dt, kUS), expected[k]) << patterns[k] << " @ " << lines[i];
    }
}

TEST(FormatDateTime, SeparatorsNestingAndErrors) {
    TDateTime dt = EncodeDateTime(2021, 3, 7, 14, 5, 9, 0);
    TFormatSettings de = German();
    // "/" and ":" in a pattern are placeholders for the separators of the settings, so the slashes
    // turn into dots here.
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", dt, de), "07.03.2021 14:05");
    EXPECT_EQ(FormatDateTime("c", dt, de), "07.03.2021 14:05:09");
    EXPECT_EQ(FormatDateTime("", EncodeDate(2021, 3, 7), de), "07.03.2021");  // midnight: no time
    EXPECT_EQ(FormatDateTime("hh' h 'mm", dt, kUS), "14 h 05");   // a literal between keeps minutes
    EXPECT_EQ(FormatDateTime("hh:mm mm", dt, kUS), "14:05 03");   // only right after the hour
    EXPECT_EQ(FormatDateTime("hh x mm", dt, kUS), "14 x 03");     // a literal letter ends it
    EXPECT_EQ(FormatDateTime("h 'am/pm' a am/pm", dt, kUS), "14 am/pm a pm");  // the first "a" decides
    // The expected text is split in two because a hex escape takes in every hex digit that
    // follows: in one literal the "3" would become part of \xB4.
    EXPECT_EQ(FormatDateTime("yyyy\xE5\xB9\xB4m\xE6\x9C\x88", dt, kUS), "2021\xE5\xB9\xB4" "3\xE6\x9C\x88");
    // A pattern that names itself cannot recurse without end.
    TFormatSettings loop = kUS;
    loop.ShortDateFormat = "c";
    EXPECT_NO_THROW(FormatDateTime("c", dt, loop));
    EXPECT_THROW(FormatDateTime("yyyy 'open", dt, kUS), EConvertError);
    EXPECT_THROW(FormatDateTime("yyyy", NAN, kUS), EConvertError);
    EXPECT_THROW(FormatDateTime("yyyy", 1e10, kUS), EConvertError);
    EXPECT_THROW(FormatDateTime("yyyy", -693594.5, kUS), EConvertError);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", -693593, kUS), "0001-01-01");
    // Day 2958465 is 9999-12-31, and the fraction is 86399999.136 ms of the day. The result must
    // stay at the last millisecond and not carry over into the year 10000, which is out of range.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", 2958465.99999999, kUS), "9999-12-31 23:59:59.999");
    EXPECT_EQ(DateToStr(dt, kUS), "3/7/2021");
    EXPECT_EQ(TimeToStr(dt, kUS), "2:05:09 PM");
}

// A pattern read once writes what the pattern read for every value writes.
TEST(PreparedDateTime, WritesWhatFormatDateTimeWrites) {
    TFormatSettings de = German();
    TFormatSettings loop = kUS;
    loop.ShortDateFormat = "c";
    // Unusual texts for separators and day halves, one of them empty, show whether the prepared
    // form takes them from its settings instead of assuming one ASCII character. The pattern with
    // "^" also holds that character as a literal.
    TFormatSettings odd = kUS;
    odd.DateSeparator = "^";
    odd.TimeSeparator = "";
    odd.TimeAMString = "vorm.";
    odd.TimePMString = "nachm.";
    const TFormatSettings* settings[] = {&kUS, &de, &loop, &odd};
    const char* patterns[] = {"", "c", "cc", "yyyy-mm-dd", "yy/m/d", "dd.mm.yyyy hh:nn:ss.zzz", "d-mmm-yyyy",
                              "dddd, mmmm d, yyyy", "ddd mmm", "ddddd", "dddddd", "t", "tt", "h:nn am/pm",
                              "hh:mm a/p", "h ampm", "H:MM:SS AMPM", "hh' h 'mm", "hh:mm mm", "hh x mm", "z zz zzz",
                              "\"quoted\" 'text' yyyy", "yyyy\xE5\xB9\xB4m\xE6\x9C\x88", "a A x", "h 'am/pm' a am/pm",
                              "yyyy-mm-dd^hh:nn:ss", "c 'and' c"};
    // Values at midnight and at other times alternate. Whether "c" writes a time depends on the
    // value, so that decision cannot be made once when the pattern is read.
    const TDateTime values[] = {EncodeDateTime(2021, 3, 7, 14, 5, 9, 0), EncodeDate(2024, 12, 31),
                                EncodeDateTime(1999, 1, 1, 0, 0, 0, 1), EncodeDateTime(2000, 2, 29, 12, 0, 0, 0),
                                EncodeDateTime(2024, 7, 4, 0, 30, 0, 0), -693593, 2958465.99999999};
    for (const TFormatSettings* fs : settings)
        for (const char* pattern : patterns) {
            // One object serves all the values in turn, so nothing from one Append may carry over
            // into the next.
            TPreparedDateTime prepared(pattern, *fs);
            for (TDateTime v : values) {
                // The leading "x" shows that Append adds to the string and leaves what is already
                // there.
                std::string out = "x";
                prepared.Append(out, v);
                EXPECT_EQ(out, "x" + FormatDateTime(pattern, v, *fs)) << pattern << " " << v;
            }
        }
    // Errors come when a value is written, as with the pattern read each time.
    TPreparedDateTime open("yyyy 'open", kUS);
    std::string out;
    EXPECT_THROW(open.Append(out, 45000), EConvertError);
    EXPECT_THROW(TPreparedDateTime("yyyy", kUS).Append(out, NAN), EConvertError);
    EXPECT_THROW(TPreparedDateTime("yyyy", kUS).Append(out, 1e10), EConvertError);
    // None of the failed calls left a partial text behind.
    EXPECT_EQ(out, "");
}

// Blanks around the number are skipped but not those inside it, and a missing digit on one side of
// the point is allowed. The separator has to be the one from the settings, and an exponent without
// digits or a value beyond the range of a double is refused.
TEST(StrToFloat, AcceptsOnlyTheSettingsForm) {
    struct Case { const char* text; bool ok; double value; };
    const Case cases[] = {
        {"1.5", true, 1.5}, {" -2.25e3 ", true, -2250}, {"+.5", true, 0.5}, {"5.", true, 5},
        {"1E-2", true, 0.01}, {"", false, 0}, {"1,5", false, 0}, {"1.2.3", false, 0}, {"abc", false, 0},
        {"1e", false, 0}, {"1e999", false, 0}, {"--1", false, 0}, {"1 000", false, 0},
    };
    for (const auto& c : cases) {
        double v = 0;
        EXPECT_EQ(TryStrToFloat(c.text, v, kUS), c.ok) << c.text;
        // The value is compared only on success, so the test expects nothing of v after a refusal.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_DOUBLE_EQ(StrToFloat("1,5", German()), 1.5);
    try {
        StrToFloat("12x", kUS);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'12x' is not a valid floating point value");
    }
    // Every text FloatToStr writes reads back to the same value.
    for (double v : {0.1, 1.0 / 3, 123456.789, 1e-300, 6.02214076e23})
        EXPECT_NEAR(StrToFloat(FloatToStr(v, German()), German()), v, std::fabs(v) * 1e-14);
}

// The order of the parts comes from ShortDateFormat and the character between them from
// DateSeparator: 07.03.2021 in German and 3/7/2021 in US form are both March 7.
TEST(StrToDate, OrderSeparatorsAndWindow) {
    TFormatSettings de = German();
    EXPECT_EQ(StrToDate("07.03.2021", de), EncodeDate(2021, 3, 7));
    EXPECT_EQ(StrToDate("3/7/2021", kUS), EncodeDate(2021, 3, 7));
    TFormatSettings iso = TFormatSettings::Invariant();
    EXPECT_EQ(StrToDate("2021-03-07", iso), EncodeDate(2021, 3, 7));
    int year, m, d;
    DecodeDate(Now(), year, m, d);
    // With two parts, the current year is filled in.
    EXPECT_EQ(StrToDate("7.3", de), EncodeDate(year, 3, 7));
    // Two-digit years land within 50 years before ... 50 after now.
    TDateTime two = StrToDate("1/2/" + std::to_string((year + 10) % 100), kUS);
    int y2;
    DecodeDate(two, y2, m, d);
    EXPECT_EQ(y2, year + 10);
    // If now is 2030, this gives 70. 1970 would be 60 years back and outside the window, so 2070
    // is expected, which is year + 40.
    DecodeDate(StrToDate("1/2/" + std::to_string((year - 60 + 100) % 100), kUS), y2, m, d);
    EXPECT_EQ(y2, year + 40);
    // Among these are a day that does not exist, the wrong separator, too few or too many parts
    // and trailing text; each has to throw rather than give a nearby date.
    for (const char* bad : {"", "31.02.2021", "1.2.3.4", "a.b.c", "07-03-2021", "1", "7.3.2021x"})
        EXPECT_THROW(StrToDate(bad, de), EConvertError) << bad;
    // The loop above already demands an exception for this text; this block looks only at its
    // message.
    try {
        StrToDate("31.02.2021", de);
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'31.02.2021' is not a valid date");
    }
}

TEST(StrToTime, ClockFormsAndDateTime) {
    struct Case { const char* text; int h, m, s, ms; };
    // ".5" is a fraction of a second, so it means 500 ms and not 5. On the 12-hour clock 12 am is
    // hour 0, while 12 PM stays 12.
    const Case cases[] = {
        {"14:05", 14, 5, 0, 0}, {"14:05:09", 14, 5, 9, 0}, {"14:05:09.5", 14, 5, 9, 500},
        {"2:05 PM", 14, 5, 0, 0}, {"12:00 am", 0, 0, 0, 0}, {"12:30:00 PM", 12, 30, 0, 0}, {"7 pm", 19, 0, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StrToTime(c.text, kUS), EncodeTime(c.h, c.m, c.s, c.ms)) << c.text;
    // An hour alone needs an am/pm mark, so "7" fails although "7 pm" is accepted. With a mark the
    // hour may not exceed 12.
    for (const char* bad : {"25:00", "13:00 PM", "1:60", "7", "ab", "1:2:3:4"})
        EXPECT_THROW(StrToTime(bad, kUS), EConvertError) << bad;
    EXPECT_DOUBLE_EQ(StrToDateTime("07.03.2021 14:05:09", German()), EncodeDateTime(2021, 3, 7, 14, 5, 9, 0));
    EXPECT_DOUBLE_EQ(StrToDateTime("07.03.2021", German()), EncodeDate(2021, 3, 7));
    // The rest after the date must be a time; it is not quietly dropped.
    EXPECT_THROW(StrToDateTime("07.03.2021 noon", German()), EConvertError);
    // What FormatDateTime writes with "c", StrToDateTime reads back.
    TDateTime dt = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
    // dt has no milliseconds because the text stops at the seconds and could not bring them back.
    EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt, kUS), kUS), dt);
}

TEST(FormatSettings, FallbacksAndConversion) {
    TFormatSettings c = TFormatSettings::FromLocaleName("C");
    EXPECT_EQ(c.DecimalSeparator, ".");
    EXPECT_EQ(c.ShortDateFormat, "m/d/yyyy");
    // The month names count from 0, so December is at 11.
    EXPECT_EQ(c.LongMonthNames[11], "December");
    // An unknown name gives the default forms and no error.
    EXPECT_EQ(TFormatSettings::FromLocaleName("no_SUCH.locale").ShortDateFormat, "m/d/yyyy");
    struct Case { const char* c; const char* date; const char* time; const char* expected; };
    // The separator passed in is replaced by the placeholder "/" or ":", so "%H.%M" with "."
    // becomes hh:nn. Other text is put in quotes, or its letters would be read as fields. A
    // two-digit %y is widened to yyyy.
    const Case cases[] = {
        {"%d.%m.%Y", ".", ":", "dd/mm/yyyy"},
        {"%m/%d/%y", "/", ":", "mm/dd/yyyy"},
        {"%Y-%m-%d", "-", ":", "yyyy/mm/dd"},
        {"%I:%M:%S %p", "/", ":", "hh:nn:ss AMPM"},
        {"%T", "/", ":", "hh:nn:ss"},
        {"%H.%M", "/", ".", "hh:nn"},
        {"%e de %B de %Y", "/", ":", "d \"de\" mmmm \"de\" yyyy"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "\xE5\xB9\xB4", ":", "yyyy/mm\"\xE6\x9C\x88\"dd\"\xE6\x97\xA5\""},
    };
    for (const auto& k : cases) EXPECT_EQ(StrftimeToDelphiPattern(k.c, k.date, k.time), k.expected) << k.c;
    TFormatSettings inv = TFormatSettings::Invariant();
    EXPECT_EQ(FormatDateTime("ddddd tt", EncodeDateTime(2020, 1, 2, 3, 4, 5, 0), inv), "2020-01-02 03:04:05");
}

TEST(FormatSettings, ProcessWideUserSettings) {
    const TFormatSettings& first = UserFormatSettings();
    EXPECT_EQ(&first, &UserFormatSettings());  // read once
    TFormatSettings de = German();
    // Must create a new object rather than overwrite the old one, since callers may still hold the
    // reference returned before.
    SetUserFormatSettings(de);
    EXPECT_EQ(UserFormatSettings().DecimalSeparator, ",");
    EXPECT_FALSE(first.ShortDateFormat.empty());  // the earlier object is still alive
    // Puts the earlier settings back, because other tests in the same process share them.
    SetUserFormatSettings(first);
}

// The installed locales' own patterns (scripts/setup.sh makes them): the long
// time shows the seconds where the locale's time has none (nb_NO and nn_NO:
// "kl. %H.%M"), and a separator is one ASCII character that every output's
// encoding holds (ja_JP's "時" after the hours is none: ":" takes its place
// and "時" stays a literal of the pattern).
TEST(FormatSettings, LocaleTimesKeepTheirSecondsAndSeparatorsAreAscii) {
    struct Case {
        const char* locale;
        const char* date;
        const char* time;
        const char* dateSeparator;
        const char* timeSeparator;
    };
    // A null date leaves that comparison out. The ar_EG row expects a 12-hour clock with its
    // afternoon mark: 13:45:30 becomes 01:45:30.
    const Case cases[] = {
        {"nb_NO.UTF-8", "29. feb. 2024", "kl. 13.45.30", ".", "."},
        {"nn_NO.UTF-8", "29. feb. 2024", "kl. 13.45.30", ".", "."},
        {"ja_JP.UTF-8", "2024\xE5\xB9\xB4" "02\xE6\x9C\x88" "29\xE6\x97\xA5",
         "13\xE6\x99\x82" "45\xE5\x88\x86" "30\xE7\xA7\x92", "/", ":"},
        {"ar_EG.UTF-8", nullptr, "01:45:30 \xD9\x85", ",", ":"},
        {"de_DE.UTF-8", "29.02.2024", "13:45:30", ".", ":"},
    };
    // An afternoon hour tells 12-hour from 24-hour patterns, and the 120 ms must not appear in the
    // long time.
    const TDateTime moment = EncodeDateTime(2024, 2, 29, 13, 45, 30, 120);
    for (const Case& c : cases) {
        // A locale that is not installed is passed over, unless the environment demands them all;
        // then it counts as a failure, but the remaining rows still run.
        if (!testsupport::LocaleInstalled(c.locale)) {
            if (testsupport::LocalesRequired()) ADD_FAILURE() << c.locale << " is not installed (scripts/setup.sh)";
            continue;
        }
        const TFormatSettings fs = TFormatSettings::FromLocaleName(c.locale);
        if (c.date) {
            EXPECT_EQ(FormatDateTime(fs.ShortDateFormat, moment, fs), c.date) << c.locale;
        }
        EXPECT_EQ(FormatDateTime(fs.LongTimeFormat, moment, fs), c.time) << c.locale;
        EXPECT_EQ(fs.DateSeparator, c.dateSeparator) << c.locale;
        EXPECT_EQ(fs.TimeSeparator, c.timeSeparator) << c.locale;
        // What a DBF table's time field is written with.
        EXPECT_EQ(FormatDateTime("hh:nn:ss", moment, fs), "13" + fs.TimeSeparator + "45" + fs.TimeSeparator + "30")
            << c.locale;
    }
}

// A real locale, compiled for this test with localedef (the C library reads
// it through LOCPATH): the settings follow it, the process locale stays C.
TEST(FormatSettings, FromARealLocale) {
    if (!testsupport::HaveProgram("localedef") || !FileExists("/usr/share/i18n/locales/de_DE"))
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    testsupport::TempDir tmp;
    auto r = testsupport::Run({"localedef", "-i", "de_DE", "-f", "UTF-8", tmp.file("de_DE.UTF-8")});
    // Looks for the compiled directory instead of the exit status, which localedef also sets when
    // it has only warnings to report.
    ASSERT_TRUE(DirectoryExists(tmp.file("de_DE.UTF-8"))) << r.err;
    // LOCPATH applies to the whole process, so it is set just for the one call that loads the
    // locale. Everything checked afterwards comes from the copy in de.
    setenv("LOCPATH", tmp.path().c_str(), 1);
    TFormatSettings de = TFormatSettings::FromLocaleName("de_DE.UTF-8");
    unsetenv("LOCPATH");
    EXPECT_EQ(de.DecimalSeparator, ",");
    EXPECT_EQ(de.ThousandSeparator, ".");
    EXPECT_EQ(de.DateSeparator, ".");
    EXPECT_EQ(de.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(de.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(de.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(de.LongDateFormat, "dddd, d mmmm yyyy");
    // Months count from January at 0 and days from Sunday at 0.
    EXPECT_EQ(de.LongMonthNames[2], "M\xC3\xA4rz");
    EXPECT_EQ(de.LongDayNames[0], "Sonntag");
    EXPECT_EQ(de.CurrencyString, "\xE2\x82\xAC");
    EXPECT_EQ(de.CurrencyDecimals, 2);
    TDateTime dt = EncodeDateTime(2021, 3, 7, 14, 5, 9, 0);
    EXPECT_EQ(FormatDateTime("c", dt, de), "07.03.2021 14:05:09");
    EXPECT_EQ(FormatDateTime("dddddd", dt, de), "Sonntag, 7 M\xC3\xA4rz 2021");
    // Two ways to a currency text, which must agree for the locale's own negative format.
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, de), Format("%m", {-1234.5}, de));
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2, de), "1.234,50 \xE2\x82\xAC");
    EXPECT_DOUBLE_EQ(StrToDateTime("07.03.2021 14:05:09", de), dt);
    // The process locale was never touched.
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");
}
