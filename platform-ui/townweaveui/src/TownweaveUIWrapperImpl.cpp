/*
 * Connects the style user interface to the rest of the application: it runs the style chooser,
 * supplies previews, creates the palette and rules widgets and answers which catalogue types fit a
 * style or class. Instance() creates the object once and registers it with the base class.
 * Choosers gather entries from the active document's style model and return a reference. When
 * styles or catalogues change, the matching previews are dropped here, with the catalogue manager
 * reloading files in between. PreprocessResources() stands apart and test-reads the catalogues of
 * a resource folder.
 */
#include "townweaveui/TownweaveUIWrapperImpl.h"

#include <memory>
#include <set>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QModelIndex>
#include <QObject>
#include <QXmlStreamReader>

#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Stylization/StyleModel.h"
#include "svxmlguard/XmlGuard.h"
#include "townweave/styles/CatalogueManager.h"
#include "townweave/styles/StyleBase.h"
#include "townweave/styles/StyleCatalog.h"
#include "townweave/styles/StyleTypes.h"
#include "townweaveui/CatalogueTypeTable.h"
#include "townweaveui/DecliningDropHandler.h"
#include "townweaveui/StyleChooserDialog.h"
#include "townweaveui/StylePaletteWidget.h"
#include "townweaveui/StyleRulesWidget.h"

namespace orv {

using namespace Townweave::APIStyles;
using Townweave::CatalogueManager;

namespace {

// Looked up anew on each call, because the active document can change in between. Null when there
// is no application, document or model.
std::shared_ptr<StyleModel> ActiveStyleModel() {
    OrvApplication* application = OrvApplication::Instance();
    OrvDocument* document = application ? application->ActiveDocument() : nullptr;
    return document ? document->GetStyleModel() : nullptr;
}

// The class type of a class of the active document's model; -1 when there is none.
int ClassTypeOfName(const QString& className) {
    const std::shared_ptr<Database>& db = ModelCity::GetActiveCityDb();
    if (!db || className.isEmpty())
        return -1;
    return db->GetClassType(className.toStdWString());
}

// Brings a path to one spelling so that names can be compared as text. Folders are kept:
// ".\sub\a.xml" becomes "sub/a.xml".
QString FileNameOf(const QString& name) {
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (unified.startsWith(QLatin1String("./")))
        unified.remove(0, 2);
    return unified;
}

// One line of a catalogue collection.
struct CollectionLine {
    QString type;
    QString path;
};

// The lines of the collection file; false with the reason when it cannot be read.
bool ReadCollection(const QString& file, std::vector<CollectionLine>& lines, QString& error) {
    std::string bytes;
    std::string refusal;
    // The file is read through XmlGuard before the parser sees it, and a refusal there is passed
    // on as the error.
    if (!orv::XmlGuard::ReadFile(file.toStdString(), bytes, refusal)) {
        error = QString::fromStdString(refusal);
        return false;
    }
    QXmlStreamReader xml(QByteArray::fromStdString(bytes));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("collection")) {
        // An error the parser already found, such as an empty document, is kept because it says
        // more than the message about the root.
        if (!xml.hasError())
            xml.raiseError(QStringLiteral("the root element is not \"collection\""));
    } else {
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("catalog"))
                lines.push_back({xml.attributes().value(QLatin1String("type")).toString(),
                                 xml.attributes().value(QLatin1String("path")).toString()});
            // Moves past the element's content, so that the next round finds the following sibling
            // and not a child. Elements with other names are skipped the same way.
            xml.skipCurrentElement();
        }
    }
    // Also catches a file that breaks off or turns invalid midway. Lines read up to that point
    // remain in the output, so the caller must go by the result.
    if (xml.hasError()) {
        error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return false;
    }
    return true;
}

// The catalogue's file inside the styles folder; empty for a path that leaves it.
QString CatalogueFilePath(const QDir& styles, const QString& relative) {
    // Cleaning comes before the checks, so that steps hidden in the middle count: "a/../../b.xml"
    // becomes "../b.xml" and is refused, while "a/../b.xml" becomes "b.xml" and is accepted.
    const QString unified = QDir::cleanPath(FileNameOf(relative));
    if (unified.isEmpty() || unified == QLatin1String(".") || QDir::isAbsolutePath(unified) ||
        unified == QLatin1String("..") || unified.startsWith(QLatin1String("../")) ||
        (unified.size() > 1 && unified[1] == QLatin1Char(':')))
        return QString();
    return styles.filePath(unified);
}

