#include "dbf/dbe_fctn.h"

#include "dbf/dbe_date.h"
#include "dbf/dbe_dbf.h"
#include "dbf/dbe_disk.h"
#include "platform/sys/FormatSettings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dbf {

namespace {

// A whole number from a float: truncated toward zero, or rounded half to
// even, and kept within the 32-bit range.
int32_t Clamp32(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(x);
}
int32_t Trunc32(double x) { return Clamp32(std::trunc(x)); }
int32_t Round32(double x) { return Clamp32(std::nearbyint(x)); }

// A width a function makes a text of: no field holds more than
// kMaxRecordLength characters, so a larger one is refused before the text
// is allocated.
int32_t TextWidth(int32_t width, const char* function) {
    if (width > kMaxRecordLength) RaiseExpression("Argument for %s must be %s", function, "65535 or less");
    return width;
}

double Checked(double x, const char* operation) {
    if (!std::isfinite(x)) RaiseExpression("Numeric overflow in %s operation", operation);
    return x;
}

// Shortest usual decimal form of a number.
void NumberText(double x, std::string& out) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 15);
    out.assign(buf, r.ptr);
}

bool SameValue(const TdvExpValue& a, const TdvExpValue& b) {
    if (IsNumericType(a.Type) && IsNumericType(b.Type)) return a.Number == b.Number;
    if (a.Type != b.Type) return false;
    switch (a.Type) {
    case kExpText: return a.Text == b.Text;
    case kExpBoolean: return a.Logical == b.Logical;
    default: return false;
    }
}

// -1, 0, 1 for values of one type (texts by their bytes).
int CompareValues(const TdvExpValue& a, const TdvExpValue& b) {
    if (IsNumericType(a.Type)) return a.Number < b.Number ? -1 : a.Number > b.Number ? 1 : 0;
    if (a.Type == kExpText) {
        int c = a.Text.compare(b.Text);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.Type == kExpBoolean) return static_cast<int>(a.Logical) - static_cast<int>(b.Logical);
    return 0;
}

void UpperAscii(std::string& s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
}

int32_t DayOf(double x) { return Clamp32(x); }

}  // namespace

double RoundHalfAway(double x, int places) {
    if (!std::isfinite(x)) return x;
    places = std::clamp(places, -300, 300);
    // Round through the shortest decimal text so that 2.675 rounds as
    // written, not as its binary neighbour 2.67499999...
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 15);
    double exact = x;
    std::from_chars(buf, r.ptr, exact);
    double scale = std::pow(10.0, places);
    double scaled = exact * scale;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return x;
    return std::round(scaled) / scale;
}

std::string FixedNumberText(double x, int width, int decimals) {
    if (width < 0) width = 0;
    decimals = std::clamp(decimals, 0, 300);
    double r = RoundHalfAway(x, decimals);
    // Sign, 309 digits of the largest double, point, decimals, terminator.
    char buf[312 + 300];
    const auto written = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, decimals);
    const int n = written.ec == std::errc() ? static_cast<int>(written.ptr - buf) : -1;
    if (n < 0 || n > width) return std::string(static_cast<size_t>(width), '*');
    std::string s(static_cast<size_t>(width - n), ' ');
    s.append(buf, static_cast<size_t>(n));
    return s;
}

