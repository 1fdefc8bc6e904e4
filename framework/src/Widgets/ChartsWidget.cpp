/*
 * Shows a chart image made by a web service from values typed into a small form. The constructor
 * builds the form, fills it with a sample map chart and calls refresh, which the button also
 * triggers. Data goes one way: refresh reads the fields back through the getters, joins them into
 * a URL on the address kept in the user settings, and loads that into the web view. The line edits
 * and text boxes are the sole store of the chart's parameters, so the setters change nothing in
 * the view until refresh runs. Links clicked in the page come back through linkClickedCharts.
 */
#include "svframework/Widgets/ChartsWidget.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include "Widgets/WebContentSettings.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svframework/OrvApplication.h"

namespace orv {

const char* const ChartsWidget::kServiceAddressKey = "Charts/ServiceAddress";
const char* const ChartsWidget::kDefaultServiceAddress = "http://127.0.0.1/";

// The pointers are not owned here: each widget is a Qt child of the ChartsWidget and is deleted
// with it. They are null until the constructor has made the widgets, so the getters and setters
// may be used only after that.
struct ChartsWidget::Private {
    QWebView* view = nullptr;
    QLineEdit* type = nullptr;
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    QPlainTextEdit* data = nullptr;
    QPlainTextEdit* extra = nullptr;
};

namespace {

// The setting is read anew on each call, so a changed address takes effect at the next refresh.
// Without an application object or its settings the default address is used.
QString serviceAddress() {
    OrvApplication* app = OrvApplication::Instance();
    QSettings* settings = app ? app->UserSettings() : nullptr;
    const QString fallback = QString::fromLatin1(ChartsWidget::kDefaultServiceAddress);
    return settings
               ? settings->value(QString::fromLatin1(ChartsWidget::kServiceAddressKey), fallback)
                     .toString()
               : fallback;
}

// Text that is empty, is not a decimal number or overflows an int reads as 0, which chartSide
// later takes as no size given.
int fieldNumber(const QLineEdit* field) {
    bool ok = false;
    const int value = field->text().toInt(&ok, 10);
    return ok ? value : 0;
}

// The service caps either side at 1000 pixels, map charts at 440 x 220.
int chartSide(int asked, int viewSide) {
    // A size below 1 means that the view's own side is used. With a view 640 wide, asking for 0
    // gives 640, asking for 300 gives 300 and asking for 2500 gives 1000.
    const int side = asked >= 1 ? asked : viewSide;
    return side > 999 ? 1000 : side;
}

} // namespace

ChartsWidget::ChartsWidget(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>()) {
    setObjectName(QStringLiteral("ChartsWidget"));
    setWindowTitle(tr("Charts"));
    resize(520, 437);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    // This empty layout holds the place above the form. The web view is made last but is put in
    // here, so it still appears on top.
    auto* webArea = new QVBoxLayout;
    webArea->setObjectName(QStringLiteral("verticalLayoutWebView"));
    layout->addLayout(webArea);

    auto* form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayoutChart"));
    auto addRow = [this, form](const char* labelName, const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(labelName));
        form->addRow(label, field);
    };
    d->type = new QLineEdit(this);
    d->type->setObjectName(QStringLiteral("lineEditChartType"));
    d->width = new QLineEdit(this);
    d->width->setObjectName(QStringLiteral("lineEditChartWidth"));
    d->height = new QLineEdit(this);
    d->height->setObjectName(QStringLiteral("lineEditChartHeight"));
    d->data = new QPlainTextEdit(this);
    d->data->setObjectName(QStringLiteral("plainTextEditChartData"));
    d->extra = new QPlainTextEdit(this);
    d->extra->setObjectName(QStringLiteral("plainTextEditChartExtra"));
    addRow("labelChartType", tr("Chart Type:"), d->type);
    addRow("labelChartWidth", tr("Chart Width:"), d->width);
    addRow("labelChartHeight", tr("Chart Height:"), d->height);
    addRow("labelChartData", tr("Chart Data:"), d->data);
    addRow("labelChartExtra", tr("Extra Parameters:"), d->extra);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayoutRefresh"));
    // The expanding spacer takes up the free width and so keeps the button at the right edge.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* refreshButton = new QPushButton(tr("Refresh"), this);
    refreshButton->setObjectName(QStringLiteral("pushButtonRefresh"));
    buttons->addWidget(refreshButton);
    layout->addLayout(buttons);
    connect(refreshButton, &QPushButton::clicked, this, &ChartsWidget::refresh);

