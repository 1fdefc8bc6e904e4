/*
 * Builds, places and manages the balloons that describe a city feature. Show with a key asks
 * GetToolTip for the text, has the text-only Show create and place the balloon, and then gives it
 * the key, which brings out its Select and Refresh buttons. setText separates an optional XML
 * wrapper, which styles the balloon, from the body that is displayed. Pinned balloons are also
 * recorded in a map shared by the whole process and guarded by a mutex, so a feature's earlier
 * pinned balloon is closed before the next one opens.
 */
#include "svframework/Widgets/ToolTip.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <QBoxLayout>
#include <QByteArray>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QWebView>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>

#include "ExplorerClassData.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoFilter.h"
#include "Fdo/FdoPtr.h"
#include "Widgets/ToolTipTemplate.h"
#include "featuredb/ColumnDef.h"
#include "featuredb/Database.h"
#include "featuredb/Row.h"
#include "featuredb/Table.h"
#include "featuredb/TableDef.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svcore/text/StringUtils.h"
#include "svdata/CityObject.h"
#include "svdata/DataSource.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/OrvView.h"
#include "svframework/Tools/SelectionSet.h"
#include "svframework/Widgets/ModelExplorerTree/ModelExplorerItems.h"
#include "svxml/InitializeAndTerminationGuard.h"
#include "svxml/XMLDocument.h"
#include "svxml/XMLElements.h"

