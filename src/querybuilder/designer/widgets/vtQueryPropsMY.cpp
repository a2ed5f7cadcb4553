/*
 * Builds the three-page MySQL options dialog and exchanges its state with the model through a
 * values struct. The constructor creates all controls first and connects them afterwards; from
 * then on a toggle of a governing box or of the OUTFILE button runs EnableControls, which
 * recomputes the dependent enabled states from scratch. LoadProperties creates the model and fills
 * the controls, and Values() reads them back for ValidateProperties and ApplyProperties. The five
 * FIELDS and LINES options are handled by index, so file_ and kMYFileOptions have to keep the same
 * order.
 */
#include "querybuilder/designer/widgets/vtQueryPropsMY.h"

#include "querybuilder/designer/widgets/vtQBPropsWidgets.h"
#include "querybuilder/dialects/mysql/vtQueryPropsMYModel.h"

#include <iterator>
#include <tuple>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A tab sheet of the page control: a border of 4 and its controls one
// above the other.
QWidget* NewSheet(QTabWidget* pages, const char* name, const QString& caption) {
    auto* sheet = Named(new QWidget, name);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    // addTab hands the sheet to the tab widget, which becomes its owner; that is why it is created
    // without a parent.
    pages->addTab(sheet, caption);
    return sheet;
}

QGroupBox* NewGroup(QWidget* sheet, const char* name, const QString& caption) {
    auto* group = Named(new QGroupBox(caption, sheet), name);
    // Needs a sheet that already has a layout, as those from NewSheet do; groups and spacers stack
    // in the order of the calls.
    sheet->layout()->addWidget(group);
    return group;
}

void AddSpacer(QWidget* sheet, const char* name, int height) {
    QWidget* spacer = Named(new QWidget(sheet), name);
    spacer->setFixedHeight(height);
    sheet->layout()->addWidget(spacer);
}

// "FIELDS" or "LINES" with a rule after it, across the grid's row.
void AddRuledLabel(QGridLayout* grid, int row, const char* labelName, const QString& caption, const char* ruleName) {
    auto* line = new QHBoxLayout;
    line->addWidget(Named(new QLabel(caption), labelName));
    auto* rule = Named(new QFrame, ruleName);
    rule->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    // The stretch factor gives the rule all the width the label leaves.
    line->addWidget(rule, 1);
    // The span of 3 columns covers the box, the edit and the extra column used by OPTIONALLY.
    grid->addLayout(line, row, 0, 1, 3);
}

}  // namespace

