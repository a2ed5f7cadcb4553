// The functions and field variables a table gives its expressions: RECNO,
// DELETED, BOF, EOF, TYPE and FIELDNO, and one variable per field under its
// own name and under the table's name + "." + its name.

#include "dbf/dbe_dbf.h"
#include "dbf/dbe_sql.h"

#include <memory>

namespace dbf {

namespace {

// The table is held by reference, so a function answers for the record the table stands on when
// the expression is evaluated. Nothing here keeps the table alive: it must outlast every
// evaluation of an expression that uses its link.
class TableFunction : public TdvUserDefFunction {
public:
    explicit TableFunction(DVO_dBaseFld& table) : table_(table) {}

protected:
    DVO_dBaseFld& table_;
};

class TdvlDBFRecNo : public TableFunction {
public:
    using TableFunction::TableFunction;
    std::string Name() const override { return "RECNO"; }
    void Evaluate(TdvExpFunction&, TdvExpValue& out) const override {
        out.SetNumber(static_cast<double>(table_.RecNo()));
    }
};

class TdvlDBFDeleted : public TableFunction {
public:
    using TableFunction::TableFunction;
    std::string Name() const override { return "DELETED"; }
    void Evaluate(TdvExpFunction&, TdvExpValue& out) const override { out.SetLogical(table_.IsDeleted()); }
};

class TdvlDBFBOF : public TableFunction {
public:
    using TableFunction::TableFunction;
    std::string Name() const override { return "BOF"; }
    void Evaluate(TdvExpFunction&, TdvExpValue& out) const override { out.SetLogical(table_.Bof()); }
};

class TdvlDBFEOF : public TableFunction {
public:
    using TableFunction::TableFunction;
    std::string Name() const override { return "EOF"; }
    void Evaluate(TdvExpFunction&, TdvExpValue& out) const override { out.SetLogical(table_.Eof()); }
};

class TdvlDBFType : public TableFunction {
public:
    using TableFunction::TableFunction;
    std::string Name() const override { return "TYPE"; }
    // The argument is evaluated into out itself and the answer then overwrites its text, so out
    // keeps the text type the argument gave it. The answer is the one type letter of the
    // descriptor, such as "N"; an unknown name raises an error.
    void Evaluate(TdvExpFunction& node, TdvExpValue& out) const override {
        node.Argument(0, out, kExpText);
        std::string name = UpperLocale(out.Text);
        int no = table_.FindField(name);
        if (no == 0) RaiseExpression("There is no field name %s", name.c_str());
        out.Text.assign(1, table_.Field(no).type);
    }
};

class TdvlDBFFieldNo : public TableFunction {
public:
    using TableFunction::TableFunction;
    std::string Name() const override { return "FIELDNO"; }
    // An unknown name is no error here, unlike in TYPE: FindField answers 0 for it and that 0 is
    // the result. Known fields count from 1.
    void Evaluate(TdvExpFunction& node, TdvExpValue& out) const override {
        node.Argument(0, out, kExpText);
        out.SetNumber(table_.FindField(UpperLocale(out.Text)));
    }
};

class TdvlDBFFieldVars : public TdvUserDefFieldVar {
public:
    // The base class takes both names in one text, parted by a semicolon: field CITY of table
    // customers registers as "CITY;CUSTOMERS.CITY". Only the field's number is kept, and Evaluate
    // looks the descriptor up again through it.
    TdvlDBFFieldVars(DVO_dBaseFld& table, const DVFieldDesc& field)
        : TdvUserDefFieldVar(field.name + ";" + UpperLocale(table.TableBaseName()) + "." + field.name),
          table_(table),
          number_(field.number) {
        width_ = field.length;
    }
    int Kind() const override { return kExpKindField; }
    void Evaluate(TdvExpValue& out) const override {
        const DVFieldDesc& f = table_.Field(number_);
        switch (f.type) {
        case 'C':
        default: {
            // The text is the field's full width from the record buffer, padding included: "Oslo"
            // in a 10-byte field gives 10 characters. Types without a case of their own also come
            // here and hand out their raw record bytes, marked kExpMemo instead of kExpText.
            const char* at = reinterpret_cast<const char*>(table_.RecordBuffer()) + f.offset;
            out.Type = f.type == 'C' ? kExpText : kExpMemo;
            out.Text.assign(at, static_cast<size_t>(f.length));
            break;
        }
        case 'D': out.SetNumber(table_.DateGet(number_), kExpDate); break;
        case 'F':
        case 'I':
        case 'N':
        case 'Y': out.SetNumber(table_.NumGet(number_)); break;
        case 'L': out.SetLogical(table_.LogicGet(number_)); break;
        case 'M':
            out.Type = kExpText;
            out.Text = table_.MemoText(number_);
            break;
        }
    }

private:
    DVO_dBaseFld& table_;
    int number_;
};

}  // namespace

// The table's descriptors must be parsed before this call, because the loop makes one variable for
// each field known at that moment.
std::shared_ptr<TdvExpUserLink> MakeTableLink(DVO_dBaseFld& table) {
    auto link = std::make_shared<TdvExpUserLink>();
    link->AddFunction(std::make_unique<TdvlDBFRecNo>(table));
    link->AddFunction(std::make_unique<TdvlDBFDeleted>(table));
    link->AddFunction(std::make_unique<TdvlDBFBOF>(table));
    link->AddFunction(std::make_unique<TdvlDBFEOF>(table));
    link->AddFunction(std::make_unique<TdvlDBFType>(table));
    link->AddFunction(std::make_unique<TdvlDBFFieldNo>(table));
    for (int no = 1; no <= table.FieldCount(); ++no) {
        link->AddVariable(std::make_shared<TdvlDBFFieldVars>(table, table.Field(no)));
    }
    return link;
}

}  // namespace dbf
