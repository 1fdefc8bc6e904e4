/*
 * Shows a text or a web page in a small frameless window that fades in and out. setText chooses
 * between the label and the web view; for an address it shows a turning progress image until
 * onFirstLoad swaps in the page. showEvent starts the fade-in, animatedClose the fade-out together
 * with closeTimer, whose timeout closes the window. With closing on mouse move enabled,
 * eventFilter watches the mouse of the whole application and starts or cancels that closing. All
 * of this works on the state in Private, and the opacity and fade durations are read when a fade
 * starts, so set them before showing.
 */
#include "svframework/Widgets/BalloonInfo.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QApplication>
#include <QBitmap>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QSslError>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QWebHistory>
#include <QWebSettings>
#include <QWebView>

#include "LinkTemplate.h"
#include "Widgets/WebPage.h"
#include "svcore/runtime/Log.h"
#include "svframework/Model/ModelCity.h"

namespace orv {

struct BalloonInfo::Private {
    QWidget* ctrlTop = nullptr;
    QToolButton* back = nullptr;
    QToolButton* forward = nullptr;
    QToolButton* openTop = nullptr;
    QToolButton* closeTop = nullptr;
    QFrame* info = nullptr;
    QHBoxLayout* infoLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* progress = nullptr;
    QWebView* web = nullptr;
    WebPage* page = nullptr;
    QWidget* ctrlRight = nullptr;
    QToolButton* closeRight = nullptr;
    QToolButton* openRight = nullptr;
    // The bar that is visible, or null if there is none; a drag can start only inside it.
    QWidget* dragHandle = nullptr;
    QString text;
    // One animation serves both directions, so it is stopped before its values are set anew.
    QPropertyAnimation* fade = nullptr;
    int fadeIn = 300;
    int fadeOut = 300;
    double radius = 0;
    double opacity = 1.0;
    // Sends text that is no address to the web view as HTML instead of to the label.
    bool force = false;
    QPoint dragOffset;
    bool moving = true;
    bool dragging = false;
    // Runs during the fade-out; eventFilter takes its being active as the sign that the balloon is
    // closing.
    QTimer closeTimer;
    bool closeOnMouseMove = false;
    QTimer progressTimer;
    QPixmap progressImage;
    // Position of the progress image within its turn, from 0 to 9.
    int step = 0;