// Reads the file as a catalogue of the kind named; false when the kind is unknown or the
// catalogue cannot be read as one (the style catalogues log why).
bool LoadCatalogue(const QString& type, const QString& file) {
    bool known = false;
    bool loaded = false;
    const std::wstring kind = type.toStdWString();
    // Tries the style types in turn. The tag argument serves only to carry the type T; its value
    // isn't used.
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        // The first type with this name wins, and the remaining ones do nothing.
        if (known || kind != T::GetTypeName())
            return;
        known = true;
        // The record is read only to learn whether it can be, and is freed again at the end of
        // this block.
        std::unique_ptr<StyleCatalog<T>> record(
            CatalogueManager::loadSingleCatalog<T>(file.toStdWString()));
        loaded = record != nullptr;
    });
    if (!known)
        ORV_LOG_WARN("resources: style catalogue \""
                     << file.toStdString() << "\" is of the unknown kind \"" << type.toStdString()
                     << "\"");
    return loaded;
}

} // namespace

TownweaveUIWrapperImpl* TownweaveUIWrapperImpl::Instance() {
    // Never destroyed: its pixmaps must not outlive the application object, so the object
    // lets them go when the application goes and stays behind empty for the exit.
    static TownweaveUIWrapperImpl* const instance = [] {
        auto* made = new TownweaveUIWrapperImpl;
        // If no application object exists at the first call, nothing is connected, and later calls
        // don't make up for it because this initialiser runs once.
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QObject::destroyed, [made] {
                made->m_previews.clear();
                made->m_none.reset();
            });
        return made;
    }();
    // Stands outside the initialiser, so a call to Instance() registers this object again if the
    // base class has come to hold another one or none.
    if (TownweaveUIWrapper::Instance() != instance)
        TownweaveUIWrapper::SetInstance(instance);
    return instance;
}

TownweaveUIWrapperImpl::TownweaveUIWrapperImpl() = default;

TownweaveUIWrapperImpl::~TownweaveUIWrapperImpl() {
    // Unregisters only itself; another object registered in the meantime stays in place.
    if (TownweaveUIWrapper::Instance() == this)
        TownweaveUIWrapper::SetInstance(nullptr);
}

QString TownweaveUIWrapperImpl::ChooseMaterial(const QString& current) {
    return choose(QObject::tr("Choose Material"), {Catalogue_Material}, current);
}

QString TownweaveUIWrapperImpl::ChooseStyleForClass(const QString& featureClass,
                                                    const QString& current) {
    // An unknown class gives -1, which goes to the table like another class type. An empty list of
    // types ends in a warning and an empty result.
    const int classType = ClassTypeOfName(featureClass);
    const std::vector<CatalogueType> types = CatalogueTypeTable::TypesOfClassType(classType);
    if (types.empty()) {
        ORV_LOG_WARN("style chooser: no style serves the class \""
                     << featureClass.toStdString() << "\" (class type " << classType << ")");
        return QString();
    }
    return choose(QObject::tr("Choose Style"), types, current);
}

// Accepts either a class type as a number or a class name: " 12 " is taken as class type 12, and
// text that isn't a number is looked up as a name.
QString TownweaveUIWrapperImpl::ChooseStyleForClassValue(const QString& classValue,
                                                         const QString& current) {
    bool isNumber = false;
    const int number = classValue.trimmed().toInt(&isNumber);
    const int classType = isNumber ? number : ClassTypeOfName(classValue);
    const std::vector<CatalogueType> types = CatalogueTypeTable::TypesOfClassType(classType);
    if (types.empty()) {
        ORV_LOG_WARN("style chooser: no style serves the class value \"" << classValue.toStdString()
                                                                         << "\"");
        return QString();
    }
    return choose(QObject::tr("Choose Style"), types, current);
}

