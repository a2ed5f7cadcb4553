/*
 * Builds a step-by-step window: a logo column with an options menu, a header, a scrolling stack of
 * pages and a row of buttons. The constructor creates the actions and the widgets, pages are put
 * in with InsertPage, and Initialize then creates the options and the class factory, fills the
 * fixed texts and fits the window to the screen. A page switch ends in PageChanged, which rebinds
 * the Next button, updates the header and calls UpdateActions. That method derives what is enabled
 * from the shared flags checking_ and busy_, from CanLeavePage and from whether an export is
 * running. pages_ and the widget stack must keep the same order, as one index serves both.
 */
#include "app/BaseWizardF.h"

#include "app/AboutF.h"
#include "ui/LcFormLocal.h"
#include "ui/LocalizedText.h"

#include "app/ProjectDialogs.h"
#include "ui/APLinkLabel.h"
#include "ui/BaseDM.h"
#include "ui/MsgDialogs.h"
#include "ui/UiServices.h"
#include "ui/WizardInfoPanel.h"
#include "engine/XMLStorage.h"
#include "platform/sys/AppServices.h"
#include "platform/sys/Exception.h"
#include "platform/sys/FormatSettings.h"
#include "platform/sys/VersionInfo.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMoveEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

// Holds the pages: as large as they need, less what the screen lacks for
// them (the wizard sets that from the screen), which then scrolls.
class TPageScrollArea : public QScrollArea {
public:
    explicit TPageScrollArea(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        // The page stack follows the size of the viewport; without this it would keep its own size
        // and leave spare room unused.
        setWidgetResizable(true);
    }
    // Takes how much narrower and lower than its need the area must be. updateGeometry makes the
    // surrounding layout ask for the size hints again; an unchanged value skips that work.
    void SetShortfall(QSize shortfall) {
        if (shortfall == shortfall_)
            return;
        shortfall_ = shortfall;
        updateGeometry();
    }
    // Reports the full minimum of the pages less the shortfall, so the layout lets the area shrink
    // below the pages' need only by what the screen lacks. With pages needing 600x520, a shortfall
    // of 0x60 and a 16 pixel scroll bar, the result is 616x460: the vertical bar costs width, the
    // missing height is taken off.
    QSize minimumSizeHint() const override {
        if (!widget())
            return QScrollArea::minimumSizeHint();
        // A minimum set explicitly on the widget does not show in its minimumSizeHint, so the
        // larger of the two is taken in each dimension.
        QSize need = widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
        // A dimension that scrolls needs room for the other's scroll bar.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (shortfall_.width() > 0)
            need.rheight() += bar;
        if (shortfall_.height() > 0)
            need.rwidth() += bar;
        return (need - shortfall_).expandedTo(QSize(0, 0));
    }
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

private:
    QSize shortfall_;
};