    // The parts of the balloon, made in this order: the bar above, the text or page, the bar
    // to the right.
    void makeTopBar(QWidget* owner);
    void makeInfo(QWidget* owner);
    void makeRightBar(QWidget* owner);
};

namespace {

// The installed decision on page scripts; none: they never run. Installed at start-up and read
// by balloons, all on the GUI thread.
std::function<bool()>& PageScriptDecision() {
    static std::function<bool()> decision;
    return decision;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setAutoRaise(true);
    button->setMaximumSize(20, 20);
    return button;
}

bool isMouseEvent(QEvent::Type type) {
    return type == QEvent::MouseMove || type == QEvent::MouseButtonPress ||
           type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick;
}

} // namespace

void BalloonInfo::Private::makeTopBar(QWidget* owner) {
    ctrlTop = new QWidget(owner);
    ctrlTop->setObjectName(QStringLiteral("ctrlWidgetTop"));
    auto* topColumn = new QVBoxLayout(ctrlTop);
    topColumn->setSpacing(0);
    topColumn->setContentsMargins(0, 0, 0, 0);
    auto* topRow = new QHBoxLayout;
    topRow->setSpacing(0);
    topRow->setContentsMargins(4, 2, 4, topRow->contentsMargins().bottom());
    back = toolButton(ctrlTop, "btnBack", QStringLiteral("<-"));
    forward = toolButton(ctrlTop, "btnForward", QStringLiteral("->"));
    auto* dragTop = new QWidget(ctrlTop);
    dragTop->setObjectName(QStringLiteral("dragWidgetTop"));
    dragTop->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    openTop = toolButton(ctrlTop, "btnOpenUrlTop", QStringLiteral("..."));
    closeTop = toolButton(ctrlTop, "btnCloseTop", QStringLiteral("..."));
    for (QWidget* w : {static_cast<QWidget*>(back), static_cast<QWidget*>(forward), dragTop,
                       static_cast<QWidget*>(openTop), static_cast<QWidget*>(closeTop)})
        topRow->addWidget(w);
    topColumn->addLayout(topRow);
    auto* line = new QFrame(ctrlTop);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    topColumn->addWidget(line);
}

void BalloonInfo::Private::makeInfo(QWidget* owner) {
    info = new QFrame(owner);
    info->setObjectName(QStringLiteral("InfoFrame"));
    info->setFrameShape(QFrame::NoFrame);
    info->setLineWidth(0);
    infoLayout = new QHBoxLayout(info);
    infoLayout->setObjectName(QStringLiteral("infoLayout"));
    label = new QLabel(QStringLiteral("InfoText"), info);
    label->setObjectName(QStringLiteral("lblInfo"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setOpenExternalLinks(true);
    progress = new QLabel(info);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setAlignment(Qt::AlignCenter);
    web = new QWebView(info);
    web->setObjectName(QStringLiteral("wvInfo"));
    infoLayout->addWidget(label);
    infoLayout->addWidget(progress);
    infoLayout->addWidget(web);
}

void BalloonInfo::Private::makeRightBar(QWidget* owner) {
    ctrlRight = new QWidget(owner);
    ctrlRight->setObjectName(QStringLiteral("ctrlWidgetRight"));
    auto* rightColumn = new QVBoxLayout(ctrlRight);
    rightColumn->setSpacing(0);
    rightColumn->setContentsMargins(4, 4, 4, 4);
    closeRight = toolButton(ctrlRight, "btnCloseRight", QStringLiteral("..."));
    openRight = toolButton(ctrlRight, "btnOpenUrlRight", QStringLiteral("..."));
    auto* dragRight = new QWidget(ctrlRight);
    dragRight->setObjectName(QStringLiteral("dragWidgetRight"));
    dragRight->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    rightColumn->addWidget(closeRight);
    rightColumn->addWidget(openRight);
    rightColumn->addWidget(dragRight);
}

// Both bars are built whatever the value of bar, which only decides the one that is visible. The
// content is set once the widgets and the page exist, because setText uses them all.
BalloonInfo::BalloonInfo(const QString& text, ControlBar bar, QWidget* parent)
    : QFrame(parent, Qt::Tool | Qt::FramelessWindowHint), d(std::make_unique<Private>()) {
    setObjectName(QStringLiteral("BalloonInfo"));
    setWindowTitle(QStringLiteral("Form"));
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Minimum);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    d->makeTopBar(this);
    layout->addWidget(d->ctrlTop);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->setContentsMargins(0, 0, 0, 0);
    d->makeInfo(this);
    middle->addWidget(d->info);

    d->makeRightBar(this);
    middle->addWidget(d->ctrlRight);
    layout->addLayout(middle);

    const QIcon globe(QStringLiteral(":/Icons/Common/Globe24x24.png"));
    const QIcon closeIcon(QStringLiteral(":/Icons/Common/close_box_16.png"));
    for (QToolButton* b : {d->openTop, d->openRight}) {
        b->setIcon(globe);
        b->setToolTip(tr("Open in external browser"));
    }
    for (QToolButton* b : {d->closeTop, d->closeRight}) {
        b->setIcon(closeIcon);
        b->setToolTip(tr("Close"));
    }

    d->page = new WebPage(d->web);
    d->web->setPage(d->page);
    // Set on the balloon's own page: the view's first page went with setPage.
    d->page->settings()->setAttribute(QWebSettings::AcceleratedCompositingEnabled, false);
    d->web->setStyleSheet(QStringLiteral("background-color: white;"));
    d->web->setUrl(QUrl(QStringLiteral("about:blank")));
    d->progressImage = QPixmap(QStringLiteral(":/Icons/Common/progress_indicator_small.gif"));
    d->progress->setPixmap(d->progressImage);
    d->progress->hide();
    // Taken after setPage, since the view hands out the actions of the page it holds at that
    // moment. The buttons then take their look and enabled state from these actions.
    d->back->setDefaultAction(d->web->pageAction(QWebPage::Back));
    d->forward->setDefaultAction(d->web->pageAction(QWebPage::Forward));

    d->ctrlTop->setVisible(bar == TopBar);
    d->ctrlRight->setVisible(bar == RightBar);
    // The right bar brings margins of its own, so the content leaves out its 9 pixels on that
    // side.
    d->infoLayout->setContentsMargins(9, 9, bar == RightBar ? 0 : 9, 9);
    d->dragHandle = bar == TopBar ? d->ctrlTop : bar == RightBar ? d->ctrlRight : nullptr;

    d->fade = new QPropertyAnimation(this, "windowOpacity", this);
    BalloonInfo::setText(text);

    d->closeTimer.setSingleShot(true);
    connect(&d->closeTimer, &QTimer::timeout, this, &QWidget::close);
    connect(&d->progressTimer, &QTimer::timeout, this, &BalloonInfo::updateProgress);
    connect(d->openTop, &QToolButton::clicked, this, &BalloonInfo::openUrlExternal);
    connect(d->openRight, &QToolButton::clicked, this, &BalloonInfo::openUrlExternal);
    connect(d->closeTop, &QToolButton::clicked, this, &QWidget::close);
    connect(d->closeRight, &QToolButton::clicked, this, &QWidget::close);
    connect(d->page, &WebPage::scriptActivated, this, &BalloonInfo::scriptActivated);
    connect(d->page->networkAccessManager(), &QNetworkAccessManager::sslErrors, this,
            &BalloonInfo::handleSslErrors);
}

// A new decision counts for content set from then on; a page already shown keeps its setting until
// the next setText.
void BalloonInfo::SetPageScriptDecision(std::function<bool()> decision) {
    PageScriptDecision() = std::move(decision);
}

// Tests the function before calling it, since calling an empty std::function throws.
bool BalloonInfo::PageScriptsAllowed() {
    const std::function<bool()>& decision = PageScriptDecision();
    return decision && decision();
}

BalloonInfo::~BalloonInfo() {
    if (d->closeOnMouseMove && qApp)
        qApp->removeEventFilter(this);
    // The page reports its last load while it is torn down with the view, when this object is
    // no balloon any more.
    QObject::disconnect(d->web, nullptr, this, nullptr);
    QObject::disconnect(d->page, nullptr, this, nullptr);
    QObject::disconnect(d->page->networkAccessManager(), nullptr, this, nullptr);
    // Deleted here while d still exists; left to the base class, which deletes the remaining
    // children, the view would outlive d.
    delete d->web;
}

QString BalloonInfo::getText() const {
    return d->text;
}

// Shows an address or, with force set, HTML in the web view, and other text in the label. Only the
// three prefixes below, in lower case, make an address. A file address found neither at its place
// nor in the model's data folder becomes an empty url, so without force the label shows the
// address itself as text.
void BalloonInfo::setText(const QString& text) {
    d->text = text;
    QUrl url;
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
        text.startsWith(QLatin1String("file:///"))) {
        url = QUrl::fromUserInput(text);
        if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
            // The second chance for a local file: a lookup through the model's data folder, where
            // an empty result means not found.
            const QString found = ModelDataFolderFile(url.toLocalFile());
            url = found.isEmpty() ? QUrl() : QUrl::fromLocalFile(found);
        }
    }
    if (d->force || url.isValid()) {
        // The page's scripts run only as the decision on scripts stored in models allows,
        // taken for each new content.
        d->page->settings()->setAttribute(QWebSettings::JavascriptEnabled, PageScriptsAllowed());
        useWebView(true);
        // Hidden until a first load has finished; HTML and plain text have no address to open
        // outside and no pages to go back to.
        showNavButtons(false);
        if (url.isValid()) {
            d->web->load(url);
            // Sized while the web view is still visible, so the balloon gets the room of the page
            // and not that of the small progress image that replaces it below.
            adjustSize();
            resize(sizeHint());
            // Unique, so that a second address set before the first has loaded does not connect
            // the slot twice; onFirstLoad removes the connection again.
            connect(d->web, &QWebView::loadFinished, this, &BalloonInfo::onFirstLoad,
                    Qt::UniqueConnection);
            d->web->hide();
            d->progress->show();
            d->progressTimer.start(100);
            return;
        }
        // Without an active city or a data folder the HTML gets an empty base address.
        const std::shared_ptr<ModelCity>& city = ModelCity::GetActiveCity();
        const QString folder = city ? city->GetCityDataFolder() : QString();
        d->web->setHtml(text, folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder));
        adjustSize();
    } else {
        useWebView(false);
        showNavButtons(false);
        d->label->setText(text);
        adjustSize();
        // A new text replays the fade-in of a balloon on screen.
        if (isVisible()) {
            hide();
            show();
        }
    }
    resize(sizeHint());
}

