/*
 * Takes a dialect's properties form from loading to applying, and rewrites the dialog's texts by
 * property path. Run hands over the model object and context, loads, localizes, shows the dialog
 * and applies after OK; done sits in the middle and validates before it lets the dialog close. The
 * localizer saves the built-in texts before it writes the first translation, which gives later
 * calls something to fall back on.
 */
#include "querybuilder/designer/widgets/vtQBPropertiesForm.h"

#include "platform/sys/SysUtils.h"
#include "ui/LcFormLocal.h"
#include "ui/UiServices.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The property names a path may end in.
const TStringList& LcPropNames() {
    static const TStringList names = [] {
        TStringList list;
        for (const char* name : {"Caption", "Hint", "Items", "Text", "Columns.Caption", "Title", "PlaceholderText"})
            list.Add(name);
        return list;
    }();
    return names;
}

// Every listed path that leads somewhere, with its target.
template <class F>
void WalkPaths(QWidget* form, const std::vector<std::string>& paths, F&& visit) {
    // The index is built anew for each walk, and paths that resolve to no target are skipped
    // without a message.
    const TLcComponentIndex index(form);
    const TStringList excluded;
    for (const std::string& path : paths)
        if (std::optional<TLcTarget> target = ResolveLcKey(index, path, LcPropNames(), excluded))
            visit(path, *target);
}

}  // namespace

// ---- TvtQBLocalizerForm ----

TvtQBLocalizerForm::TvtQBLocalizerForm(QWidget* form, TvtQBLanguageManager* manager)
    : TvtQBLocalizerBase(manager ? manager : GetLanguageManager()), form_(form) {}

std::string TvtQBLocalizerForm::GetSectionName() const {
    // Read at call time: in the base constructor, where the localizer is set up, metaObject()
    // would still name the base class and not the dialect's dialog.
    return form_->metaObject()->className();
}

void TvtQBLocalizerForm::StoreDesignValues() {
    // emplace keeps the first value stored under a key, so a later call, which may read translated
    // texts, leaves the built-in ones in place. The key for "pButtons.bOk.Caption" is
    // "PBUTTONS.BOK.CAPTION".
    WalkPaths(form_, Properties, [&](const std::string& path, const TLcTarget& target) {
        if (std::optional<std::string> value = ReadLcProperty(target.Object, target.PropPath))
            designValues_.emplace(UpperCase(path), *value);
    });
}

void TvtQBLocalizerForm::Localize() {
    // The built-in texts are kept before the first language replaces them.
    StoreDesignValues();
    TvtQBLocalizerBase::Localize();
    const TvtQBLanguageSourceBase* language = GetManager() ? GetManager()->GetCurrentLanguage() : nullptr;
    form_->setLayoutDirection(language && language->GetRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    WalkPaths(form_, Properties, [&](const std::string& path, const TLcTarget& target) {
        // A path whose text could not be read has no saved value and falls back to an empty
        // string.
        const auto saved = designValues_.find(UpperCase(path));
        const std::string design = saved != designValues_.end() ? saved->second : std::string();
        WriteLcProperty(target.Object, target.PropPath, GetString(path, design), true);
    });
}

// ---- TvtQBPropertiesDialog ----

TvtQBPropertiesDialog::TvtQBPropertiesDialog(QWidget* parent) : TfmBase(parent), localizer_(this) {
    auto* layout = new QVBoxLayout(this);
    paClient_ = new QWidget(this);
    paClient_->setObjectName("paClient");
    layout->addWidget(paClient_, 1);
    pButtons_ = new QWidget(this);
    pButtons_->setObjectName("pButtons");
    pButtons_->setProperty("lcFrame", true);
    auto* buttons = new QHBoxLayout(pButtons_);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    bOk_ = new QPushButton(QStringLiteral("OK"), pButtons_);
    bOk_->setObjectName("bOk");
    bOk_->setDefault(true);
    bCancel_ = new QPushButton(QStringLiteral("Cancel"), pButtons_);
    bCancel_->setObjectName("bCancel");
    buttons->addWidget(bOk_);
    buttons->addWidget(bCancel_);
    layout->addWidget(pButtons_);
    connect(bOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel_, &QPushButton::clicked, this, &TvtQBPropertiesDialog::reject);
    // The paths follow the object names set above, so renaming pButtons, bOk or bCancel would
    // break them.
    localizer_.Properties = {"Caption", "pButtons.bOk.Caption", "pButtons.bCancel.Caption"};
}

void TvtQBPropertiesDialog::ArrangeButtons(int cancelWidth, int rightMargin, int gap) {
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    // 34 is the button height plus the margins set next: 4 + 25 + 5.
    pButtons_->setFixedHeight(34);
    pButtons_->layout()->setContentsMargins(0, 4, rightMargin, 5);
    pButtons_->layout()->setSpacing(gap);
    bOk_->setFixedSize(75, 25);
    bCancel_->setFixedSize(cancelWidth, 25);
}

bool TvtQBPropertiesDialog::Run(TvtQueryBuilderControlOwner* modelObject, TvtBaseSQLContext* context) {
    ModelObject = modelObject;
    Context = context;
    LoadProperties();
    localizer_.StoreDesignValues();
    localizer_.Localize();
    if (UiServices().ExecDialog(*this) != QDialog::Accepted)
        return false;
    ApplyProperties();
    return true;
}

// Both buttons arrive here: QDialog::accept calls done with Accepted, and reject is overridden to
// pass Rejected. Returning before the base call is what keeps the dialog open.
void TvtQBPropertiesDialog::done(int result) {
    if (result != QDialog::Rejected) {
        try {
            ValidateProperties();
        } catch (...) {
            ShowCurrentException();
            return;
        }
    }
    TfmBase::done(result);
}

bool ExecuteQBPropertiesForm(TvtQBPropertiesForm& form, TvtQueryBuilderControlOwner* modelObject,
                             TvtBaseSQLContext* context) {
    if (auto* dialog = dynamic_cast<TvtQBPropertiesDialog*>(&form))
        return dialog->Run(modelObject, context);
    form.ModelObject = modelObject;
    form.Context = context;
    form.LoadProperties();
    // With no window to stay open, an exception from here goes to the caller, and ApplyProperties
    // is not reached.
    form.ValidateProperties();
    form.ApplyProperties();
    return true;
}