namespace orv {

namespace {

// The open pinned balloon of each feature. Made on first use and never destroyed, so that a
// balloon that goes late in the process's end still finds it.
struct PinnedBalloons {
    // Hold this for any access to the map, but release it before closing a balloon, whose
    // destructor locks it again.
    std::mutex mutex;
    std::map<ToolTip::FeatureKey, ToolTip*> open;
};

PinnedBalloons& PinnedMap() {
    static PinnedBalloons* const pinned = new PinnedBalloons;
    return *pinned;
}

// A -1 in either half, class or feature, means that the balloon belongs to no feature.
bool IsValidKey(const ToolTip::FeatureKey& key) {
    return key.first != -1 && key.second != -1;
}

// A value without a string form gives an empty text instead of a null pointer passed on to
// QString.
QString TextOf(const fdo::Value& value) {
    const wchar_t* text = value.AsString();
    return text ? QString::fromWCharArray(text) : QString();
}

// The tooltip template of the row's data source, empty when it has none.
QString DataSourceToolTip(const std::shared_ptr<Database>& db, const QString& guid) {
    DataSource source(db);
    FdoPtr<FdoFilter> filter(DataSource::CreateFilterByGUID(guid.toStdWString()));
    QString text;
    if (source.querySequential(filter) && source.readNext() && !source.isNull(DataSource::_ToolTip))
        text = QString::fromStdWString(source.getStringValue(DataSource::_ToolTip));
    // The query is ended whether or not a data source was found.
    source.endQuery();
    return text;
}

// Lengths stay in metres when there is no application to ask.
Unit LengthUnit() {
    const OrvApplication* app = OrvApplication::Instance();
    return app ? app->GetLengthUnit() : Meters;
}

} // namespace

ToolTip::ToolTip(const QString& text, ControlBar bar, QWidget* parent)
    : BalloonInfo(text, bar, parent) {
    PinnedMap();
    auto* column = findChild<QWidget*>(QStringLiteral("ctrlWidgetRight"));
    auto* columnLayout = column ? qobject_cast<QBoxLayout*>(column->layout()) : nullptr;
    auto makeButton = [column](const char* name, const char* icon, const QString& tip) {
        auto* button = new QToolButton(column);
        button->setObjectName(QString::fromLatin1(name));
        button->setIcon(QIcon(QString::fromLatin1(icon)));
        button->setAutoRaise(true);
        button->setMaximumSize(20, 20);
        button->setToolTip(tip);
        // The buttons need a feature to act on, so they stay hidden until setFeatureId receives a
        // valid key.
        button->hide();
        return button;
    };
    m_select = makeButton("btnSelect", ":/Icons/Common/select_features_32.png", tr("Select"));
    m_refresh = makeButton("btnRefresh", ":/Icons/Common/refresh_16.png", tr("Refresh"));
    if (columnLayout) {
        // Positions 1 and 2 put the buttons right after the first item of the column, Select
        // before Refresh.
        columnLayout->insertWidget(1, m_select);
        columnLayout->insertWidget(2, m_refresh);
    }
    if (auto* label = findChild<QLabel*>(QStringLiteral("lblInfo"))) {
        // A QLabel that opens links itself does not emit linkActivated, so this must be off for
        // the handler to be called. The cast picks the QString version of the overloaded slot.
        label->setOpenExternalLinks(false);
        connect(label, &QLabel::linkActivated, this,
                static_cast<void (ToolTip::*)(const QString&)>(&ToolTip::onLinkClicked));
    }
    connect(m_select, &QToolButton::clicked, this, &ToolTip::selectFeature);
    connect(m_refresh, &QToolButton::clicked, this, &ToolTip::refresh);
}

ToolTip::~ToolTip() {
    PinnedBalloons& pinned = PinnedMap();
    std::lock_guard<std::mutex> lock(pinned.mutex);
    // Balloons that were never pinned look here too. Their key finds nothing or the entry of a
    // pinned balloon, and the pointer comparison leaves that entry alone.
    const auto entry = pinned.open.find(m_key);
    // A newer balloon of the same feature may have taken the entry over already.
    if (entry != pinned.open.end() && entry->second == this)
        pinned.open.erase(entry);
}

// Closes the feature's earlier pinned balloon before the text is fetched, so that balloon goes
// even when the feature turns out to have no text and nothing new appears.
void ToolTip::Show(const FeatureKey& key, Appearance appearance) {
    if (appearance == Pinned) {
        ToolTip* previous = nullptr;
        {
            PinnedBalloons& pinned = PinnedMap();
            std::lock_guard<std::mutex> lock(pinned.mutex);
            const auto entry = pinned.open.find(key);
            if (entry != pinned.open.end())
                previous = entry->second;
        }
        // Closed without the lock: a balloon that goes at once takes its entry out itself.
        if (previous)
            previous->close();
    }
    const QString text = GetToolTip(key);
    if (text.isEmpty())
        return;
    OrvApplication* app = OrvApplication::Instance();
    QWidget* parent = app ? app->ActiveDocumentView() : nullptr;
    ToolTip* balloon = Show(text, parent, appearance);
    if (!balloon)
        return;
    // The key can be set only now, since the text-only Show knows nothing of features.
    balloon->setFeatureId(key);
    if (appearance == Pinned) {
        PinnedBalloons& pinned = PinnedMap();
        std::lock_guard<std::mutex> lock(pinned.mutex);
        // Assignment replaces the entry of an earlier balloon that may still be closing; its
        // destructor then finds a different pointer and does not erase this one.
        pinned.open[key] = balloon;
    }
}

ToolTip* ToolTip::Show(const QString& text, QWidget* parent, Appearance appearance) {
    OrvApplication* app = OrvApplication::Instance();
    if (!app)
        return nullptr;
    QWidget* owner = parent ? parent : static_cast<QWidget*>(app->MainWindow());
    // The application's factory decides which class is built. It gets an empty text because the
    // real one has to pass through setText below, where the wrapper is taken out.
    QWidget* made = app->ToolTipFactory(QString(), appearance == Hover ? NoBar : RightBar, owner);
    auto* balloon = qobject_cast<ToolTip*>(made);
    if (!balloon) {
        ORV_LOG_WARN("The application made no tooltip balloon");
        // A widget of another class is of no use here and has no other owner to rely on, so it is
        // deleted before giving up.
        delete made;
        return nullptr;
    }
    // The balloon deletes itself when closed, so a caller must not keep the returned pointer
    // beyond that.
    balloon->setAttribute(Qt::WA_DeleteOnClose);
    // The text goes in before the placement, which reads the balloon's width and height.
    balloon->setText(text);
    if (appearance == Hover) {
        balloon->setCloseOnMouseMoveEnabled(true);
        balloon->setFadeOutDuration(1000);
    }
    QPoint place = QCursor::pos();
    if (parent) {
        // Below and right of the cursor, flipped to the other side where the parent ends.
        const QRect cursor(parent->mapFromGlobal(place), QSize(16, 16));
        QPoint corner = cursor.bottomRight();
        // With a parent 800 wide and the cursor at x 700, the cursor box ends at 715 and leaves
        // 85. A balloon 200 wide does not fit and moves to 700 - 200 = 500. One 750 wide would
        // land at -50 and is pulled back to 0, so its left edge stays visible.
        if (parent->width() - cursor.right() < balloon->width())
            corner.setX(cursor.left() - balloon->width());
        corner.setX(std::max(corner.x(), 0));
        // The same rule vertically: in a parent 600 high with the cursor at y 400, the box ends at
        // 415, and a balloon 300 high would reach 715, so it moves up to 400 - 300 = 100.
        if (balloon->height() + cursor.bottom() > parent->height())
            corner.setY(cursor.top() - balloon->height());
        corner.setY(std::max(corner.y(), 0));
        place = parent->mapToGlobal(corner);
    }
    balloon->move(place);
    if (appearance == Modal)
        balloon->setWindowModality(Qt::WindowModal);
    balloon->show();
    return balloon;
}

ToolTip::FeatureKey ToolTip::getFeatureId() const {
    return m_key;
}

// Besides storing the key, this decides whether Select and Refresh are visible, as both work on
// m_key.
void ToolTip::setFeatureId(const FeatureKey& key) {
    m_key = key;
    const bool valid = IsValidKey(key);
    m_select->setVisible(valid);
    m_refresh->setVisible(valid);
}

// Cuts the wrapper out of the text, applies it as styling and displays the rest. A malformed
// wrapper is logged and reported to the user, but the body is still shown.
void ToolTip::setText(const QString& text) {
    QString body = text;
    const ToolTipWrapperSpan span = FindToolTipWrapper(text);
    QString definition;
    if (span.start >= 0) {
        definition = text.mid(span.start, span.length);
        body.remove(span.start, span.length);
    }
    if (!definition.isEmpty()) {
        // The template is Unicode text: the wrapper goes to the parser as UTF-8, which the
        // parser takes for a document without an encoding declaration.
        const QByteArray bytes = definition.toUtf8();
        // Declared before the source and the document, so it is destroyed after them and the XML
        // library stays initialized while they exist.
        const XML::InitializeAndTerminationGuard guard;
        // The false at the end means that the source only borrows the buffer, so bytes must live
        // until parsing is done.
        xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.constData()),
                                          static_cast<XMLSize_t>(bytes.size()), "", false);
        std::wstring errors;
        const std::shared_ptr<xercesc::DOMDocument> document =
            XML::ParseDocument(source, std::wstring(), &errors);
        if (document) {
            if (const xercesc::DOMElement* root = document->getDocumentElement())
                setText(root);
        } else {
            ORV_LOG_ERROR(L"Tooltip definition wrong: " << errors);
            UiPrompt::Message box;
            box.icon = UiPrompt::Icon::Warning;
            box.title = tr("Tooltip definition wrong").toStdWString();
            box.text = tr("The tooltip definition is malformed and contains the following "
                          "errors:\n%1")
                           .arg(QString::fromStdWString(errors))
                           .toStdWString();
            box.buttons = UiPrompt::Ok;
            box.parent = this;
            UiPrompt::Ask(box);
        }
    }
    BalloonInfo::setText(body);
}