namespace {

#define DV_FUNCTION(ClassName, FunctionName)                                     \
    class ClassName : public TdvUserDefFunction {                                \
    public:                                                                      \
        std::string Name() const override { return FunctionName; }             \
        void Evaluate(TdvExpFunction& node, TdvExpValue& out) const override;    \
    };                                                                           \
    void ClassName::Evaluate(TdvExpFunction& node, TdvExpValue& out) const

// One numeric argument mapped to a number.
#define DV_MATH(ClassName, FunctionName, Expr)            \
    DV_FUNCTION(ClassName, FunctionName) {                \
        node.Argument(0, out, kExpNumber);                \
        double x = out.Number;                            \
        out.SetNumber(Checked((Expr), FunctionName));     \
    }

DV_MATH(TdvUDFAbsolute, "ABS", std::fabs(x))
DV_MATH(TdvUDFArcTan, "ATAN", std::atan(x))
DV_MATH(TdvUDFCeiling, "CEILING", std::ceil(x))
DV_MATH(TdvUDFCosine, "COS", std::cos(x))
DV_MATH(TdvUDFDegToRad, "DTOR", x * 0.017453292519943295769)
DV_MATH(TdvUDFFloor, "FLOOR", std::floor(x))
DV_MATH(TdvUDFInt, "INT", std::trunc(x))
DV_MATH(TdvUDFRadToDeg, "RTOD", x * 57.295779513082320877)
DV_MATH(TdvUDFSin, "SIN", std::sin(x))
DV_MATH(TdvUDFTan, "TAN", std::tan(x))

DV_FUNCTION(TdvUDFArcCos, "ACOS") {
    node.Argument(0, out, kExpNumber);
    if (std::fabs(out.Number) > 1) RaiseExpression("Argument for %s must be %s", "ACOS", "-1 to +1");
    out.SetNumber(std::acos(out.Number));
}

DV_FUNCTION(TdvUDFArcSin, "ASIN") {
    node.Argument(0, out, kExpNumber);
    if (std::fabs(out.Number) > 1) RaiseExpression("Argument for %s must be %s", "ASIN", "-1 to +1");
    out.SetNumber(std::asin(out.Number));
}

DV_FUNCTION(TdvUDFArcTan2, "ATN2") {
    TdvExpValue& x = node.Scratch(0);
    node.Argument(0, out, kExpNumber);
    node.Argument(1, x, kExpNumber);
    out.SetNumber(std::atan2(out.Number, x.Number));
}

DV_FUNCTION(TdvUDFLog, "LOG") {
    node.Argument(0, out, kExpNumber);
    if (out.Number <= 0) RaiseExpression("Argument for %s must be %s", "LOG", "> 0");
    out.SetNumber(std::log(out.Number));
}

DV_FUNCTION(TdvUDFLog10, "LOG10") {
    node.Argument(0, out, kExpNumber);
    if (out.Number <= 0) RaiseExpression("Argument for %s must be %s", "LOG10", "> 0");
    out.SetNumber(std::log10(out.Number));
}

DV_FUNCTION(TdvUDFMod, "MOD") {
    TdvExpValue& b = node.Scratch(0);
    node.Argument(0, out, kExpNumber);
    node.Argument(1, b, kExpNumber);
    double bt = std::trunc(b.Number);
    if (bt == 0) RaiseExpression("Division by zero in %s operation", "MOD");
    out.SetNumber(std::fmod(std::trunc(out.Number), bt));
}

DV_FUNCTION(TdvUDFPi, "PI") {
    (void)node;
    out.SetNumber(3.1415926535897932385);
}

DV_FUNCTION(TdvUDFRound, "Round") {
    TdvExpValue& places = node.Scratch(0);
    node.Argument(0, out, kExpNumber);
    int p = IsNumericType(node.Argument(1, places, kExpAny)) ? Round32(places.Number) : 0;
    out.SetNumber(RoundHalfAway(out.Number, p));
}

// ---- texts ----

DV_FUNCTION(TdvUDFAllTrim, "ALLTRIM") {
    node.Argument(0, out, kExpText);
    std::string_view t = TrimRightCtl(TrimLeftCtl(out.Text));
    size_t lead = static_cast<size_t>(t.data() - out.Text.data());
    out.Text.erase(lead + t.size());
    out.Text.erase(0, lead);
}

DV_FUNCTION(TdvUDFLTrim, "LTRIM") {
    node.Argument(0, out, kExpText);
    out.Text.erase(0, out.Text.size() - TrimLeftCtl(out.Text).size());
}

class TdvUDFTrim : public TdvUserDefFunction {
public:
    std::string Name() const override { return "TRIM"; }
    void Evaluate(TdvExpFunction& node, TdvExpValue& out) const override {
        node.Argument(0, out, kExpText);
        out.Text.resize(TrimRightCtl(out.Text).size());
    }
};

class TdvUDFRTrim : public TdvUDFTrim {
public:
    std::string Name() const override { return "RTRIM"; }
};

DV_FUNCTION(TdvUDFAsc, "ASC") {
    node.Argument(0, out, kExpText);
    out.SetNumber(out.Text.empty() ? 0 : static_cast<unsigned char>(out.Text[0]));
}

// Position of the n-th occurrence, overlapping ones included.
void FindNth(TdvExpFunction& node, TdvExpValue& out, bool ignoreCase) {
    TdvExpValue& text = node.Scratch(0);
    TdvExpValue& count = node.Scratch(1);
    node.Argument(0, out, kExpText);
    node.Argument(1, text, kExpText);
    int32_t n = IsNumericType(node.Argument(2, count, kExpAny)) ? Trunc32(count.Number) : 1;
    if (ignoreCase) {
        UpperAscii(out.Text);
        UpperAscii(text.Text);
    }
    double sum = 0;
    size_t from = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (out.Text.empty()) break;
        size_t at = text.Text.find(out.Text, from);
        if (at == std::string::npos) break;
        sum = static_cast<double>(at + 1);
        from = at + 1;
    }
    out.SetNumber(sum);
}