double BalloonInfo::getCornerRadius() const {
    return d->radius;
}

// A hidden balloon needs no mask yet, because showEvent builds it from the stored radius.
void BalloonInfo::setCornerRadius(double radius) {
    if (radius == d->radius)
        return;
    d->radius = radius;
    if (isVisible())
        updateMask();
}

double BalloonInfo::getOpacity() const {
    return d->opacity;
}

// Raised to at least 0.1, so a value of 0 does not leave an invisible window on screen. A balloon
// already shown keeps its opacity until the next fade-in or until a closing is cancelled.
void BalloonInfo::setOpacity(double opacity) {
    d->opacity = std::max(opacity, 0.1);
}

int BalloonInfo::getFadeInDuration() const {
    return d->fadeIn;
}

void BalloonInfo::setFadeInDuration(int ms) {
    d->fadeIn = ms;
}

int BalloonInfo::getFadeOutDuration() const {
    return d->fadeOut;
}

void BalloonInfo::setFadeOutDuration(int ms) {
    d->fadeOut = ms;
}

bool BalloonInfo::movingEnabled() const {
    return d->moving;
}

void BalloonInfo::setMovingEnabled(bool enabled) {
    d->moving = enabled;
}

bool BalloonInfo::closeOnMouseMoveEnabled() const {
    return d->closeOnMouseMove;
}