// Offers the styles of the given types and returns the reference chosen. An empty string can mean
// a cancelled dialog, no open model or no selected row; callers can't tell these apart.
QString TownweaveUIWrapperImpl::choose(const QString& title,
                                       const std::vector<CatalogueType>& types,
                                       const QString& current) {
    const std::shared_ptr<StyleModel> model = ActiveStyleModel();
    if (!model) {
        ORV_LOG_WARN("style chooser: no open model, nothing to choose from");
        return QString();
    }
    std::vector<StyleChooserDialog::Entry> entries;
    for (CatalogueType type : types) {
        QStringList references;
        model->getStyleIDs(type, references);
        for (const QString& reference : references) {
            // The style's index gives the display name, and its parent the name of the catalogue,
            // which the dialog adds in brackets.
            const QModelIndex found = model->styleIndex(type, reference);
            StyleChooserDialog::Entry entry;
            entry.reference = reference;
            // Stored with the entry because the list can mix several catalogue types.
            entry.catalogueType = static_cast<int>(type);
            entry.name = found.data(Qt::DisplayRole).toString();
            entry.catalogueName = found.parent().data(Qt::DisplayRole).toString();
            model->getStylePreview(type, reference, entry.icon);
            entries.push_back(std::move(entry));
        }
    }
    OrvApplication* application = OrvApplication::Instance();
    StyleChooserDialog dialog(title, entries, current,
                              application ? application->MainWindow() : nullptr);
    // The dialog is run through the current prompt handler rather than by exec(), with className
    // identifying which dialog it is.
    UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = StyleChooserDialog::kPromptClassName;
    // Zero equals QDialog::Rejected, so a cancelled dialog never has its preselected row taken for
    // a choice.
    if (UiPrompt::Current()->dialog(request) == 0)
        return QString();
    return dialog.chosenReference();
}

// Returns a reference in either case. A null style gets one shared transparent picture, made on
// first use and of the same size as a real preview; a reference to a real preview lasts only as
// long as its cache entry.
const QPixmap& TownweaveUIWrapperImpl::stylePreview(const StyleBase* style, bool refresh) {
    if (!style) {
        if (!m_none) {
            m_none = std::make_unique<QPixmap>(StylePreviewCache::kSide, StylePreviewCache::kSide);
            m_none->fill(Qt::transparent);
        }
        return *m_none;
    }
    return m_previews.preview(*style, refresh);
}

// Works only while the style still exists, since its type and reference are read here to form the
// cache key.
void TownweaveUIWrapperImpl::styleAboutToBeRemoved(const StyleBase* style, bool) {
    if (style)
        m_previews.drop(static_cast<int>(style->catalogueType()),
                        QString::fromStdWString(style->getRefID()));
}

void TownweaveUIWrapperImpl::stylesReset() {
    m_previews.clear();
}

// Reloads the named catalogue files and drops the previews drawn from them. An empty list, or one
// naming the collection file itself, counts as a change to everything.
void TownweaveUIWrapperImpl::catalogsChanged(const QStringList& catalogs) {
    CatalogueManager* manager = CatalogueManager::GetInstance();
    const QString collection = QString::fromWCharArray(CatalogueManager::kCollectionFileName);
    std::set<QString> names;
    bool everything = catalogs.isEmpty();
    for (const QString& name : catalogs) {
        const QString file = FileNameOf(name);
        // Once set it stays set, whatever names follow.
        everything = everything || file == collection;
        names.insert(file);
    }
    // The catalogues the names stand for, found before the reload replaces their records.
    std::vector<std::pair<int, QString>> affected;
    if (!everything) {
        ForEachStyleType([&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            // Both sides of the comparison go through FileNameOf(), so "sub\a.xml" in the list
            // matches a catalogue recorded as "sub/a.xml". The type is stored along with the id
            // because the cache needs both.
            for (const StyleCatalog<T>* catalog : manager->catalogs<T>())
                if (names.count(FileNameOf(
                        QString::fromStdWString(manager->getCatalogueRelativePath(catalog)))))
                    affected.emplace_back(static_cast<int>(T::kCatalogueType),
                                          QString::fromStdWString(catalog->id));
        });
    }
    std::vector<std::wstring> files;
    for (const QString& name : catalogs)
        files.push_back(FileNameOf(name).toStdWString());
    // A failure is only logged. The previews are dropped all the same, and are drawn again when
    // next asked for.
    if (!manager->reloadCatalogs(files))
        ORV_LOG_WARN("style catalogues: a changed catalogue could not be read again");
    if (everything) {
        m_previews.clear();
        return;
    }
    // Dropped after the reload, so that a preview requested later is drawn from the records then
    // in force.
    for (const auto& catalogue : affected)
        m_previews.dropCatalogue(catalogue.first, catalogue.second);
}