DV_FUNCTION(TdvUDFAt, "AT") { FindNth(node, out, false); }
DV_FUNCTION(TdvUDFAtC, "ATC") { FindNth(node, out, true); }

DV_FUNCTION(TdvUDFChr, "CHR") {
    node.Argument(0, out, kExpNumber);
    int32_t code = Round32(out.Number);
    if (code < 0 || code > 255) RaiseExpression("A %s value is required but invalid", "Byte");
    out.Type = kExpText;
    out.Text.assign(1, static_cast<char>(code));
}

DV_FUNCTION(TdvUDFLeft, "LEFT") {
    TdvExpValue& n = node.Scratch(0);
    node.Argument(0, out, kExpText);
    node.Argument(1, n, kExpNumber);
    if (n.Number <= 0.01) {
        out.Text.clear();
        return;
    }
    out.Text.resize(static_cast<size_t>(TextWidth(Trunc32(n.Number), "LEFT")), ' ');
}

DV_FUNCTION(TdvUDFRight, "RIGHT") {
    TdvExpValue& n = node.Scratch(0);
    node.Argument(0, out, kExpText);
    node.Argument(1, n, kExpNumber);
    int32_t count = Trunc32(n.Number);
    if (count <= 0) {
        out.Text.clear();
    } else if (static_cast<size_t>(count) < out.Text.size()) {
        out.Text.erase(0, out.Text.size() - static_cast<size_t>(count));
    }
}

DV_FUNCTION(TdvUDFLen, "LEN") {
    node.Argument(0, out, kExpText);
    out.SetNumber(static_cast<double>(out.Text.size()));
}

// Case change in place for ASCII text (the usual case, and no allocation),
// through the locale functions otherwise.
void ChangeCase(std::string& text, bool upper) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            text = upper ? UpperLocale(text) : LowerLocale(text);
            return;
        }
    }
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
}

DV_FUNCTION(TdvUDFLower, "LOWER") {
    node.Argument(0, out, kExpText);
    ChangeCase(out.Text, false);
}

DV_FUNCTION(TdvUDFUpper, "UPPER") {
    node.Argument(0, out, kExpText);
    ChangeCase(out.Text, true);
}

DV_FUNCTION(TdvUDFSoundex, "SOUNDEX") {
    node.Argument(0, out, kExpText);
    out.Text = SoundexCode(out.Text);
}

