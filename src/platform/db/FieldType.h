#pragma once
// The data-set field types by which writers format values, query parameters
// convert their texts and the catalog maps columns. Project files store a
// type by its name ("ftString"), so the order and the names never change.

#include <cstdint>
#include <string_view>

enum TFieldType : uint8_t {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
    ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
    ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
    ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
    ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
    ftOraTimeStamp, ftOraInterval
};

constexpr int kFieldTypeCount = 42;

// "ftUnknown" ... "ftOraInterval"; an out-of-range value gives "ftUnknown".
std::string_view FieldTypeName(TFieldType type);
// The stored name back, compared without regard to ASCII case. False (and
// `type` untouched) for a name that is not one of the 42.
bool FieldTypeFromName(std::string_view name, TFieldType& type);

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

// Field kinds. Blob kinds are those whose value is read as a large object
// (bytes or long text): ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle,
// ftDBaseOle, ftTypedBinary, ftOraBlob, ftOraClob, ftWideMemo. Memo kinds are
// the long-text ones among them: ftMemo, ftFmtMemo, ftOraClob, ftWideMemo.
bool IsBlobFieldType(TFieldType type);
bool IsMemoFieldType(TFieldType type);
// ftString, ftFixedChar, ftWideString, ftFixedWideChar (sized text).
bool IsStringFieldType(TFieldType type);
// ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint.
bool IsIntegerFieldType(TFieldType type);
// Integer kinds plus ftFloat, ftCurrency, ftBCD, ftFMTBcd.
bool IsNumericFieldType(TFieldType type);

// The precision, in bits, of an ftFloat column that holds 4-byte floats (SQL
// Server's real); its values come as singles (TDbValue::IsSingle). A double
// column has precision 0.
constexpr int kSingleFloatPrecision = 24;

// Defaults of a field by its type, in one place (`size` is the field's Size,
// `precision` its Precision):
//
//  type                                   Alignment  DisplayWidth        DataSize (bytes)
//  ftString ftFixedChar                   left       size                size + 1
//  ftWideString ftFixedWideChar           left       size                (size + 1) * 2
//  ftSmallint ftWord                      right      6                   2
//  ftInteger ftAutoInc                    right      11                  4
//  ftLargeint                             right      20                  8
//  ftBoolean                              left       5                   2
//  ftFloat                                right      10                  8
//  ftCurrency                             right      10                  8
//  ftBCD ftFMTBcd                         right      precision + 2       34 (packed decimal)
//                                                    (10 when unknown)
//  ftDate                                 left       10                  4
//  ftTime                                 left       8 (hh:mm:ss)        4
//  ftDateTime ftTimeStamp ftOraTimeStamp  left       19                  8
//  ftBytes ftVarBytes                     left       size * 2            size
//  ftGuid                                 left       38                  39
//  blob and memo kinds                    left       10                  0
//  every other type                       left       10                  0
//
// Numeric kinds align right, everything else left; a width never drops below 1.
TAlignment DefaultAlignment(TFieldType type);
int DefaultDisplayWidth(TFieldType type, int size, int precision);
int FieldDataSize(TFieldType type, int size);
