/*
 * Builds and runs the form that covers a wait. ShowWaitForm creates and shows it and returns at
 * once; a click on the button goes through Stop to stopRequested, and the form then stays up until
 * FreeWaitForm is called.
 */
#include "app/base/WaitThreadF.h"

#include "platform/sys/AppServices.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMovie>
#include <QPushButton>

// The animation is a resource of this library; naming it here links it in.
static void InitWaitResources() { Q_INIT_RESOURCE(app_base); }

TfmWaitThread::TfmWaitThread(QWidget* owner) : TfmBase(owner) {
    InitWaitResources();
    setWindowTitle(QString::fromStdString(GetLocalizedString("sPleaseWait", "Please wait...")));
    // CustomizeWindowHint drops the default title bar buttons, so only the caption is left.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::WindowModal);
    setFixedSize(292, 93);
    animator_ = new QLabel(this);
    animator_->setObjectName("WaitAnimator");
    animator_->setFixedSize(32, 32);
    movie_ = new QMovie(":/app/wait.gif", QByteArray(), this);
    animator_->setMovie(movie_);
    laWait_ = new QLabel(QString::fromStdString(GetLocalizedString("sProcessing", "Processing....")), this);
    laWait_->setObjectName("laWait");
    laWait_->setWordWrap(true);
    bStop_ = new QPushButton(QString::fromStdString(GetLocalizedString("sStop", "Stop")), this);
    bStop_->setObjectName("bStop");
    bStop_->setFixedSize(79, 25);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 10, 12, 8);
    grid->setHorizontalSpacing(12);
    grid->addWidget(animator_, 0, 0, Qt::AlignVCenter);
    grid->addWidget(laWait_, 0, 1, Qt::AlignVCenter);
    grid->addWidget(bStop_, 1, 0, 1, 2, Qt::AlignHCenter | Qt::AlignBottom);
    grid->setColumnStretch(1, 1);
    connect(bStop_, &QPushButton::clicked, this, [this] { Stop(); });
}

TfmWaitThread::~TfmWaitThread() = default;

// Centres the form on its owner at every show: with the owner's centre at (500, 400) and a size of
// 292 by 93, the top left corner goes to (355, 354).
void TfmWaitThread::showEvent(QShowEvent* event) {
    TfmBase::showEvent(event);
    if (QWidget* owner = parentWidget()) {
        QRect r = owner->frameGeometry();
        move(r.center() - rect().center());
    }
    movie_->start();
}

// Refuses close(), so code that wants the form gone has to hide it, as FreeWaitForm does.
void TfmWaitThread::closeEvent(QCloseEvent* event) { event->ignore(); }

void TfmWaitThread::changeEvent(QEvent* event) {
    TfmBase::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        raise();
}

// Disabling the button before the signal means a second click cannot send the request again.
void TfmWaitThread::Stop() {
    bStop_->setText(QString::fromStdString(GetLocalizedString("sStopping", "Stopping...")));
    bStop_->setEnabled(false);
    emit stopRequested();
}

TfmWaitThread* ShowWaitForm(QWidget* owner, const std::string& text) {
    auto* form = new TfmWaitThread(owner);
    if (!text.empty())
        form->WaitLabel()->setText(QString::fromStdString(text));
    form->show();
    return form;
}

void FreeWaitForm(TfmWaitThread*& form) {
    // Later, not now: the form may be freed from its own Stop button.
    if (form) {
        // Deletion waits for the event loop, so the form is hidden first to vanish at once.
        form->hide();
        form->deleteLater();
    }
    form = nullptr;
}