DV_FUNCTION(TdvUDFProper, "PROPER") {
    node.Argument(0, out, kExpText);
    std::string upper = UpperLocale(out.Text);
    std::string lower = LowerLocale(out.Text);
    if (upper.size() != out.Text.size() || lower.size() != out.Text.size()) {
        // The case forms differ in length (text outside single bytes): only
        // the ASCII letters change then.
        upper = out.Text;
        lower = out.Text;
        for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    auto startsWord = [](unsigned char c) {
        return c == 0 || (c >= 32 && c <= 38) || (c >= 40 && c <= 47) || (c >= 58 && c <= 64) ||
               (c >= 91 && c <= 95) || (c >= 123 && c <= 127);
    };
    unsigned char before = 0;
    for (size_t i = 0; i < out.Text.size(); ++i) {
        out.Text[i] = startsWord(before) ? upper[i] : lower[i];
        before = static_cast<unsigned char>(out.Text[i]);
    }
}

DV_FUNCTION(TdvUDFSpace, "SPACE") {
    node.Argument(0, out, kExpNumber);
    int32_t n = TextWidth(Trunc32(out.Number), "SPACE");
    out.Type = kExpText;
    out.Text.assign(n > 0 ? static_cast<size_t>(n) : 0, ' ');
}

DV_FUNCTION(TdvUDFSubStr, "SUBSTR") {
    TdvExpValue& fromValue = node.Scratch(0);
    TdvExpValue& countValue = node.Scratch(1);
    node.Argument(0, out, kExpText);
    node.Argument(1, fromValue, kExpNumber);
    int64_t len = static_cast<int64_t>(out.Text.size());
    int64_t from = Trunc32(fromValue.Number);
    int64_t count = IsNumericType(node.Argument(2, countValue, kExpAny)) ? Trunc32(countValue.Number) : len;
    if (from == 0 || from > len) {
        out.Text.clear();
        return;
    }
    count = std::min(count, len - from + 1);
    if (from < 1) from = 1;
    if (count <= 0) {
        out.Text.clear();
        return;
    }
    count = std::min(count, len - from + 1);
    out.Text.erase(static_cast<size_t>(from - 1 + count));
    out.Text.erase(0, static_cast<size_t>(from - 1));
}

DV_FUNCTION(TdvUDFStrTran, "STRTRAN") {
    TdvExpValue& search = node.Scratch(0);
    TdvExpValue& replacement = node.Scratch(1);
    TdvExpValue& startValue = node.Scratch(2);
    TdvExpValue& countValue = node.Scratch(3);
    TdvExpValue& result = node.Scratch(4);
    node.Argument(0, out, kExpText);
    node.Argument(1, search, kExpText);
    bool hasReplacement = node.Argument(2, replacement, kExpAny) == kExpText;
    int32_t start = IsNumericType(node.Argument(3, startValue, kExpAny)) ? Trunc32(startValue.Number) : 1;
    int32_t count =
        IsNumericType(node.Argument(4, countValue, kExpAny)) ? Trunc32(countValue.Number) : 2147483647;
    if (out.Text.empty() || search.Text.empty()) return;
    std::string_view with = hasReplacement ? std::string_view(replacement.Text) : std::string_view();
    result.Text.clear();
    size_t pos = 0;
    int32_t seen = 0;
    int32_t replaced = 0;
    while (replaced < count) {
        size_t at = out.Text.find(search.Text, pos);
        if (at == std::string::npos) break;
        ++seen;
        result.Text.append(out.Text, pos, at - pos);
        if (seen >= start) {
            result.Text.append(with);
            ++replaced;
        } else {
            result.Text.append(search.Text);
        }
        pos = at + search.Text.size();
    }
    result.Text.append(out.Text, pos, std::string::npos);
    out.Text.swap(result.Text);
}

// ---- PAD ----

enum class PadSide { Left, Centre, Right };

void Pad(TdvExpFunction& node, TdvExpValue& out, PadSide side, const char* function) {
    TdvExpValue& width = node.Scratch(0);
    TdvExpValue& fill = node.Scratch(1);
    TdvExpValue& pattern = node.Scratch(2);
    uint8_t type = node.Argument(0, out, kExpAny);
    if (!out.HasValue()) RaiseExpression("%s needed for Argument %d of %s", "Value", 1, "Pad");
    if (type == kExpDate) {
        out.Text = DBFDate().DTOC(DayOf(out.Number));
    } else if (IsNumericType(type)) {
        NumberText(out.Number, out.Text);
    } else if (type == kExpBoolean) {
        out.Text = out.Logical ? ".T." : ".F.";
    } else if (type != kExpText) {
        out.Text.clear();
    }
    out.Type = kExpText;
    out.Text.resize(TrimRightCtl(out.Text).size());
    node.Argument(1, width, kExpNumber);
    int64_t n = TextWidth(Round32(width.Number), function);
    int64_t len = static_cast<int64_t>(out.Text.size());
    uint8_t fillType = node.Argument(2, fill, kExpAny);
    std::string_view fillText = " ";
    if (fillType != kExpEmpty) {
        if (fillType != kExpText || fill.Text.empty()) RaiseExpression("A %s value is required but invalid", "Char");
        fillText = fill.Text;
    }
    if (len >= n) return;
    pattern.Text.clear();
    while (static_cast<int64_t>(pattern.Text.size()) < n) pattern.Text.append(fillText);
    pattern.Text.resize(static_cast<size_t>(n));
    int64_t p = side == PadSide::Right ? 1 : side == PadSide::Left ? n - len + 1 : (n - len) / 2 + 1;
    pattern.Text.insert(static_cast<size_t>(p - 1), out.Text);
    pattern.Text.resize(static_cast<size_t>(n));
    out.Text.swap(pattern.Text);
}

DV_FUNCTION(TdvUDFPadC, "PADC") { Pad(node, out, PadSide::Centre, "PADC"); }
DV_FUNCTION(TdvUDFPadL, "PADL") { Pad(node, out, PadSide::Left, "PADL"); }
DV_FUNCTION(TdvUDFPadR, "PADR") { Pad(node, out, PadSide::Right, "PADR"); }

// ---- STR ----

void Str(TdvExpFunction& node, TdvExpValue& out, bool zeros, const char* function) {
    TdvExpValue& widthValue = node.Scratch(0);
    TdvExpValue& decimalsValue = node.Scratch(1);
    node.Argument(0, out, kExpNumber);
    int32_t width;
    int32_t decimals = 0;
    if (IsNumericType(node.Argument(1, widthValue, kExpAny))) {
        width = Round32(widthValue.Number);
        if (IsNumericType(node.Argument(2, decimalsValue, kExpAny))) decimals = Round32(decimalsValue.Number);
    } else if (TdvExpUserLink* link = node.Link()) {
        width = link->StrWidth < 0 ? node.ArgumentWidth(0) : link->StrWidth;
    } else {
        width = 10;
    }
    out.Text = FixedNumberText(out.Number, TextWidth(width, function), decimals);
    out.Type = kExpText;
    if (zeros) {
        for (char& c : out.Text) {
            if (c != ' ') break;
            c = '0';
        }
    }
}

class TdvUDFStr : public TdvUserDefFunction {
public:
    std::string Name() const override { return "STR"; }
    void Evaluate(TdvExpFunction& node, TdvExpValue& out) const override { Str(node, out, false, "STR"); }
};

class TdvUDFStrZero : public TdvUDFStr {
public:
    std::string Name() const override { return "STRZERO"; }
    void Evaluate(TdvExpFunction& node, TdvExpValue& out) const override { Str(node, out, true, "STRZERO"); }
};

DV_FUNCTION(TdvUDFVal, "VAL") {
    node.Argument(0, out, kExpText);
    std::string_view t = TrimRightCtl(TrimLeftCtl(out.Text));
    char separator = ExpDecimalSeparator();
    // [sign] digits [separator digits] [e [sign] digits], at least one digit.
    std::string plain;
    size_t i = 0;
    bool ok = true;
    bool digits = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') plain += t[i++], digits = true;
    if (i < t.size() && t[i] == separator) {
        plain += '.';
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') plain += t[i++], digits = true;
    }
    if (digits && i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        plain += t[i++];
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain += t[i++];
        bool expDigits = false;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') plain += t[i++], expDigits = true;
        ok = expDigits;
    }
    ok = ok && digits && i == t.size();
    double x = ok ? StrToDoubleC(plain.c_str()) : 0;
    out.SetNumber(std::isfinite(x) ? x : 0);
}

// ---- dates ----

DV_FUNCTION(TdvUDFCTOD, "CTOD") {
    node.Argument(0, out, kExpText);
    if (out.Text.empty()) {
        out.SetNumber(kNoDate, kExpDate);
        return;
    }
    int32_t day = 0;
    try {
        day = DBFDate().StoD(out.Text);
    } catch (const EDravelExpression&) {
        throw;
    } catch (const Exception& e) {
        RaiseExpression("%s", e.Message().c_str());
    }
    out.SetNumber(day, kExpDate);
}

DV_FUNCTION(TdvUDFDate, "DATE") {
    (void)node;
    out.SetNumber(DBFDate().Today(), kExpDate);
}

DV_FUNCTION(TdvUDFDOW, "DOW") {
    node.Argument(0, out, kExpDate);
    out.SetNumber(out.Number == kNoDate ? 0 : DBFDate().DayOfWeekOf(DayOf(out.Number)));
}

DV_FUNCTION(TdvUDFDTOC, "DTOC") {
    TdvExpValue& mode = node.Scratch(0);
    node.Argument(0, out, kExpDate);
    double day = out.Number == kNoDate ? 0 : out.Number;
    bool asDtos = IsNumericType(node.Argument(1, mode, kExpAny)) && Round32(mode.Number) == 1;
    out.Type = kExpText;
    out.Text = asDtos ? DBFDate().DTOS(DayOf(day)) : DBFDate().DTOC(DayOf(day));
}

DV_FUNCTION(TdvUDFDTOS, "DTOS") {
    node.Argument(0, out, kExpDate);
    double day = out.Number;
    out.Type = kExpText;
    if (day == kNoDate) {
        out.Text.assign(8, ' ');
    } else {
        out.Text = DBFDate().DTOS(DayOf(day));
    }
}

// ---- any type ----

DV_FUNCTION(TdvUDFBetween, "BETWEEN") {
    TdvExpValue& low = node.Scratch(0);
    TdvExpValue& high = node.Scratch(1);
    uint8_t type = node.Argument(0, out, kExpAny);
    uint8_t asked = type == kExpEmpty ? static_cast<uint8_t>(kExpAny) : type;
    node.Argument(1, low, asked);
    node.Argument(2, high, asked);
    bool result = out.HasValue() && low.HasValue() && high.HasValue() && CompareValues(low, out) <= 0 &&
                  CompareValues(out, high) <= 0;
    out.SetLogical(result);
}

DV_FUNCTION(TdvUDFDescend, "DESCEND") {
    uint8_t type = node.Argument(0, out, kExpAny);
    if (type == kExpDate || type == kExpDateTime) {
        if (out.Number != kNoDate) out.Number = 5231808 - out.Number;
    } else if (type == kExpNumber || type == kExpInteger) {
        if (out.Number != 0) out.Number = -out.Number;
    } else if (type == kExpText) {
        for (char& c : out.Text) {
            unsigned char b = static_cast<unsigned char>(c);
            if (b != 0) c = static_cast<char>(256 - b);
        }
    } else if (type == kExpBoolean) {
        out.Logical = !out.Logical;
    } else {
        out.SetLogical(false);
    }
}

DV_FUNCTION(TdvUDFEmpty, "EMPTY") {
    uint8_t type = node.Argument(0, out, kExpAny);
    bool empty = false;
    if (type == kExpDate || type == kExpDateTime) {
        empty = out.Number == kNoDate || out.Number == 0;
    } else if (IsNumericType(type)) {
        empty = out.Number == 0;
    } else if (type == kExpText) {
        empty = out.Text.find_first_not_of(' ') == std::string::npos;
    } else if (type == kExpBoolean) {
        empty = !out.Logical;
    }
    out.SetLogical(empty);
}

DV_FUNCTION(TdvUDFIIF, "IIF") {
    node.Argument(0, out, kExpBoolean);
    node.Argument(out.Logical ? 1 : 2, out, kExpAny);
}

DV_FUNCTION(TdvUDFInlist, "INLIST") {
    TdvExpValue& item = node.Scratch(0);
    uint8_t type = node.Argument(0, out, kExpAny);
    if (!out.HasValue()) {
        out.SetLogical(false);
        return;
    }
    if (type == kExpText) out.Text.resize(TrimRightCtl(out.Text).size());
    bool found = false;
    for (size_t i = 1; i < node.ArgumentCount() && !found; ++i) {
        node.Argument(i, item, kExpAny);
        found = SameValue(out, item);
    }
    out.SetLogical(found);
}

void Extreme(TdvExpFunction& node, TdvExpValue& out, bool largest) {
    const char* name = largest ? "Max()" : "Min()";
    TdvExpValue& item = node.Scratch(0);
    uint8_t type = node.Argument(0, out, kExpAny);
    if (!out.HasValue()) RaiseExpression("A value is required for %s", name);
    for (size_t i = 1; i < node.ArgumentCount(); ++i) {
        if (node.Argument(i, item, kExpAny) != type) {
            RaiseExpression("All arguments for %s must be of the same type", name);
        }
        int c = CompareValues(item, out);
        if (largest ? c > 0 : c < 0) std::swap(out, item);
    }
}

DV_FUNCTION(TdvUDFMax, "MAX") { Extreme(node, out, true); }
DV_FUNCTION(TdvUDFMin, "MIN") { Extreme(node, out, false); }

// ---- money ----

void TimeValue(TdvExpFunction& node, TdvExpValue& out, bool future) {
    const char* operation = future ? "FV" : "PV";
    TdvExpValue& rateValue = node.Scratch(0);
    TdvExpValue& periodsValue = node.Scratch(1);
    TdvExpValue& otherValue = node.Scratch(2);
    TdvExpValue& timingValue = node.Scratch(3);
    node.Argument(0, out, kExpNumber);
    node.Argument(1, rateValue, kExpNumber);
    node.Argument(2, periodsValue, kExpNumber);
    double p = out.Number;
    double r = rateValue.Number;
    double n = std::trunc(periodsValue.Number);
    bool hasOther = IsNumericType(node.Argument(3, otherValue, kExpAny));
    double v = hasOther ? otherValue.Number : 0;
    double t = 0;
    if (hasOther && IsNumericType(node.Argument(4, timingValue, kExpAny))) t = std::trunc(timingValue.Number);
    if (std::fabs(t) > 1) {
        RaiseExpression("Argument for %s must be %s", future ? "FV PaymentTime" : "PV PaymentTime", "0 or 1");
    }
    if (r <= -1) RaiseExpression("%s", future ? "FutureValue" : "PresentValue");
    double g = Checked(std::pow(1 + r, n), operation);
    double a = r == 0 ? n : (g - 1) / r;
    if (t == 1) a *= 1 + r;
    double result = future ? std::fabs(-v * g - p * a) : std::fabs((-p * a - v) / g);
    out.SetNumber(Checked(result, operation));
}

DV_FUNCTION(TdvUDFFutureValue, "FV") { TimeValue(node, out, true); }
DV_FUNCTION(TdvUDFPresentValue, "PV") { TimeValue(node, out, false); }

template <typename... T>
void AddAll(std::vector<std::unique_ptr<TdvUserDefFunction>>& into) {
    (into.push_back(std::make_unique<T>()), ...);
}

}  // namespace

