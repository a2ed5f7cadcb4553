#include "engine/QueryParameters.h"

#include "platform/db/DbQuery.h"
#include "platform/sys/Format.h"
#include "platform/sys/SysUtils.h"

namespace {

TDbValue ConvertParameterText(const std::string& text, TFieldType type, const TFormatSettings& fs)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return TDbValue::FromInteger(StrToInt(text));
    case ftLargeint:
        return TDbValue::FromInteger(StrToInt64(text));
    case ftFloat:
        return TDbValue::FromFloat(StrToFloat(text, fs));
    case ftCurrency:
        return TDbValue::FromCurrency(StrToCurr(text, fs).Scaled);
    case ftBCD: {
        // Every digit of the text is read before the value becomes a double.
        std::string plain = text;
        if (fs.DecimalSeparator != ".") plain = StringReplace(plain, fs.DecimalSeparator, ".", rfReplaceAll);
        TBcd bcd;
        if (!TryStrToBcd(Trim(plain), bcd)) throw EConvertError("'" + text + "' is not a valid BCD value");
        return TDbValue::FromFloat(BcdToDouble(bcd));
    }
    case ftDate:
        return TDbValue::FromDateTime(StrToDate(text, fs));
    case ftTime:
        return TDbValue::FromDateTime(StrToTime(text, fs));
    case ftDateTime:
        return TDbValue::FromDateTime(StrToDateTime(text, fs));
    default:
        return TDbValue::FromString(text);
    }
}

}  // namespace

void LoadQueryParameters(const TDataSet& query, TQueryParameters& list)
{
    list.Clear();
    const auto* dbQuery = dynamic_cast<const TDbQuery*>(&query);
    if (!dbQuery) return;
    const TParameters& params = dbQuery->Parameters();
    for (int i = 0; i < params.Count(); ++i) {
        TQueryParameter* item = list.Add();
        item->Name = params.Items(i).Name();
        item->DataType = params.Items(i).DataType();
    }
}

void AssignQueryParameters(const TQueryParameters& list, TDataSet& query, const TFormatSettings& fs)
{
    auto* dbQuery = dynamic_cast<TDbQuery*>(&query);
    if (!dbQuery) return;
    for (int i = 0; i < list.Count(); ++i) {
        const TQueryParameter* item = list.GetItem(i);
        TParameter* param = dbQuery->Parameters().FindParam(item->Name);
        if (!param) continue;
        if (AnsiSameText(item->Value, "Null")) {
            param->Clear();
            continue;
        }
        param->SetValue(ConvertParameterText(item->Value, param->DataType(), fs));
    }
}

void AssignQueryParameters(const TQueryParameters& list, TDataSet& query)
{
    AssignQueryParameters(list, query, TFormatSettings::FromUserLocale());
}