// Applies the wrapper's attributes, beginning each lookup from a default of no forced web view,
// radius 0 and full opacity. Without a style attribute the present style sheet is left as it is.
void ToolTip::setText(const xercesc::DOMElement* element) {
    bool force = false;
    XML::FindBoolean(element, L"forcewebview", force);
    setForceWebView(force);
    double radius = 0;
    XML::FindNumber(element, L"radius", radius);
    setCornerRadius(radius);
    double opacity = 1;
    XML::FindNumber(element, L"opacity", opacity);
    setOpacity(opacity);

    std::wstring styleText;
    XML::FindString(element, L"style", styleText);
    const QString style = QString::fromStdWString(styleText);
    if (style.isEmpty())
        return;
    QString balloonFrame;
    QString contentFrame;
    bool hasRadius = false;
    // Sizes go to the inner frame and everything else to the outer one. For
    // width:200px;border-width:2px;color:red the inner frame gets width:200px, while border-width
    // goes outside with the colour because it also contains border.
    for (const QString& part : style.split(QLatin1Char(';'))) {
        if ((part.contains(QLatin1String("width")) && !part.contains(QLatin1String("border"))) ||
            part.contains(QLatin1String("height")))
            contentFrame += part + QLatin1Char(';');
        else
            balloonFrame += part + QLatin1Char(';');
        hasRadius = hasRadius || part.contains(QLatin1String("border-radius"));
    }
    // A border-radius in the style takes precedence; otherwise the radius attribute is written
    // into the style, so that 5 becomes border-radius: 5.
    if (!hasRadius)
        balloonFrame += QStringLiteral("border-radius: ") + QString::number(radius, 'g', 6);
    // Both parts go in at once: a "%1" in the user's style is no place for the other part.
    setStyleSheet(QStringLiteral("QFrame#BalloonInfo{%1} QFrame#InfoFrame{%2} "
                                 "QToolButton{background-color: transparent;}")
                      .arg(balloonFrame, contentFrame));
}

