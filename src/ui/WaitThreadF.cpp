/*
 * Shows a small waiting window with a ring of fading dots, a text and a Stop button while other
 * code does the work. ShowWaitForm creates and shows it and returns at once; the owner listens to
 * stopRequested and ends with FreeWaitForm. Stop and Escape both lead to Stop(), which reports one
 * request and leaves the window open. The animation runs off a timer tied to the widget's
 * visibility, so it needs a running event loop in the GUI thread.
 */
#include "ui/WaitThreadF.h"

#include "platform/sys/AppServices.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kDots = 8;
}

TWaitAnimator::TWaitAnimator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(32, 32);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Eight frames of 100 ms make one turn in 0.8 seconds.
        frame_ = (frame_ + 1) % kDots;
        update();
    });
}

bool TWaitAnimator::Running() const { return timer_->isActive(); }

void TWaitAnimator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Started and stopped with visibility, so a hidden animator causes no timer wake-ups.
    timer_->start();
}

void TWaitAnimator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void TWaitAnimator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor bright = palette().color(QPalette::Highlight);
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (int i = 0; i < kDots; ++i) {
        // The dots behind the bright one fade out.
        const int behind = (frame_ - i + kDots) % kDots;
        QColor colour = bright;
        colour.setAlphaF(1.0 - behind * 0.11);
        p.setBrush(colour);
        // The quarter turn taken off puts dot 0 at the top. As y grows downwards, rising i goes
        // clockwise.
        const double angle = 2 * M_PI * i / kDots - M_PI / 2;
        // Radius 11 plus the largest dot's 3.6 is 14.6, which fits the 16 pixels from centre to
        // edge.
        const QPointF dot = centre + QPointF(std::cos(angle), std::sin(angle)) * 11.0;
        p.drawEllipse(dot, behind == 0 ? 3.6 : 2.8, behind == 0 ? 3.6 : 2.8);
    }
}

TfmWaitThread::TfmWaitThread(QWidget* owner) : TfmBase(owner) {
    setWindowTitle(QString::fromStdString(GetLocalizedString("sPleaseWait", "Please wait...")));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Blocks input to the owner's window while show() still returns to the caller.
    setWindowModality(Qt::WindowModal);
    setFixedSize(292, 93);
    animator_ = new TWaitAnimator(this);
    animator_->setObjectName("WaitAnimator");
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

void TfmWaitThread::showEvent(QShowEvent* event) {
    TfmBase::showEvent(event);
    // Centred on the owner's window (the owner may be a frame inside it,
    // whose geometry is not in screen coordinates).
    if (QWidget* owner = parentWidget())
        move(owner->window()->frameGeometry().center() - rect().center());
}

// Refuses close requests from the window system; FreeWaitForm gets rid of the form by hiding and
// deleting it, without close().
void TfmWaitThread::closeEvent(QCloseEvent* event) { event->ignore(); }

void TfmWaitThread::changeEvent(QEvent* event) {
    TfmBase::changeEvent(event);
    // Keeps the form in front when another window takes the focus.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        raise();
}

void TfmWaitThread::reject() {
    // The disabled button records that a stop was already asked for, so a second Escape does
    // nothing. The base reject() is not called, as it would hide the form while the work still
    // runs.
    if (bStop_->isEnabled())
        Stop();
}

void TfmWaitThread::Stop() {
    bStop_->setText(QString::fromStdString(GetLocalizedString("sStopping", "Stopping...")));
    bStop_->setEnabled(false);
    // Emitted last, when the form already shows "Stopping...", since a connected slot may free the
    // form.
    emit stopRequested();
}

TfmWaitThread* ShowWaitForm(QWidget* owner, const std::string& text) {
    auto* form = new TfmWaitThread(owner);
    // An empty text keeps the constructor's "Processing....".
    if (!text.empty())
        form->WaitLabel()->setText(QString::fromStdString(text));
    form->show();
    return form;
}

void FreeWaitForm(TfmWaitThread*& form) {
    // Later, not now: the form may be freed from its own Stop button.
    if (form) {
        form->hide();
        form->deleteLater();
    }
    form = nullptr;
}