    d->view = new QWebView(this);
    d->view->setObjectName(QStringLiteral("ChartsWebView"));
    d->view->setAcceptDrops(false);
    // Software drawing only: the offscreen and remote displays the program runs on have no
    // compositor for the page's layers.
    d->view->settings()->setAttribute(QWebSettings::AcceleratedCompositingEnabled, false);
    // The chart comes from a service whose address is a setting: it is shown, never run.
    RestrictWebContent(d->view->settings());
    // External links are reported through linkClicked instead of being followed by the page, which
    // lets linkClickedCharts pick out the program's own schemes.
    d->view->page()->setLinkDelegationPolicy(QWebPage::DelegateExternalLinks);
    connect(d->view, &QWebView::linkClicked, this, &ChartsWidget::linkClickedCharts);
    webArea->addWidget(d->view);

    // The fields must be filled before refresh, which builds the first URL from them.
    setChartType(QStringLiteral("t"));
    setChartWidth(1000);
    setChartHeight(1000);
    setChartData(QStringLiteral("t:0,100,50,32,60,40,43,12,14,54,98,17,70,76,18,29"));
    setChartExtra(QStringLiteral("chtm=africa\nchld=DZEGMGAOBWNGCFKECGCVSNDJTZGHMZZM\n"
                                 "chco=FFFFFF,FF0000,FFFF00,00FF00\nchf=bg,s,EAF7FE"));
    refresh();
}

ChartsWidget::~ChartsWidget() = default;

QString ChartsWidget::chartType() const {
    return d->type->text();
}

void ChartsWidget::setChartType(const QString& type) {
    d->type->setText(type);
}

int ChartsWidget::chartWidth() const {
    return fieldNumber(d->width);
}

void ChartsWidget::setChartWidth(int width) {
    d->width->setText(QString::number(width < 0 ? 0 : width));
}

int ChartsWidget::chartHeight() const {
    return fieldNumber(d->height);
}

void ChartsWidget::setChartHeight(int height) {
    d->height->setText(QString::number(height < 0 ? 0 : height));
}

QString ChartsWidget::chartData() const {
    return d->data->toPlainText();
}

void ChartsWidget::setChartData(const QString& data) {
    d->data->setPlainText(data);
}

// Each line of the box is one name=value parameter, and the line breaks become the separators of
// the query: "chtm=africa" above "chf=bg,s,EAF7FE" gives "chtm=africa&chf=bg,s,EAF7FE". Trimming
// first keeps a trailing line break from leaving a stray "&" at the end.
QString ChartsWidget::chartExtra() const {
    return d->extra->toPlainText().trimmed().replace(QLatin1Char('\n'), QLatin1Char('&'));
}

void ChartsWidget::setChartExtra(const QString& extra) {
    d->extra->setPlainText(extra);
}

void ChartsWidget::refresh() {
    if (!d->view)
        return;
    QString address = serviceAddress();
    // The base address names the service's host; the path is always the chart's.
    QUrl base(address);
    base.setPath(QStringLiteral("/chart"));
    address = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    address += QStringLiteral("?cht=%1").arg(chartType());
    address += QStringLiteral("&chd=%1").arg(chartData());
    int width = chartSide(chartWidth(), d->view->width());
    int height = chartSide(chartHeight(), d->view->height());
    // The tighter map limit is applied after the general one and ignores the case of the type. The
    // sample's 1000 x 1000 therefore goes out as "chs=440x220", while another type would keep
    // "chs=1000x1000".
    if (chartType().toLower() == QLatin1String("t")) {
        width = width > 439 ? 440 : width;
        height = height > 219 ? 220 : height;
    }
    address += QStringLiteral("&chs=%1x%2").arg(width).arg(height);
    const QString extra = chartExtra();
    if (!extra.isEmpty())
        address += QLatin1Char('&') + extra;
    ORV_LOG_INFO("Chart URL: '" << address.toStdWString() << "'");
    d->view->load(QUrl(address));
}

void ChartsWidget::linkClickedCharts(const QUrl& url) {
    // QUrl keeps schemes in lower case, so "orv-XYZ:" arrives as "orv-xyz:".
    const QString scheme = url.scheme();
    // Links with an "orv-" scheme are meant for the program and are not loaded, even when nothing
    // here handles them. Links with other schemes open in the same view.
    if (scheme.startsWith(QLatin1String("orv-"))) {
        if (scheme.startsWith(QLatin1String("orv-xyz"))) {
            UiPrompt::Message box;
            box.icon = UiPrompt::Icon::Information;
            box.title = tr("Charts").toStdWString();
            box.text = tr("Testing linked clicked in charts").toStdWString();
            box.buttons = UiPrompt::Close;
            box.parent = this;
            UiPrompt::Ask(box);
        }
        return;
    }
    d->view->load(url);
}

} // namespace orv