// Swaps the text label for the web view and loads the page there. A balloon without a web view is
// left unchanged.
void ToolTip::setWebPageUrl(const QUrl& url) {
    auto* web = findChild<QWebView*>(QStringLiteral("wvInfo"));
    if (!web)
        return;
    if (auto* label = findChild<QLabel*>(QStringLiteral("lblInfo")))
        label->hide();
    web->show();
    web->load(url);
}

void ToolTip::selectFeature() {
    OrvApplication* app = OrvApplication::Instance();
    OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    const std::shared_ptr<SelectionSet> selection =
        document ? document->GetSelectionSet() : nullptr;
    if (!selection)
        return;
    // The selection is emptied first because toggling depends on the present state: a feature that
    // was already selected would be taken out instead of put in.
    selection->clear(-1);
    selection->toggleFeature(m_key.first, m_key.second);
}

// Reads the feature again, so the balloon shows the values now in the database. If the feature has
// gone, the text is empty.
void ToolTip::refresh() {
    setText(GetToolTip(m_key));
}

void ToolTip::onLinkClicked(const QUrl&) {}

void ToolTip::onLinkClicked(const QString&) {}

// Finds the template in three steps, each tried only if the one before gave no text: the feature's
// own tooltip, that of its data source, and that of its class in the active explorer. The result
// is then filled with the row's column values. An empty string means no tooltip, whatever the
// reason.
QString ToolTip::GetToolTip(const FeatureKey& key) {
    if (key.first < 0)
        return QString();
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    // A class id the model does not have names no table.
    const wchar_t* className = db ? db->GetDBClassName(key.first) : nullptr;
    if (!className || !*className)
        return QString();
    // The model keeps this thread's connection; it is not given back here.
    fdo::Database* connection = ModelCity::GetActiveDBsPooledConnection();
    const int index = connection ? db->PooledTableIndex(connection, key.first) : -1;
    fdo::Table* table = index >= 0 ? (*connection)[index] : nullptr;
    if (!table || !table->Def())
        return QString();
    const fdo::TableDef& def = *table->Def();
    QString text;
    try {
        const fdo::Row* row = table->Query(key.second);
        if (!row) {
            // Each way out after Query ends the query, including the path without a row and the
            // one through the exception handler.
            table->EndQuery();
            return QString();
        }
        const int toolTipColumn = def.IndexOf(CityObject::_ToolTip);
        if (toolTipColumn >= 0 && !(*row)[toolTipColumn].IsNull())
            text = TextOf((*row)[toolTipColumn]);
        const int sourceColumn = def.IndexOf(CityObject::_DataSourceID);
        if (text.isEmpty() && sourceColumn >= 0 && !(*row)[sourceColumn].IsNull())
            text = DataSourceToolTip(db, TextOf((*row)[sourceColumn]));
        if (text.isEmpty())
            text = ActiveExplorerClassData(QString::fromWCharArray(className), MxToolTipRole)
                       .toString();
        if (!text.isEmpty()) {
            const Unit unit = LengthUnit();
            const SchemaInfo& schema = db->GetSchemaInfo();
            // The expansion reads columns from the open row through this callback, so it has to
            // finish before EndQuery. Returning false tells it that the name has no value: no such
            // column, a type outside the accepted range, or a null field.
            text = ExpandToolTipTemplate(text, [&](const QString& name, QString& value) {
                const std::wstring column = name.toStdWString();
                const int index = def.IndexOf(column.c_str());
                if (index < 0)
                    return false;
                const int type = def[index].Type();
                const fdo::Value& field = (*row)[index];
                if (type < fdo::ColumnDef::Boolean || type > fdo::ColumnDef::String ||
                    field.IsNull())
                    return false;
                if (unit != Meters && schema.isUnitOfLength(column)) {
                    const double metres = field.AsReal();
                    // Zero is the same length in any unit, so it skips the conversion and is shown
                    // as its stored text below, like values that are not lengths.
                    if (metres != 0) {
                        value = QString::fromStdWString(
                            StringUtils::Double2String(UnitConverter::MetersToUnit(unit, metres)));
                        return true;
                    }
                }
                value = TextOf(field);
                return true;
            });
        }
        table->EndQuery();
    } catch (FdoException* e) {
        // Like every other miss, an unreadable row has no tooltip.
        const FdoCaught caught(e);
        table->EndQuery();
        return QString();
    }
    return text;
}

} // namespace orv