TvtQueryPropsMYForm::TvtQueryPropsMYForm(QWidget* parent) : TvtQBPropertiesDialog(parent) {
    setWindowTitle(QStringLiteral("Query Properties"));
    ArrangeButtons(75, 8, 8);
    auto* client = new QVBoxLayout(ClientPanel());
    client->setContentsMargins(4, 4, 4, 0);
    pcMain_ = Named(new QTabWidget(ClientPanel()), "pcMain");
    client->addWidget(pcMain_);

    // General: the options in two columns, the cache option on the right.
    QWidget* tsOptions = NewSheet(pcMain_, "tsOptions", QStringLiteral("General"));
    QGroupBox* options = NewGroup(tsOptions, "GroupBox1", QStringLiteral("Options"));
    auto* optionsGrid = new QGridLayout(options);
    optionsGrid->setVerticalSpacing(2);
    // Each entry points at the member that receives the new check box, so one loop can create,
    // name and place all of them.
    const struct {
        QCheckBox** Box;
        const char* Name;
        const char* Caption;
    } boxes[] = {
        {&cbHighPriority_, "cbHighPriority", "HIGH_PRIORITY"},
        {&cbStraightJoin_, "cbStraightJoin", "STRAIGHT_JOIN"},
        {&cbBigResult_, "cbBigResult", "SQL_BIG_RESULT"},
        {&cbBufferResult_, "cbBufferResult", "SQL_BUFFER_RESULT"},
        {&cbSmallResult_, "cbSmallResult", "SQL_SMALL_RESULT"},
        {&cbCalcFoundRows_, "cbCalcFoundRows", "SQL_CALC_FOUND_ROWS"},
    };
    // The array index is also the grid row: SQL_BIG_RESULT, at index 2, lands in row 2 of column
    // 0. The order of the entries is thus the order on screen.
    for (int row = 0; row < static_cast<int>(std::size(boxes)); ++row) {
        *boxes[row].Box = Named(new QCheckBox(QString::fromLatin1(boxes[row].Caption)), boxes[row].Name);
        optionsGrid->addWidget(*boxes[row].Box, row, 0);
    }
    cbCacheOp_ = Named(new QCheckBox(QStringLiteral("Cache Option:")), "cbCacheOp");
    rbCache_ = Named(new QRadioButton(QStringLiteral("SQL_CACHE")), "rbCache");
    rbNoCache_ = Named(new QRadioButton(QStringLiteral("SQL_NO_CACHE")), "rbNoCache");
    // Radio buttons with the same parent exclude each other. This pair ends up in the Options
    // group box, while OUTFILE/DUMPFILE and the lock modes have group boxes of their own, so the
    // three choices stay independent.
    rbCache_->setChecked(true);
    optionsGrid->addWidget(cbCacheOp_, 0, 1);
    optionsGrid->addWidget(rbCache_, 1, 1);
    optionsGrid->addWidget(rbNoCache_, 2, 1);
    optionsGrid->setColumnStretch(0, 1);
    optionsGrid->setColumnStretch(1, 1);
    AddSpacer(tsOptions, "Panel1", 5);
    QGroupBox* groupBy = NewGroup(tsOptions, "GroupBox2", QStringLiteral("GROUP BY"));
    cbGroupByWithRollup_ = Named(new QCheckBox(QStringLiteral("WITH ROLLUP")), "cbGroupByWithRollup");
    (new QVBoxLayout(groupBy))->addWidget(cbGroupByWithRollup_);
    // QLayout has no addStretch, hence the cast, which relies on NewSheet giving the sheet a
    // QVBoxLayout. The stretch takes the spare height and keeps the groups at the top.
    static_cast<QVBoxLayout*>(tsOptions->layout())->addStretch(1);

    // INTO Clause: the file, its kind, and the FIELDS and LINES options.
    tsSelectInto_ = NewSheet(pcMain_, "tsSelectInto", QStringLiteral("INTO Clause"));
    QGroupBox* into = NewGroup(tsSelectInto_, "GroupBox5", QString());
    auto* intoGrid = new QGridLayout(into);
    intoGrid->setVerticalSpacing(2);
    cbInto_ = Named(new QCheckBox(QStringLiteral("INTO")), "cbInto");
    rbOutFile_ = Named(new QRadioButton(QStringLiteral("OUTFILE")), "rbOutFile");
    rbDumpFile_ = Named(new QRadioButton(QStringLiteral("DUMPFILE")), "rbDumpFile");
    rbOutFile_->setChecked(true);
    auto* kind = new QHBoxLayout;
    kind->addWidget(cbInto_);
    kind->addWidget(rbOutFile_);
    kind->addWidget(rbDumpFile_);
    kind->addStretch(1);
    intoGrid->addLayout(kind, 0, 0, 1, 3);
    eFileName_ = Named(new QLineEdit(QStringLiteral("filename.dat")), "eFileName");
    intoGrid->addWidget(eFileName_, 1, 0, 1, 3);
    AddRuledLabel(intoGrid, 2, "Label2", QStringLiteral("FIELDS"), "Bevel1");
    // The index into file_ decides which model option this pair stands for, as LoadProperties and
    // Values() match the two by position. The default text is two characters, a backslash and a t,
    // not a tab; likewise ESCAPED BY below starts as two backslashes and LINES TERMINATED BY as a
    // backslash and an n.
    std::tie(file_[0].Check, file_[0].Edit) =
        AddCheckedEdit(intoGrid, 3, "cbFTerminated", QStringLiteral("TERMINATED BY"), "eFTerm", QStringLiteral("\\t"));
    std::tie(file_[1].Check, file_[1].Edit) =
        AddCheckedEdit(intoGrid, 4, "cbFEnclosed", QStringLiteral("ENCLOSED BY"), "eFEnc", QString());
    cbFEnclosedOpt_ = Named(new QCheckBox(QStringLiteral("OPTIONALLY")), "cbFEnclosedOpt");
    // Placed in the third column of row 4, beside the ENCLOSED BY edit it belongs to.
    intoGrid->addWidget(cbFEnclosedOpt_, 4, 2);
    std::tie(file_[2].Check, file_[2].Edit) =
        AddCheckedEdit(intoGrid, 5, "cbFEscaped", QStringLiteral("ESCAPED BY"), "eFEsc", QStringLiteral("\\\\"));
    AddRuledLabel(intoGrid, 6, "Label3", QStringLiteral("LINES"), "Bevel2");
    std::tie(file_[3].Check, file_[3].Edit) =
        AddCheckedEdit(intoGrid, 7, "cbRStarting", QStringLiteral("STARTING BY"), "eRStart", QString());
    std::tie(file_[4].Check, file_[4].Edit) =
        AddCheckedEdit(intoGrid, 8, "cbRTerminated", QStringLiteral("TERMINATED BY"), "eRTerm", QStringLiteral("\\n"));
    // Row 9 is empty, one past the last option in row 8, and takes the spare height so that the
    // rows above stay together.
    intoGrid->setRowStretch(9, 1);

    // LIMIT & LOCK.
    QWidget* tsLock = NewSheet(pcMain_, "tsLock", QStringLiteral("LIMIT && LOCK"));
    // The ampersand in the tab caption above is doubled because a single one would mark a keyboard
    // shortcut; the tab reads "LIMIT & LOCK".
    QGroupBox* limit = NewGroup(tsLock, "GroupBox4", QString());
    auto* limitGrid = new QGridLayout(limit);
    std::tie(cbLimit_, eLimit_) = AddCheckedEdit(limitGrid, 0, "cbLimit", QStringLiteral("LIMIT"), "eLimit", "0");
    std::tie(cbOffset_, eOffset_) = AddCheckedEdit(limitGrid, 1, "cbOffset", QStringLiteral("OFFSET"), "eOffset", "0");
    AddSpacer(tsLock, "Panel2", 9);
    QGroupBox* lock = NewGroup(tsLock, "GroupBox3", QString());
    auto* lockLayout = new QVBoxLayout(lock);
    cbLock_ = Named(new QCheckBox(QStringLiteral("LOCK")), "cbLock");
    rbLockForUpdate_ = Named(new QRadioButton(QStringLiteral("FOR UPDATE")), "rbLockForUpdate");
    rbLockInShareMode_ = Named(new QRadioButton(QStringLiteral("IN SHARE MODE")), "rbLockInShareMode");
    rbLockForUpdate_->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{cbLock_, rbLockForUpdate_, rbLockInShareMode_})
        lockLayout->addWidget(w);
    static_cast<QVBoxLayout*>(tsLock->layout())->addStretch(1);

    // Connected only now, when all controls exist: EnableControls touches pointers from all three
    // pages, and a setChecked during construction, such as the one on rbOutFile_, would otherwise
    // run it before they are set. toggled, unlike clicked, also fires when code changes the state.
    for (QCheckBox* box : {cbCacheOp_, cbInto_, cbLimit_, cbOffset_, cbLock_})
        connect(box, &QCheckBox::toggled, this, &TvtQueryPropsMYForm::EnableControls);
    for (const TFileOption& option : file_)
        connect(option.Check, &QCheckBox::toggled, this, &TvtQueryPropsMYForm::EnableControls);
    // One button of the pair is enough, since switching to DUMPFILE unchecks OUTFILE and so
    // toggles it too.
    connect(rbOutFile_, &QRadioButton::toggled, this, &TvtQueryPropsMYForm::EnableControls);
    // No signal has run the slot yet, so the initial states are set here.
    EnableControls();
    setMinimumWidth(485);
    // The height is taken once, after the pages are filled, and stays the same when the INTO page
    // is hidden later; the width may still grow.
    setFixedHeight(sizeHint().height());
}

