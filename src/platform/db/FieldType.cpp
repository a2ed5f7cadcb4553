#include "platform/db/FieldType.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, kFieldTypeCount> kNames = {
    "ftUnknown", "ftString", "ftSmallint", "ftInteger", "ftWord", "ftBoolean", "ftFloat",
    "ftCurrency", "ftBCD", "ftDate", "ftTime", "ftDateTime", "ftBytes", "ftVarBytes",
    "ftAutoInc", "ftBlob", "ftMemo", "ftGraphic", "ftFmtMemo", "ftParadoxOle", "ftDBaseOle",
    "ftTypedBinary", "ftCursor", "ftFixedChar", "ftWideString", "ftLargeint", "ftADT",
    "ftArray", "ftReference", "ftDataSet", "ftOraBlob", "ftOraClob", "ftVariant",
    "ftInterface", "ftIDispatch", "ftGuid", "ftTimeStamp", "ftFMTBcd", "ftFixedWideChar",
    "ftWideMemo", "ftOraTimeStamp", "ftOraInterval"};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string_view FieldTypeName(TFieldType type) {
    return type < kFieldTypeCount ? kNames[type] : kNames[0];
}

bool FieldTypeFromName(std::string_view name, TFieldType& type) {
    for (int i = 0; i < kFieldTypeCount; ++i) {
        std::string_view n = kNames[i];
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(),
                       [](char a, char b) { return AsciiLower(a) == AsciiLower(b); })) {
            type = static_cast<TFieldType>(i);
            return true;
        }
    }
    return false;
}

bool IsBlobFieldType(TFieldType type) {
    switch (type) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle:
    case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo:
        return true;
    default:
        return false;
    }
}

bool IsMemoFieldType(TFieldType type) {
    return type == ftMemo || type == ftFmtMemo || type == ftOraClob || type == ftWideMemo;
}

bool IsStringFieldType(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString || type == ftFixedWideChar;
}

bool IsIntegerFieldType(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc ||
           type == ftLargeint;
}

bool IsNumericFieldType(TFieldType type) {
    return IsIntegerFieldType(type) || type == ftFloat || type == ftCurrency || type == ftBCD ||
           type == ftFMTBcd;
}

TAlignment DefaultAlignment(TFieldType type) {
    return IsNumericFieldType(type) ? taRightJustify : taLeftJustify;
}

int DefaultDisplayWidth(TFieldType type, int size, int precision) {
    int width;
    switch (type) {
    case ftString: case ftFixedChar: case ftWideString: case ftFixedWideChar: width = size; break;
    case ftSmallint: case ftWord: width = 6; break;
    case ftInteger: case ftAutoInc: width = 11; break;
    case ftLargeint: width = 20; break;
    case ftBoolean: width = 5; break;
    case ftBCD: case ftFMTBcd: width = precision > 0 ? precision + 2 : 10; break;
    case ftDate: width = 10; break;
    case ftTime: width = 8; break;
    case ftDateTime: case ftTimeStamp: case ftOraTimeStamp: width = 19; break;
    case ftBytes: case ftVarBytes: width = size * 2; break;
    case ftGuid: width = 38; break;
    default: width = 10; break;
    }
    return std::max(width, 1);
}

int FieldDataSize(TFieldType type, int size) {
    switch (type) {
    case ftString: case ftFixedChar: return size + 1;
    case ftWideString: case ftFixedWideChar: return (size + 1) * 2;
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftLargeint: case ftFloat: case ftCurrency: case ftDateTime: case ftTimeStamp:
    case ftOraTimeStamp: return 8;
    case ftBCD: case ftFMTBcd: return 34;
    case ftBytes: case ftVarBytes: return size;
    case ftGuid: return 39;
    default: return 0;
    }
}