// The early return keeps flag and filter in step: the filter is installed exactly while the flag
// is set, and the destructor relies on that to remove it.
void BalloonInfo::setCloseOnMouseMoveEnabled(bool enabled) {
    if (enabled == d->closeOnMouseMove)
        return;
    d->closeOnMouseMove = enabled;
    if (enabled)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool BalloonInfo::forceWebView() const {
    return d->force;
}

// Only stores the flag; content already shown changes with the next setText.
void BalloonInfo::setForceWebView(bool force) {
    d->force = force;
}

// Fades from the opacity of the moment, so a closing that interrupts the fade-in does not jump to
// full opacity first. The timer runs as long as the fade and then closes the window.
void BalloonInfo::animatedClose() {
    d->fade->stop();
    d->fade->setStartValue(windowOpacity());
    d->fade->setEndValue(0.0);
    d->fade->setDuration(d->fadeOut);
    d->fade->start();
    d->closeTimer.start(d->fadeOut);
}

// Runs when a load ends, whether it succeeded or failed, as loadFinished reports both. It then
// disconnects itself, so following a link within the page does not clear the history or bring this
// change of widgets again.
void BalloonInfo::onFirstLoad() {
    // Drops what the view held before this page, so that Back does not lead to it.
    d->web->history()->clear();
    showNavButtons(true);
    d->progressTimer.stop();
    d->progress->hide();
    d->web->show();
    disconnect(d->web, &QWebView::loadFinished, this, &BalloonInfo::onFirstLoad);
}

// Opens the page the view is on now, which after following links is not the address given to
// setText.
void BalloonInfo::openUrlExternal() {
    QDesktopServices::openUrl(d->web->url());
}

// Ten steps of 36 degrees make one turn, a second long at the timer's 100 milliseconds: step 9
// stands at 324 degrees and the next is 0 again. The stored image is turned afresh each time, so
// the smoothing does not add up.
void BalloonInfo::updateProgress() {
    d->step = (d->step + 1) % 10;
    QTransform turn;
    turn.rotate(d->step * 36.0);
    d->progress->setPixmap(d->progressImage.transformed(turn, Qt::SmoothTransformation));
}

// Connected to the page's network manager, so it also covers what the page requests besides
// itself, such as images.
void BalloonInfo::handleSslErrors(QNetworkReply* reply, const QList<QSslError>& errors) {
    for (const QSslError& error : errors)
        ORV_LOG_WARN("Certificate error of " << reply->url().toString().toStdWString() << ": "
                                             << error.errorString().toStdWString());
    // The errors are not ignored: a page that cannot prove where it comes from is not shown.
    reply->abort();
}

// Starts a drag on a left press inside the visible bar. The bar is a direct child of the balloon,
// so its geometry and the event's position share the same coordinates.
void BalloonInfo::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && d->moving && d->dragHandle &&
        d->dragHandle->geometry().contains(event->pos())) {
        // The distance from the window's corner to the pointer, kept constant by mouseMoveEvent:
        // with the window at (100, 50) and a press at (110, 55) it is (10, 5), and moving the
        // pointer to (210, 75) puts the window at (200, 70).
        d->dragOffset = event->globalPos() - pos();
        d->dragging = true;
    }
    QFrame::mousePressEvent(event);
}