// Defaulted here because the model's type is complete only in this file.
TvtQueryPropsMYForm::~TvtQueryPropsMYForm() = default;

void TvtQueryPropsMYForm::EnableControls() {
    rbCache_->setEnabled(cbCacheOp_->isChecked());
    rbNoCache_->setEnabled(cbCacheOp_->isChecked());
    const bool into = cbInto_->isChecked();
    rbOutFile_->setEnabled(into);
    rbDumpFile_->setEnabled(into);
    eFileName_->setEnabled(into);
    // The FIELDS and LINES options go with OUTFILE alone. With INTO checked and DUMPFILE chosen,
    // the file name stays enabled while all five option boxes and their edits are disabled.
    const bool outfile = into && rbOutFile_->isChecked();
    for (const TFileOption& option : file_) {
        option.Check->setEnabled(outfile);
        option.Edit->setEnabled(outfile && option.Check->isChecked());
    }
    // Reads the state the loop has just given the ENCLOSED BY edit, so this line has to stay after
    // the loop.
    cbFEnclosedOpt_->setEnabled(file_[1].Edit->isEnabled());
    eLimit_->setEnabled(cbLimit_->isChecked());
    cbOffset_->setEnabled(cbLimit_->isChecked());
    // OFFSET depends on LIMIT: with LIMIT off and OFFSET still checked, the OFFSET box keeps its
    // mark but both it and its edit are disabled.
    eOffset_->setEnabled(cbLimit_->isChecked() && cbOffset_->isChecked());
    rbLockForUpdate_->setEnabled(cbLock_->isChecked());
    rbLockInShareMode_->setEnabled(cbLock_->isChecked());
}