namespace {

// The system's "hot light" colour (of hot-tracked items and links) is the
// palette's link colour: the lines between the parts and the start of the
// header's gradient.
constexpr QPalette::ColorRole kHotLight = QPalette::Link;

// Makes a one pixel separator, a plain frame filled with its background. The colour is given as a
// palette role and not as a fixed value, so it follows a palette change by itself.
QFrame* Line(QWidget* parent, bool horizontal) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(kHotLight);
    if (horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

}  // namespace

// Makes a button stand for an action: it takes over text and enabled state, and a click triggers
// the action. It can be called again with another action, as PageChanged does for Next and Finish.
void BindButton(QPushButton* button, QAction* action) {
    // Drops every connection of the clicked signal, whoever made it. Without this a rebound button
    // would trigger its former action as well as the new one.
    QObject::disconnect(button, &QPushButton::clicked, nullptr, nullptr);
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
    // Remembers the action, so the handler in BuildForm can tell which button to refresh when an
    // action changes.
    button->setProperty("boundAction", QVariant::fromValue(static_cast<QObject*>(action)));
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
}

// The actions must exist before BuildForm, which puts them into the menu and binds the buttons to
// them; pmMainMenu_ can be connected only after it. Handlers that may raise catch the exception
// themselves, because it must not pass through Qt's event loop.
TfmBaseWizard::TfmBaseWizard(QWidget* parent) : TfmBase(parent) {
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    resize(774, 582);
    setMinimumSize(kDesignMinimum);
    setMaximumSize(1280, 1024);

    auto action = [this](const char* id, const char* text) { return new QAction(Text(id, text), this); };
    aHelp_ = action("sHelp", "&Help");
    aNext_ = action("sNext", "&Next >");
    aBack_ = action("sBack", "< &Back");
    aExit_ = action("sExit", "E&xit");
    aFinish_ = action("sFinish", "&Finish");
    aLoadProject_ = action("sLoadProject", "Load Data Export Project...");
    aSaveProject_ = action("sSaveProject", "Save Project...");
    aAbout_ = action("sAbout", "About...");
    aSendBugs_ = action("sSendBugs", "Send Bugs or Suggestions...");
    aPreferences_ = action("sPreferences", "Preferences");
    const std::pair<QAction*, TMenuImage> images[] = {
        {aHelp_, miHelp},         {aLoadProject_, miOpen}, {aSaveProject_, miSave},
        {aAbout_, miAbout},       {aSendBugs_, miSendBugs}, {aPreferences_, miPreferences}};
    for (const auto& [a, image] : images)
        a->setIcon(TdmBase::Get().MenuImage(image));
    BuildForm();

    connect(aNext_, &QAction::triggered, this, [this] {
        try {
            GoNext();
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(aBack_, &QAction::triggered, this, [this] { GoBack(); });
    connect(aExit_, &QAction::triggered, this, [this] { close(); });
    // The Finish page is brought up first, so the export runs with that page already showing. A
    // failure of either step is shown and goes no further.
    connect(aFinish_, &QAction::triggered, this, [this] {
        try {
            SetActivePage(IndexOfPage(tsFinish_));
            RunExport();
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(aHelp_, &QAction::triggered, this, [this] { ShowHelp(); });
    connect(aSendBugs_, &QAction::triggered, this, [] {
        if (const TBaseAppConsts* consts = GetAppConsts())
            OpenWebAddress(consts->HelpDeskRequestURL());
    });
    connect(aPreferences_, &QAction::triggered, this, [this] {
        try {
            EditPreferences();
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(aLoadProject_, &QAction::triggered, this, [this] {
        try {
            OpenProject();
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(aSaveProject_, &QAction::triggered, this, [this] {
        try {
            SaveProjectAs();
        } catch (...) {
            ShowCurrentException();
        }
    });
    connect(pmMainMenu_, &QMenu::aboutToShow, this, [this] { FillRecentProjectsMenu(); });
    connect(aAbout_, &QAction::triggered, this, [this] {
        try {
            ShowAboutBox(this);
        } catch (...) {
            ShowCurrentException();
        }
    });
    // The wizard's localizer lists the hints first.
    TStringList props;
    props.Add("Hint");
    props.Add("Caption");
    FormLocalizer()->SetPropNames(props);
}

TfmBaseWizard::~TfmBaseWizard() = default;

// Creates the whole widget tree and the three fixed pages: Welcome, Summary and Finish. Nothing
// here runs PageChanged, as the stack's signal is connected only in Initialize.
void TfmBaseWizard::BuildForm() {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    paLogo_ = new QWidget(this);
    paLogo_->setObjectName("paLogo");
    paLogo_->setFixedWidth(176);
    paLogo_->setAutoFillBackground(true);
    QPalette logoPalette = paLogo_->palette();
    logoPalette.setColor(QPalette::Window, QColor(0x35, 0x7E, 0xB8));  // BGR 12090677
    paLogo_->setPalette(logoPalette);
    auto* logoLayout = new QVBoxLayout(paLogo_);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    lmLogo_ = new QLabel(paLogo_);
    lmLogo_->setObjectName("lmLogo");
    lmLogo_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    logoLayout->addWidget(lmLogo_, 1);
    auto* paOptions = new QWidget(paLogo_);
    paOptions->setObjectName("paOptions");
    paOptions->setFixedHeight(52);
    auto* optionsLayout = new QHBoxLayout(paOptions);
    bOptions_ = new QToolButton(paOptions);
    bOptions_->setObjectName("bOptions");
    bOptions_->setText(Text("sOptions", "&Options"));
    bOptions_->setFixedSize(147, 25);
    bOptions_->setPopupMode(QToolButton::InstantPopup);
    pmMainMenu_ = new QMenu(bOptions_);
    recentProjectsMenu_ = new QMenu(Text("sRecentProjects", "Recent Projects"), pmMainMenu_);
    recentProjectsMenu_->setIcon(TdmBase::Get().MenuImage(miRecent));
    pmMainMenu_->addAction(aLoadProject_);
    pmMainMenu_->addAction(aSaveProject_);
    pmMainMenu_->addMenu(recentProjectsMenu_);
    pmMainMenu_->addSeparator();
    pmMainMenu_->addAction(aSendBugs_);
    pmMainMenu_->addAction(aHelp_);
    pmMainMenu_->addAction(aAbout_);
    pmMainMenu_->addSeparator();
    pmMainMenu_->addAction(aPreferences_);
    bOptions_->setMenu(pmMainMenu_);
    optionsLayout->addWidget(bOptions_, 0, Qt::AlignCenter);
    logoLayout->addWidget(paOptions);
    root->addWidget(paLogo_);
    root->addWidget(Line(this, false));

    auto* back = new QWidget(this);
    back->setObjectName("paWizardBack");
    auto* backLayout = new QVBoxLayout(back);
    backLayout->setContentsMargins(0, 0, 0, 0);
    backLayout->setSpacing(0);
    paHeader_ = new QWidget(back);
    paHeader_->setObjectName("paHeader");
    paHeader_->setFixedHeight(65);
    auto* headerLayout = new QVBoxLayout(paHeader_);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    wipHeader_ = new TWizardInfoPanel(paHeader_);
    wipHeader_->setObjectName("wipHeader");
    QFont titleFont = wipHeader_->font();
    titleFont.setPixelSize(13);
    titleFont.setBold(true);
    wipHeader_->setFont(titleFont);
    wipHeader_->SetColorStart(palette().color(kHotLight));
    wipHeader_->SetColorEnd(QColor(0xF0, 0xFB, 0xFF));  // BGR 16776176
    headerLayout->addWidget(wipHeader_);
    backLayout->addWidget(paHeader_);

    // Created without a parent: setWidget below hands it to the scroll area, which then owns it.
    // The fixed pages get their parent the same way, when they are added to the stack.
    pcWizard_ = new QStackedWidget;
    pcWizard_->setObjectName("pcWizard");
    // Hidden while a loaded project walks through the pages, it keeps its
    // room: the header and the buttons stay where they are.
    QSizePolicy keepRoom = pcWizard_->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    pcWizard_->setSizePolicy(keepRoom);
    // The pages scroll only where the screen is smaller than they need.
    pageScroller_ = new TPageScrollArea(back);
    pageScroller_->setObjectName("sbPages");
    pageScroller_->setWidget(pcWizard_);
    backLayout->addWidget(pageScroller_, 1);
    backLayout->addWidget(Line(back, true));

    paButtons_ = new QWidget(back);
    paButtons_->setObjectName("paButtons");
    paButtons_->setFixedHeight(52);
    // Lets eventFilter see the mouse events of the button row.
    paButtons_->installEventFilter(this);
    auto* buttons = new QHBoxLayout(paButtons_);
    buttons->setContentsMargins(12, 0, 12, 0);
    auto button = [this](const char* name) {
        auto* b = new QPushButton(paButtons_);
        b->setObjectName(name);
        b->setFixedHeight(25);
        b->setMinimumWidth(75);
        // In a dialog a focused auto-default button becomes the default one, so Enter would press
        // Back or Cancel instead of Next.
        b->setAutoDefault(false);
        return b;
    };
    bHelp_ = button("bHelp");
    bBack_ = button("bBack");
    bNext_ = button("bNext");
    bCancel_ = button("bCancel");
    bHelp_->hide();
    buttons->addWidget(bHelp_);
    buttons->addStretch(1);
    buttons->addWidget(bBack_);
    buttons->addWidget(bNext_);
    buttons->addSpacing(8);
    buttons->addWidget(bCancel_);
    BindButton(bHelp_, aHelp_);
    BindButton(bBack_, aBack_);
    BindButton(bNext_, aNext_);
    BindButton(bCancel_, aExit_);
    // Keeps the buttons in step with their actions. aFinish_ is listed although no button starts
    // with it, since bNext_ is switched to it later; the property test makes sure that a change of
    // the action not bound at the moment leaves the button alone.
    for (QAction* a : {aHelp_, aBack_, aNext_, aExit_, aFinish_})
        connect(a, &QAction::changed, this, [this, a] {
            for (QPushButton* b : {bHelp_, bBack_, bNext_, bCancel_})
                if (b->property("boundAction").value<QObject*>() == a) {
                    b->setEnabled(a->isEnabled());
                    b->setText(a->text());
                }
        });
    backLayout->addWidget(paButtons_);
    root->addWidget(back, 1);

    // Welcome
    tsWelcome_ = new QWidget;
    tsWelcome_->setObjectName("tsWelcome");
    auto* welcome = new QGridLayout(tsWelcome_);
    welcome->setContentsMargins(24, 24, 24, 24);
    welcome->setVerticalSpacing(10);
    laWelcome_ = new QLabel(tsWelcome_);
    laWelcome_->setObjectName("laWelcome");
    QFont big = laWelcome_->font();
    big.setPixelSize(19);
    big.setBold(true);
    laWelcome_->setFont(big);
    laWelcomeHint_ = new QLabel(tsWelcome_);
    laWelcomeHint_->setObjectName("laWelcomeHint");
    laWelcomeHint_->setWordWrap(true);
    laVersion_ = new QLabel(tsWelcome_);
    laVersion_->setObjectName("laVersion");
    auto link = [this](const char* name, const char* hintId, const char* hint) {
        auto* l = new TAPLinkLabel(tsWelcome_);
        l->setObjectName(name);
        l->setToolTip(Text(hintId, hint));
        return l;
    };
    laCompanyHomePage_ = link("laCompanyHomePage", "sCompanyHomePageHint",
                              "Click here if you want to know more about our products");
    laProductHomePage_ = link("laProductHomePage", "sProductHomePageHint",
                              "Click here if you want to download latest version");
    laSupportCenter_ = link("laSupportCenter", "sSupportCenterHint",
                            "Click here if you want to send bug report or suggestion");
    // A label and its value share a row, so the counter moves on only with the second of the two.
    // After the last pair it stands on an empty row, which takes the spare height and keeps the
    // texts at the top.
    int row = 0;
    welcome->addWidget(laWelcome_, row++, 0, 1, 2);
    welcome->addWidget(laWelcomeHint_, row++, 0, 1, 2);
    welcome->setRowMinimumHeight(row++, 16);
    welcome->addWidget(new QLabel(Text("sProductVersion", "Product Version:"), tsWelcome_), row, 0);
    welcome->addWidget(laVersion_, row++, 1);
    welcome->addWidget(new QLabel(Text("sCompanyWebSite", "Company Web Site:"), tsWelcome_), row, 0);
    welcome->addWidget(laCompanyHomePage_, row++, 1);
    welcome->addWidget(new QLabel(Text("sProductHomePage", "Product Home Page:"), tsWelcome_), row, 0);
    welcome->addWidget(laProductHomePage_, row++, 1);
    welcome->addWidget(new QLabel(Text("sSupportCenter", "Support Center:"), tsWelcome_), row, 0);
    welcome->addWidget(laSupportCenter_, row++, 1);
    welcome->setRowStretch(row, 1);
    welcome->setColumnStretch(1, 1);

    // Summary
    tsSummary_ = new QWidget;
    tsSummary_->setObjectName("tsSummary");
    auto* summary = new QVBoxLayout(tsSummary_);
    auto* summaryLabel = new QLabel(Text("sSummaryLabel", "Summary:"), tsSummary_);
    QFont bold = summaryLabel->font();
    bold.setBold(true);
    summaryLabel->setFont(bold);
    reSummary_ = new QTextEdit(tsSummary_);
    reSummary_->setObjectName("reSummary");
    reSummary_->setReadOnly(true);
    reSummary_->setLineWrapMode(QTextEdit::NoWrap);
    bSaveProject_ = new QPushButton(aSaveProject_->text(), tsSummary_);
    bSaveProject_->setObjectName("bSaveProject");
    bSaveProject_->setFixedSize(153, 25);
    // This button is not bound through BindButton: its text is taken once, above, and its enabled
    // state is copied from the action by UpdateActions.
    connect(bSaveProject_, &QPushButton::clicked, aSaveProject_, &QAction::trigger);
    summary->addWidget(summaryLabel);
    summary->addWidget(reSummary_, 1);
    summary->addWidget(bSaveProject_, 0, Qt::AlignRight);

    tsFinish_ = new QWidget;
    tsFinish_->setObjectName("tsFinish");

    // Adds to pages_ and to the stack together, which gives a page the same index in both.
    auto add = [this](QWidget* page, const QString& caption, int help) {
        SetHelpContext(page, help);
        pages_.push_back({page, caption, true});
        pcWizard_->addWidget(page);
    };
    add(tsWelcome_, Text("sWelcomePage", "Welcome"), 0);
    add(tsSummary_, Text("sSummaryPage", "Summary"), 0);
    add(tsFinish_, Text("sFinishPage", "Finish"), 0);
}

// Puts a page directly before Summary and returns its index. Repeated calls therefore keep their
// order: with Welcome, Summary and Finish the first page gets index 1, the next one 2. Both
// containers are changed at the same position, because SetActivePage uses one index for both.
int TfmBaseWizard::InsertPage(QWidget* page, const QString& caption, int helpContext) {
    int at = IndexOfPage(tsSummary_);
    SetHelpContext(page, helpContext);
    pages_.insert(pages_.begin() + at, TPage{page, caption, true});
    pcWizard_->insertWidget(at, page);
    return at;
}

// The second stage of the setup; the constructor does not run it. It belongs before the window is
// shown, since PlaceOnScreen does nothing once the native window exists. Options that cannot be
// loaded are reported and the setup goes on.
void TfmBaseWizard::Initialize() {
    options_ = CreateOptions();
    classFactory_ = CreateClassFactory();
    SetupPages();
    try {
        LoadOptions();
    } catch (...) {
        ShowCurrentException();
    }
    SetupWelcome();
    SetupActions();
    LoadLogo();
    // Connected only now, so a change of the stack's current page during the steps above does not
    // run PageChanged through the signal.
    connect(pcWizard_, &QStackedWidget::currentChanged, this, [this] { PageChanged(); });
    UpdateActions();
    FitToScreen();
    PlaceOnScreen();
}

// Works out how much the pages must give up for the window to fit the screen, then adjusts the
// minimum and the current size. If the layout needs 800x700 and the room is 1024x640, the
// shortfall is 0x60 and the minimum size becomes 800x640.
void TfmBaseWizard::FitToScreen() {
    const QScreen* display = screen();
    if (!display)
        return;
    // The old shortfall must go before measuring; otherwise the layout would report its already
    // reduced need, and a second call would find too little missing.
    pageScroller_->SetShortfall({});
    layout()->invalidate();
    layout()->activate();
    const QSize needed = layout()->totalMinimumSize().expandedTo(kDesignMinimum);
    // What the screen leaves inside the window's frame, with a floor of 200x150 so that a tiny or
    // odd screen size cannot give a useless or negative room.
    const QSize room = (display->availableGeometry().size() - Decoration()).expandedTo(QSize(200, 150));
    pageScroller_->SetShortfall((needed - room).expandedTo(QSize(0, 0)));
    layout()->invalidate();
    layout()->activate();
    setMinimumSize(needed.boundedTo(room));
    // Cut to the room first and then raised to the new minimum, which is itself never larger than
    // the room, so the result still fits.
    const QSize fitted = size().boundedTo(room).expandedTo(minimumSize());
    if (fitted != size())
        resize(fitted);
}

// The width and height the window manager adds around the client area. The real margins are used
// once the window is visible; until then it is an estimate with a title bar and no side borders,
// which FitToFrame corrects later.
QSize TfmBaseWizard::Decoration() const {
    // Before the window is shown, what a title bar usually takes.
    if (const QWindow* window = windowHandle(); window && window->isVisible()) {
        const QMargins frame = window->frameMargins();
        return {frame.left() + frame.right(), frame.top() + frame.bottom()};
    }
    return {0, style()->pixelMetric(QStyle::PM_TitleBarHeight)};
}

// Centres the window with its frame in the available area. For an area of 1920x1040 at the origin
// and a frame of 774x612 the position is 573, 214. A frame larger than the area starts at its top
// left corner, so the title bar stays reachable. A window that was already moved keeps its place.
void TfmBaseWizard::PlaceOnScreen() {
    // A position given before the window exists is the frame's (the window
    // manager puts the title bar there); later it would be the client's,
    // and a window as tall as the screen would have its title bar above it.
    const QScreen* display = screen();
    if (!display || testAttribute(Qt::WA_Moved) || testAttribute(Qt::WA_WState_Created))
        return;
    const QRect area = display->availableGeometry();
    const QSize frame = size() + Decoration();
    move(area.x() + std::max(0, (area.width() - frame.width()) / 2),
         area.y() + std::max(0, (area.height() - frame.height()) / 2));
}

// The frame's margins may become known only after the window is shown, so each move is taken as a
// chance to try FitToFrame.
void TfmBaseWizard::moveEvent(QMoveEvent* event) {
    TfmBase::moveEvent(event);
    FitToFrame();
}

// Repeats the fitting once with the real frame margins and moves the window back into the
// available area if it sticks out. While the window is hidden or its margins are still zero it
// returns, leaving the work to a later move.
void TfmBaseWizard::FitToFrame() {
    const QWindow* window = windowHandle();
    if (framed_ || !window || !window->isVisible() || window->frameMargins().isNull())
        return;
    // Set before anything is moved: the move below leads to moveEvent and back here, and the flag
    // ends that second run at once.
    framed_ = true;
    FitToScreen();
    const QMargins margins = window->frameMargins();
    const QRect frame(frameGeometry().topLeft(),
                      size() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom()));
    const QRect area = screen()->availableGeometry();
    if (area.contains(frame))
        return;
    // QRect::right() is the last pixel inside, hence the added 1: for an area 1920 wide at 0 and a
    // frame of 800 the largest x is 1919 + 1 - 800 = 1120. The inner max keeps the upper bound
    // from falling below the lower one, which std::clamp does not allow, when the frame is larger
    // than the area.
    move(std::clamp(frame.x(), area.x(), std::max(area.x(), area.right() + 1 - frame.width())),
         std::clamp(frame.y(), area.y(), std::max(area.y(), area.bottom() + 1 - frame.height())));
}

int TfmBaseWizard::ActivePageIndex() const { return IndexOfPage(pcWizard_->currentWidget()); }

// Finds a page by its widget; -1 when it is not in the list. SetActivePage ignores that value, so
// the result can be passed on unchecked.
int TfmBaseWizard::IndexOfPage(const QWidget* page) const {
    for (int i = 0; i < PageCount(); ++i)
        if (pages_[i].Widget == page)
            return i;
    return -1;
}

// Switches to a page whether it is marked visible or not; skipping hidden pages is left to the
// callers. An index out of range does nothing.
void TfmBaseWizard::SetActivePage(int index) {
    if (index < 0 || index >= PageCount())
        return;
    // The stack sends no signal when the index stays the same, so PageChanged is called directly
    // to refresh the header and the buttons.
    if (pcWizard_->currentIndex() == index)
        PageChanged();
    else
        pcWizard_->setCurrentIndex(index);  // runs PageChanged
}

std::vector<TAPLinkLabel*> TfmBaseWizard::WelcomeLinks() const {
    return {laCompanyHomePage_, laProductHomePage_, laSupportCenter_};
}

void TfmBaseWizard::SetupPages() { SetActivePage(0); }

// Fills the Welcome page from the application's constants; without them its texts stay empty.
void TfmBaseWizard::SetupWelcome() {
    const TBaseAppConsts* consts = GetAppConsts();
    if (!consts)
        return;
    laWelcome_->setText(QString::fromStdString(consts->FullTitle()));
    const TCompany& company = consts->CompanyClass();
    auto setLink = [](TAPLinkLabel* label, const std::string& url) {
        label->setText(QString::fromStdString(url));
        label->SetURL(url);
    };
    setLink(laCompanyHomePage_, company.WebSiteURL());
    setLink(laProductHomePage_, consts->HomePageURL());
    setLink(laSupportCenter_, company.SupportURL());
    laVersion_->setText(QString::fromStdString(GetProgramVersionText(UserFormatSettings())));
}

void TfmBaseWizard::SetupActions() {
    if (const TBaseAppConsts* consts = GetAppConsts())
        setWindowTitle(QString::fromStdString(consts->Title()));
    aAbout_->setVisible(true);
    for (QAction* a : {aLoadProject_, aSaveProject_, aPreferences_, recentProjectsMenu_->menuAction()}) {
        a->setVisible(true);
        a->setEnabled(true);
    }
    // Enabled only with entries (FillRecentProjectsMenu).
    recentProjectsMenu_->menuAction()->setEnabled(false);
    bSaveProject_->show();
}

// The column has a fixed width from BuildForm, so the width is already right before the window is
// laid out.
void TfmBaseWizard::LoadLogo() { lmLogo_->setPixmap(TdmBase::Get().Logo(paLogo_->width())); }

void TfmBaseWizard::LoadOptions() {
    if (options_)
        options_->Load();
}

void TfmBaseWizard::SaveOptions() {
    if (options_)
        options_->Save();
}

// True only on the Summary page with no export running. On the Finish page the Next button is
// bound to Finish too, and this is what greys it there.
bool TfmBaseWizard::CanFinish() const { return ActivePageIndex() == IndexOfPage(tsSummary_) && !IsExportRunning(); }

// Goes to the nearest visible page after the active one; false, with the page unchanged, when
// there is none.
bool TfmBaseWizard::MoveToNextVisible() {
    for (int i = ActivePageIndex() + 1; i < PageCount(); ++i)
        if (pages_[i].Visible) {
            SetActivePage(i);
            return true;
        }
    return false;
}

// Leaves the page forward if its check allows it. A true result means the check passed, even if no
// visible page follows. A pending check keeps the page and sets checking_, which blocks Next, Back
// and closing until PageCheckDone reports the outcome.
bool TfmBaseWizard::GoNext() {
    if (checking_ || !CanLeavePage())
        return false;
    switch (CheckPage()) {
    case crPass: MoveToNextVisible(); return true;
    case crPending:
        checking_ = true;
        UpdateActions();
        return false;
    case crFail: break;
    }
    UpdateActions();
    return false;
}

// Ends a check for which CheckPage answered crPending; it has to be called on failure too, or the
// wizard stays blocked. checking_ is cleared before the move, so the UpdateActions run by
// PageChanged no longer counts the check as going on.
void TfmBaseWizard::PageCheckDone(bool passed) {
    checking_ = false;
    if (passed)
        MoveToNextVisible();
    UpdateActions();
}

void TfmBaseWizard::GoBack() {
    if (checking_ || !CanLeavePage() || busy_ || IsExportRunning())
        return;
    for (int i = ActivePageIndex() - 1; i >= 0; --i)
        if (pages_[i].Visible) {
            SetActivePage(i);
            return;
        }
}

// firstUncheckedPage_ is the lowest index whose check no longer counts; -1 means that none is
// marked. After MarkPageChecked on page 2 it is 3, so page 2 needs no new check but page 3 does.
bool TfmBaseWizard::NeedsRecheck() const {
    return firstUncheckedPage_ != -1 && ActivePageIndex() >= firstUncheckedPage_;
}

// Moves the mark to the page after this one. Done on an earlier page, it also makes the later
// pages due again, even if they had been checked.
void TfmBaseWizard::MarkPageChecked() { firstUncheckedPage_ = ActivePageIndex() + 1; }

// A change on this page puts the mark on it, so this page and the ones after it need a new check.
void TfmBaseWizard::MarkPageChanged() { firstUncheckedPage_ = ActivePageIndex(); }

// Brings everything around the pages in line with the active one. The order matters: the Next
// button is bound to its action before UpdateActions sets the enabled states, and PageShown comes
// last, when header, buttons and scroll position are settled.
void TfmBaseWizard::PageChanged() {
    const int index = ActivePageIndex();
    paHeader_->setVisible(index != 0);
    // The first page has no header, so the header's own page count starts at 0 with the second
    // page.
    if (index != 0)
        wipHeader_->SetPageIndex(index - 1);
    wipHeader_->SetCaption(QString::fromStdString(FormatLocalizedString(
        "sWizardStep", "Step %d. %s", {GetStepNumber(), PageCaption(index).toStdString()})));
    const bool finishing = Page(index) == tsSummary_ || Page(index) == tsFinish_;
    BindButton(bNext_, finishing ? aFinish_ : aNext_);
    // Enter on a page presses Next (Finish).
    bNext_->setDefault(true);
    UpdateActions();
    // A page opens at its top, not where the page before was scrolled to.
    pageScroller_->horizontalScrollBar()->setValue(0);
    pageScroller_->verticalScrollBar()->setValue(0);
    PageShown(index);
}

// Recomputes the enabled states from the current state and keeps nothing of its own, so it has to
// run after each change of busy_, checking_ or the other conditions. The bound buttons follow
// through the changed signal of their actions.
void TfmBaseWizard::UpdateActions() {
    const bool free = !busy_ && !checking_ && CanLeavePage();
    aBack_->setEnabled(ActivePageIndex() != 0 && !IsExportRunning() && free);
    aFinish_->setEnabled(CanFinish() && free);
    aNext_->setEnabled(CanNext() && free);
    const bool menus = !IsExportRunning() && free;
    bOptions_->setEnabled(menus);
    pmMainMenu_->setEnabled(menus);
    aSaveProject_->setEnabled(CanSaveProject() && free);
    // Reads the action's state and so must come after the line that sets it.
    bSaveProject_->setEnabled(aSaveProject_->isEnabled());
}

void TfmBaseWizard::ShowMainMenu(bool visible) { bOptions_->parentWidget()->setVisible(!visible); }

// A context of 0 counts as none: the page then falls back to the form's own. The three fixed pages
// are added with 0 and so use the form's.
int TfmBaseWizard::GetHelpContext() {
    if (QWidget* page = pcWizard_->currentWidget())
        if (int context = HelpContextOf(page))
            return context;
    return HelpContextOf(this);
}

void TfmBaseWizard::AddHeading(const std::string& text) { AddSummaryHeading(*reSummary_, text); }

void TfmBaseWizard::AddLine(const std::string& text) { AddSummaryLine(*reSummary_, text); }

// Builds a project from the current settings and has a descriptor describe it, with the wizard as
// the receiver of the text. Needs classFactory_, so Initialize must have run. After a failure the
// old summary is already gone.
void TfmBaseWizard::FillSummary() {
    reSummary_->setUpdatesEnabled(false);
    reSummary_->clear();
    try {
        std::unique_ptr<TXMLStorage> project = classFactory_->CreateProject();
        BuildProject(*project);
        classFactory_->CreateDescriptor()->Describe(project.get(), *this);
    } catch (...) {
        // Painting has to be switched on again before the exception goes on, or the summary would
        // stay frozen on the screen.
        reSummary_->setUpdatesEnabled(true);
        throw;
    }
    reSummary_->setUpdatesEnabled(true);
}

// The Exit action comes through here as well, since it calls close(). Closing is refused during a
// page check, when the page cannot be left or when CloseQuery says no. Options that cannot be
// saved are reported, but the window still closes.
void TfmBaseWizard::closeEvent(QCloseEvent* event) {
    if (checking_ || !CanLeavePage() || !CloseQuery()) {
        event->ignore();
        return;
    }
    try {
        SaveOptions();
    } catch (...) {
        ShowCurrentException();
    }
    event->accept();
}

// The header got its start colour as a fixed value, so it must be set again for a new palette; the
// separator lines use a palette role and need nothing.
void TfmBaseWizard::changeEvent(QEvent* event) {
    TfmBase::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        wipHeader_->SetColorStart(palette().color(kHotLight));
}

// A double click on the button row raises a test exception and shows it the way a real failure is
// shown. It is thrown and caught on the spot because ShowCurrentException works on the exception
// being handled. Returning true ends the event here.
bool TfmBaseWizard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == paButtons_ && event->type() == QEvent::MouseButtonDblClick) {
        try {
            throw Exception("Exception for error report testing!");
        } catch (...) {
            ShowCurrentException();
        }
        return true;
    }
    return TfmBase::eventFilter(watched, event);
}