// Looks at dragging alone, so switching moving off during a drag takes effect with the next press.
void BalloonInfo::mouseMoveEvent(QMouseEvent* event) {
    if (d->dragging)
        move(event->globalPos() - d->dragOffset);
    QFrame::mouseMoveEvent(event);
}

void BalloonInfo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        d->dragging = false;
    QFrame::mouseReleaseEvent(event);
}

// The mask is a bitmap of the window's size and has to be made anew for each size.
void BalloonInfo::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    updateMask();
}

void BalloonInfo::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    updateMask();
    d->fade->stop();
    // Set before the animation starts, so the balloon does not flash up at its former opacity.
    setWindowOpacity(0.0);
    d->fade->setStartValue(0.0);
    d->fade->setEndValue(d->opacity);
    d->fade->setDuration(d->fadeIn);
    d->fade->start();
}

// Receives the events of all objects in the application while installed. The mouse outside the
// balloon starts the fade-out, by a click as well as by a move; back inside with no button held,
// it cancels the fade-out and restores the full opacity at once.
bool BalloonInfo::eventFilter(QObject* watched, QEvent* event) {
    if (isMouseEvent(event->type())) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The balloon is a window of its own, so its frame is in screen coordinates and the global
        // position has to be compared.
        if (frameGeometry().contains(mouse->globalPos())) {
            if (d->closeTimer.isActive() && mouse->buttons() == Qt::NoButton) {
                d->fade->stop();
                d->closeTimer.stop();
                setWindowOpacity(d->opacity);
            }
        } else if (!d->closeTimer.isActive()) {
            // Started only while no closing runs; otherwise each further move outside would start
            // the timer again and put off the close.
            animatedClose();
        }
    }
    // Hands on the base class's answer, so watching the mouse does not keep events from their
    // receivers.
    return QFrame::eventFilter(watched, event);
}

void BalloonInfo::useWebView(bool use) {
    d->web->setVisible(use);
    d->label->setVisible(!use);
}

// Sets the buttons of both bars; those in the hidden bar stay unseen with their parent. The close
// buttons are not touched and remain usable during a load.
void BalloonInfo::showNavButtons(bool show) {
    for (QToolButton* b : {d->back, d->forward, d->openTop, d->openRight})
        b->setVisible(show);
}

void BalloonInfo::updateMask() {
    if (d->radius == 0) {
        clearMask();
        return;
    }
    // Pixels of color1 stay part of the window and those of color0 are cut away, so the bitmap
    // starts out empty and gets the rounded shape painted in.
    QBitmap shape(size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::color1);
    painter.setBrush(Qt::color1);
    // The outline reaches one pixel beyond the rectangle to the right and below, hence the minus
    // 1: for a width of 200 the rectangle is 199 wide and the shape covers columns 0 to 199.
    painter.drawRoundedRect(QRect(0, 0, width() - 1, height() - 1), d->radius, d->radius);
    painter.end();
    setMask(shape);
}

} // namespace orv