std::vector<std::unique_ptr<TdvUserDefFunction>> MakeBuiltInFunctions() {
    std::vector<std::unique_ptr<TdvUserDefFunction>> all;
    AddAll<TdvUDFAbsolute, TdvUDFArcCos, TdvUDFAllTrim, TdvUDFAsc, TdvUDFArcSin, TdvUDFAt, TdvUDFArcTan, TdvUDFAtC,
           TdvUDFArcTan2, TdvUDFBetween, TdvUDFCeiling, TdvUDFChr, TdvUDFCosine, TdvUDFCTOD, TdvUDFDate,
           TdvUDFDescend, TdvUDFDOW, TdvUDFDTOC, TdvUDFDegToRad, TdvUDFDTOS, TdvUDFEmpty, TdvUDFFloor,
           TdvUDFFutureValue, TdvUDFIIF, TdvUDFInlist, TdvUDFInt, TdvUDFLeft, TdvUDFLen, TdvUDFLog, TdvUDFLog10,
           TdvUDFLower, TdvUDFLTrim, TdvUDFMax, TdvUDFMin, TdvUDFMod, TdvUDFPadC, TdvUDFPadL, TdvUDFPadR, TdvUDFPi,
           TdvUDFProper, TdvUDFPresentValue, TdvUDFRight, TdvUDFRound, TdvUDFRadToDeg, TdvUDFRTrim, TdvUDFSin,
           TdvUDFSoundex, TdvUDFSpace, TdvUDFStr, TdvUDFStrTran, TdvUDFStrZero, TdvUDFSubStr, TdvUDFTan, TdvUDFTrim,
           TdvUDFUpper, TdvUDFVal>(all);
    return all;
}

const TdvFunctionReg& GlobalFunctions() {
    static const TdvFunctionReg registry = [] {
        TdvFunctionReg r;
        for (auto& f : MakeBuiltInFunctions()) r.Add(std::move(f));
        return r;
    }();
    return registry;
}

const TdvFieldVarReg& GlobalVariables() {
    static const TdvFieldVarReg registry = [] {
        TdvFieldVarReg r;
        r.Add(std::make_shared<TdvSDVTrue>());
        r.Add(std::make_shared<TdvSDVFalse>());
        r.Add(std::make_shared<TdvSDVPi>());
        return r;
    }();
    return registry;
}

}  // namespace dbf