// A new handler is made for each call and handed to the caller as a raw pointer; nothing here
// keeps track of it.
ADragDropEventHandler* TownweaveUIWrapperImpl::CreateDropHandler() {
    return new DecliningDropHandler;
}

// With a parent, Qt deletes the widget together with it; with a null parent the caller has to do
// so. The same holds for the rules widget.
QWidget* TownweaveUIWrapperImpl::CreateStylePaletteWidget(QWidget* parent) {
    return new StylePaletteWidget(parent);
}

QWidget* TownweaveUIWrapperImpl::CreateStyleRulesWidget(QWidget* parent) {
    return new StyleRulesWidget(parent);
}

// Checks that the catalogues listed in the folder's collection can be read, and returns true only
// if each listed one could. Nothing loaded here is kept by this method.
bool TownweaveUIWrapperImpl::PreprocessResources(const QString& resourceFolder) {
    const QDir styles(QDir(resourceFolder).filePath(QStringLiteral("styles")));
    // The empty name is tested separately, because an empty QDir means the working directory and a
    // styles folder there would be picked up by mistake.
    if (resourceFolder.isEmpty() || !QFileInfo(styles.path()).isDir()) {
        ORV_LOG_WARN("resources: no styles folder in \"" << resourceFolder.toStdString() << "\"");
        return false;
    }
    const QString collection =
        styles.filePath(QString::fromWCharArray(CatalogueManager::kCollectionFileName));
    // A styles folder without a collection lists no catalogue: there is nothing to read.
    if (!QFileInfo::exists(collection))
        return true;
    std::vector<CollectionLine> lines;
    QString error;
    if (!ReadCollection(collection, lines, error)) {
        ORV_LOG_WARN("resources: style catalogue collection \""
                     << collection.toStdString() << "\" not read: " << error.toStdString());
        return false;
    }
    // Every line is read, so that the log names each catalogue that fails.
    bool ok = true;
    for (const CollectionLine& line : lines) {
        const QString file = CatalogueFilePath(styles, line.path);
        if (file.isEmpty()) {
            ORV_LOG_WARN("resources: style catalogue path \"" << line.path.toStdString()
                                                              << "\" leaves the styles folder");
            // One bad path makes the overall result false, but the remaining lines are still
            // tried.
            ok = false;
            continue;
        }
        // LoadCatalogue() stands on the left of the &&, so it runs even after an earlier failure
        // has made ok false.
        ok = LoadCatalogue(line.type, file) && ok;
    }
    return ok;
}

// Reports to the sink each catalogue type in which the active model holds this reference; the same
// reference can occur under several types. Without a model or a reference the sink isn't called.
void TownweaveUIWrapperImpl::GetCatalogueTypesOfStyle(const std::wstring& styleRef,
                                                      IEnumerate<int>& sink) {
    const std::shared_ptr<StyleModel> model = ActiveStyleModel();
    if (!model || styleRef.empty())
        return;
    const QString reference = QString::fromStdWString(styleRef);
    bool more = true;
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        // The walk over the types goes on to the end, so more is what silences it once the sink
        // has returned false.
        if (more && model->styleExists(T::kCatalogueType, reference))
            more = sink.Enumerate(static_cast<int>(T::kCatalogueType));
    });
}

// Passes on the table's types in its own order and stops as soon as the sink returns false.
void TownweaveUIWrapperImpl::GetCatalogueTypesOfClassType(int classType, IEnumerate<int>& sink) {
    for (CatalogueType type : CatalogueTypeTable::TypesOfClassType(classType))
        if (!sink.Enumerate(static_cast<int>(type)))
            return;
}

} // namespace orv