void TvtQueryPropsMYForm::LoadProperties() {
    // Each load replaces the model with a new one built from the current Context and ModelObject,
    // so both have to be set before the call.
    model_ = std::make_unique<TvtQueryPropsMYModel>(Context, ModelObject);
    const TvtQueryPropsMYValues v = model_->Load();
    // Pairs each plain check box with its value. A new option of this kind needs an entry here and
    // a line in Values().
    const std::pair<QCheckBox*, bool> options[] = {
        {cbHighPriority_, v.HighPriority}, {cbStraightJoin_, v.StraightJoin}, {cbSmallResult_, v.SmallResult},
        {cbBigResult_, v.BigResult},       {cbBufferResult_, v.BufferResult}, {cbCalcFoundRows_, v.CalcFoundRows},
        {cbCacheOp_, v.CacheOption},       {cbGroupByWithRollup_, v.WithRollup}, {cbInto_, v.Into},
        {cbFEnclosedOpt_, v.FieldsOptionallyEnclosed}, {cbLimit_, v.Limit}, {cbOffset_, v.Offset},
        {cbLock_, v.Lock},
    };
    for (const auto& [box, on] : options) box->setChecked(on);
    // EnableControls leaves this box alone, so the state the model asks for lasts until the next
    // load.
    cbCalcFoundRows_->setEnabled(v.CalcFoundRowsEnabled);
    (v.NoCache ? rbNoCache_ : rbCache_)->setChecked(true);
    // The page is hidden rather than removed, so its index and controls stay valid and Values()
    // can still read them.
    pcMain_->setTabVisible(pcMain_->indexOf(tsSelectInto_), v.IntoShown);
    (v.DumpFile ? rbDumpFile_ : rbOutFile_)->setChecked(true);
    eFileName_->setText(QString::fromStdString(v.FileName));
    for (size_t i = 0; i < std::size(file_); ++i) {
        // kMYFileOptions holds pointers to members, so index i selects the same option in the
        // struct as in file_: index 1 is ENCLOSED BY in both.
        file_[i].Check->setChecked((v.*kMYFileOptions[i]).On);
        file_[i].Edit->setText(QString::fromStdString((v.*kMYFileOptions[i]).Text));
    }
    eLimit_->setText(QString::fromStdString(v.LimitText));
    eOffset_->setText(QString::fromStdString(v.OffsetText));
    (v.LockInShareMode ? rbLockInShareMode_ : rbLockForUpdate_)->setChecked(true);
    // The toggles above may have run this on half-loaded values, or not at all where no state
    // changed; this call settles the result.
    EnableControls();
    // The dialog opens on the General page whatever page was current before.
    pcMain_->setCurrentIndex(0);
}

// Takes a snapshot of all controls, enabled or not. A dependent value can therefore be set while
// its master is off, such as Offset without Limit or NoCache without CacheOption.
TvtQueryPropsMYValues TvtQueryPropsMYForm::Values() const {
    TvtQueryPropsMYValues v;
    v.HighPriority = cbHighPriority_->isChecked();
    v.StraightJoin = cbStraightJoin_->isChecked();
    v.SmallResult = cbSmallResult_->isChecked();
    v.BigResult = cbBigResult_->isChecked();
    v.BufferResult = cbBufferResult_->isChecked();
    v.CalcFoundRows = cbCalcFoundRows_->isChecked();
    v.CacheOption = cbCacheOp_->isChecked();
    v.NoCache = rbNoCache_->isChecked();
    v.WithRollup = cbGroupByWithRollup_->isChecked();
    // Reads back the visibility LoadProperties gave the page, so the model learns again whether
    // INTO was offered.
    v.IntoShown = pcMain_->isTabVisible(pcMain_->indexOf(tsSelectInto_));
    v.Into = cbInto_->isChecked();
    v.DumpFile = rbDumpFile_->isChecked();
    v.FileName = eFileName_->text().toStdString();
    for (size_t i = 0; i < std::size(file_); ++i)
        v.*kMYFileOptions[i] = {file_[i].Check->isChecked(), file_[i].Edit->text().toStdString()};
    v.FieldsOptionallyEnclosed = cbFEnclosedOpt_->isChecked();
    v.Limit = cbLimit_->isChecked();
    v.LimitText = eLimit_->text().toStdString();
    v.Offset = cbOffset_->isChecked();
    v.OffsetText = eOffset_->text().toStdString();
    v.Lock = cbLock_->isChecked();
    v.LockInShareMode = rbLockInShareMode_->isChecked();
    return v;
}

void TvtQueryPropsMYForm::ValidateProperties() {
    // Without a load there is no model and nothing to check. Values() is read afresh here and
    // again in ApplyProperties, so an edit made between the two calls would be applied unchecked.
    if (model_) model_->Validate(Values());
}

void TvtQueryPropsMYForm::ApplyProperties() {
    if (model_) model_->Apply(Values());
}
