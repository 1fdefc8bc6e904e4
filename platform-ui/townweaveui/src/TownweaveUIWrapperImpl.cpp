#include "townweaveui/TownweaveUIWrapperImpl.h"

#include <memory>
#include <set>
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QModelIndex>
#include <QObject>

#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/OrvMainWindow.h"
#include "svframework/Stylization/StyleModel.h"
#include "townweave/styles/CatalogueManager.h"
#include "townweave/styles/StyleBase.h"
#include "townweaveui/CatalogueTypeTable.h"
#include "townweaveui/DecliningDropHandler.h"
#include "townweaveui/StyleChooserDialog.h"
#include "townweaveui/StylePaletteWidget.h"
#include "townweaveui/StyleRulesWidget.h"

namespace orv {

using namespace Townweave::APIStyles;
using Townweave::CatalogueManager;

namespace {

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

QString FileNameOf(const QString& name) {
    QString unified = name;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (unified.startsWith(QLatin1String("./")))
        unified.remove(0, 2);
    return unified;
}

} // namespace

TownweaveUIWrapperImpl* TownweaveUIWrapperImpl::Instance() {
    // Never destroyed: its pixmaps must not outlive the application object, so the object
    // lets them go when the application goes and stays behind empty for the exit.
    static TownweaveUIWrapperImpl* const instance = [] {
        auto* made = new TownweaveUIWrapperImpl;
        if (QCoreApplication* application = QCoreApplication::instance())
            QObject::connect(application, &QObject::destroyed, [made] {
                made->m_previews.clear();
                made->m_none.reset();
            });
        return made;
    }();
    if (TownweaveUIWrapper::Instance() != instance)
        TownweaveUIWrapper::SetInstance(instance);
    return instance;
}

TownweaveUIWrapperImpl::TownweaveUIWrapperImpl() = default;

TownweaveUIWrapperImpl::~TownweaveUIWrapperImpl() {
    if (TownweaveUIWrapper::Instance() == this)
        TownweaveUIWrapper::SetInstance(nullptr);
}

QString TownweaveUIWrapperImpl::ChooseMaterial(const QString& current) {
    return choose(QObject::tr("Choose Material"), {Catalogue_Material}, current);
}

QString TownweaveUIWrapperImpl::ChooseStyleForClass(const QString& featureClass,
                                                    const QString& current) {
    const int classType = ClassTypeOfName(featureClass);
    const std::vector<CatalogueType> types = CatalogueTypeTable::TypesOfClassType(classType);
    if (types.empty()) {
        ORV_LOG_WARN("style chooser: no style serves the class \""
                     << featureClass.toStdString() << "\" (class type " << classType << ")");
        return QString();
    }
    return choose(QObject::tr("Choose Style"), types, current);
}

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
            const QModelIndex found = model->styleIndex(type, reference);
            StyleChooserDialog::Entry entry;
            entry.reference = reference;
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
    UiPrompt::Dialog request;
    request.widget = &dialog;
    request.className = StyleChooserDialog::kPromptClassName;
    if (UiPrompt::Current()->dialog(request) == 0)
        return QString();
    return dialog.chosenReference();
}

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

void TownweaveUIWrapperImpl::styleAboutToBeRemoved(const StyleBase* style, bool) {
    if (style)
        m_previews.drop(static_cast<int>(style->catalogueType()),
                        QString::fromStdWString(style->getRefID()));
}

void TownweaveUIWrapperImpl::stylesReset() {
    m_previews.clear();
}

void TownweaveUIWrapperImpl::catalogsChanged(const QStringList& catalogs) {
    CatalogueManager* manager = CatalogueManager::GetInstance();
    const QString collection = QString::fromWCharArray(CatalogueManager::kCollectionFileName);
    std::set<QString> names;
    bool everything = catalogs.isEmpty();
    for (const QString& name : catalogs) {
        const QString file = FileNameOf(name);
        everything = everything || file == collection;
        names.insert(file);
    }
    // The catalogues the names stand for, found before the reload replaces their records.
    std::vector<std::pair<int, QString>> affected;
    if (!everything) {
        ForEachStyleType([&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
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
    if (!manager->reloadCatalogs(files))
        ORV_LOG_WARN("style catalogues: a changed catalogue could not be read again");
    if (everything) {
        m_previews.clear();
        return;
    }
    for (const auto& catalogue : affected)
        m_previews.dropCatalogue(catalogue.first, catalogue.second);
}

ADragDropEventHandler* TownweaveUIWrapperImpl::CreateDropHandler() {
    return new DecliningDropHandler;
}

QWidget* TownweaveUIWrapperImpl::CreateStylePaletteWidget(QWidget* parent) {
    return new StylePaletteWidget(parent);
}

QWidget* TownweaveUIWrapperImpl::CreateStyleRulesWidget(QWidget* parent) {
    return new StyleRulesWidget(parent);
}

void TownweaveUIWrapperImpl::GetCatalogueTypesOfStyle(const std::wstring& styleRef,
                                                      IEnumerate<int>& sink) {
    const std::shared_ptr<StyleModel> model = ActiveStyleModel();
    if (!model || styleRef.empty())
        return;
    const QString reference = QString::fromStdWString(styleRef);
    bool more = true;
    ForEachStyleType([&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        if (more && model->styleExists(T::kCatalogueType, reference))
            more = sink.Enumerate(static_cast<int>(T::kCatalogueType));
    });
}

void TownweaveUIWrapperImpl::GetCatalogueTypesOfClassType(int classType, IEnumerate<int>& sink) {
    for (CatalogueType type : CatalogueTypeTable::TypesOfClassType(classType))
        if (!sink.Enumerate(static_cast<int>(type)))
            return;
}

} // namespace orv
