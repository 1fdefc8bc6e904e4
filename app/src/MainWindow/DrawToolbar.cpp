#include "MainWindow/DrawToolbar.h"

#include <cstdint>
#include <stdexcept>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QSettings>

#include "MainWindow/AtriumView.h"
#include "MainWindow/CanvasIcons.h"
#include "svcore/images/ImageUtil.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/Log.h"
#include "svcore/runtime/UiPrompt.h"
#include "svdata/Database.h"
#include "svframework/Model/ModelCity.h"
#include "svframework/OrvApplication.h"
#include "svframework/OrvDocument.h"
#include "svframework/Stylization/StyleModel.h"
#include "svframework/Tools/DrawTools/DrawTool.h"
#include "svframework/Tools/DrawTools/DrawToolSettings.h"
#include "svframework/Tools/DrawTools/EditTool.h"
#include "svframework/Tools/ToolManager.h"
#include "svframework/TownweaveUIWrapper.h"
#include "svframework/Utils/ColorConversion.h"
#include "svxml/InitializeAndTerminationGuard.h"
#include "townweave/styles/StyleBase.h"

namespace {

constexpr float kDrawToolSide = 56.0f;
constexpr float kDrawToolOpacity = 0.7f;
constexpr float kDrawStyleOpacity = 0.6f;
const char kDrawXKey[] = "DrawToolbarX";
const char kDrawYKey[] = "DrawToolbarY";

// The sketching kinds in button order, with their definition files and tooltips.
struct DrawKind {
    int classType;
    const wchar_t* file;
    const char* tooltip;
};
const DrawKind kDrawKinds[] = {
    {205, L"draw_tools/orv_road_tool.xml", QT_TRANSLATE_NOOP("orv::DrawToolbar", "Create Roads")},
    {206, L"draw_tools/orv_railway_tool.xml",
     QT_TRANSLATE_NOOP("orv::DrawToolbar", "Create Railways")},
    {203, L"draw_tools/orv_forest_tool.xml",
     QT_TRANSLATE_NOOP("orv::DrawToolbar", "Create Tree Groups")},
    {201, L"draw_tools/orv_water_area_tool.xml",
     QT_TRANSLATE_NOOP("orv::DrawToolbar", "Create Water Areas")},
    {208, L"draw_tools/orv_building_tool.xml",
     QT_TRANSLATE_NOOP("orv::DrawToolbar", "Create Buildings")},
    {202, L"draw_tools/orv_coverage_tool.xml",
     QT_TRANSLATE_NOOP("orv::DrawToolbar", "Create Coverage Polygons")},
    {204, L"draw_tools/orv_city_furniture_tool.xml",
     QT_TRANSLATE_NOOP("orv::DrawToolbar", "Insert City Furniture")},
};

// The recent-style list of a feature-class kind; null for a kind without one.
const char* DrawMruListOfKind(int classType) {
    switch (classType) {
    case 201:
        return "Mru.WaterStyles";
    case 202:
        return "Mru.CoverageStyles";
    case 203:
        return "Mru.VegetationStyles";
    case 204:
    case 207:
        return "Mru.CityFurnitureStyles";
    case 205:
        return "Mru.RoadStyles";
    case 206:
        return "Mru.RailwayStyles";
    case 208:
        return "Mru.BuildingStyles";
    default:
        return nullptr;
    }
}

QSettings* DrawSettings() {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    return app ? app->UserSettings() : nullptr;
}

orv::ToolManager* DrawToolsOf(orv::DrawToolbar* toolbar) {
    return toolbar && toolbar->View() ? toolbar->View()->GetToolManager() : nullptr;
}

// Keeps the tool on the stack while its button is active, and only while it is.
void DrawFollowActivation(orv::ToolManager* tools, orv::Tool* tool, bool on, bool oneShot) {
    if (!tools || !tool)
        return;
    orv::Tool* current = tools->CurrentTool();
    if (on && current != tool)
        tools->PushTool(tool, oneShot);
    else if (!on && current == tool)
        tools->PopTool();
}

// The button image of a definition: a path with its leading separator lies below the resource
// folder; a bare file name is one of the definitions' buttons, which lie in the resource
// folder's "styles/draw_tools".
std::wstring DrawButtonImagePath(const std::wstring& button) {
    if (!button.empty() && (button.front() == L'/' || button.front() == L'\\'))
        return button;
    return L"/styles/draw_tools/" + button;
}

class DrawCollectTypes : public orv::IEnumerate<int> {
public:
    bool Enumerate(const int& type) override {
        types.push_back(type);
        return true;
    }
    std::vector<int> types;
};

} // namespace

// ---- SubToolButtonGizmo ----

SubToolButtonGizmo::SubToolButtonGizmo(orv::VeskGraphicsContext* gc,
                                       const std::shared_ptr<orv::IImage>& icon,
                                       std::shared_ptr<orv::DrawTool> tool,
                                       orv::DrawToolbar* toolbar)
    : orv::FlyoutButton(gc, kDrawToolSide, kDrawToolSide, icon, false, kDrawToolOpacity),
      m_tool(std::move(tool)), m_toolbar(toolbar) {}

SubToolButtonGizmo::~SubToolButtonGizmo() = default;

void SubToolButtonGizmo::OnClick(const orv::MouseEvent& e) {
    if (!IsFlyoutOpen())
        SetFlyout(new MruListGizmo(this, GC(), m_tool.get()));
    orv::FlyoutButton::OnClick(e);
}

void SubToolButtonGizmo::Activate(bool on) {
    DrawFollowActivation(DrawToolsOf(m_toolbar), m_tool.get(), on, true);
    orv::FlyoutButton::Activate(on);
}

// ---- EditExistingButtonGizmo ----

EditExistingButtonGizmo::EditExistingButtonGizmo(orv::VeskGraphicsContext* gc,
                                                 const std::shared_ptr<orv::IImage>& icon,
                                                 std::shared_ptr<orv::EditTool> tool,
                                                 orv::DrawToolbar* toolbar)
    : orv::FlyoutButton(gc, kDrawToolSide, kDrawToolSide, icon, false, kDrawToolOpacity),
      m_tool(std::move(tool)), m_toolbar(toolbar) {}

EditExistingButtonGizmo::~EditExistingButtonGizmo() = default;

void EditExistingButtonGizmo::Activate(bool on) {
    DrawFollowActivation(DrawToolsOf(m_toolbar), m_tool.get(), on, false);
    orv::FlyoutButton::Activate(on);
}

// ---- MruListGizmo ----

MruListGizmo::MruListGizmo(orv::FlyoutButton* parent, orv::VeskGraphicsContext* gc,
                           orv::DrawTool* tool)
    : orv::ButtonGroupGizmo(parent, gc, 0.0f, 0.0f, true, false, -1), m_tool(tool) {
    m_references.reserve(kMaxStyles);
    try {
        const QStringList list =
            orv::OrvApplication::Instance()
                ? orv::OrvApplication::Instance()->GetMRUStringList(MruListName())
                : QStringList();
        for (const QString& entry : list)
            m_references.push_back(entry.toStdWString());
    } catch (const std::exception& e) {
        // The flyout still offers the catalogue: a style picked there says what is wrong.
        ORV_LOG_WARN(
            L"Draw toolbar: no recent styles for the class \""
            << (m_tool && m_tool->Settings() ? m_tool->Settings()->className() : std::wstring())
            << L"\": " << e.what());
    }
    RebuildButtons();
    AddButton(
        new StylePickButton(gc, LoadCanvasIcon(gc, L"/Visual_Assets/Icons/Common/open_styles.png",
                                               orv::IImage::BGRA)),
        true);
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    m_cursorOverridden = true;
}

MruListGizmo::~MruListGizmo() {
    // A flyout replaced before it saw a release would leave the arrow for good.
    if (m_cursorOverridden)
        QApplication::restoreOverrideCursor();
}

bool MruListGizmo::OnMouseButtonUp(const orv::MouseEvent& e) {
    if (m_cursorOverridden) {
        m_cursorOverridden = false;
        QApplication::restoreOverrideCursor();
    }
    return orv::ButtonGroupGizmo::OnMouseButtonUp(e);
}

QString MruListGizmo::MruListName() const {
    const std::shared_ptr<orv::DrawToolSettings> settings = m_tool ? m_tool->Settings() : nullptr;
    std::shared_ptr<orv::Database> db = orv::ModelCity::GetActiveCityDb();
    int classType = 0;
    if (settings && db)
        classType = db->GetClassType(settings->className());
    const char* name = DrawMruListOfKind(classType);
    if (!name)
        throw std::runtime_error("Not supported feature type");
    return QLatin1String(name);
}

void MruListGizmo::RebuildButtons() {
    if (m_openFlyout)
        RemoveFlyout(m_openFlyout);
    if (m_shownTooltip)
        RemoveTooltip(m_shownTooltip);
    m_pressedButton = nullptr;
    for (auto& button : m_buttons) {
        RemoveChildNode(button->GetRenderNode());
        button->SetParent(nullptr);
    }
    m_buttons.clear();
    m_activeIndex = -1;
    m_buttonReferences.clear();
    m_layoutNeeded = true;
    for (std::size_t i = 0; i < m_references.size(); ++i) {
        if (MruListButton* button = CreateMruButton(m_references[i])) {
            AddButton(button, true);
            m_buttonReferences[int(i)] = m_references[i];
        }
    }
}

MruListButton* MruListGizmo::CreateMruButton(const std::wstring& reference) {
    if (reference.empty())
        return nullptr;
    orv::TownweaveUIWrapper* ui = orv::TownweaveUIWrapper::Instance();
    const std::shared_ptr<orv::DrawToolSettings> settings = m_tool ? m_tool->Settings() : nullptr;
    if (!ui || !settings)
        return nullptr;
    DrawCollectTypes types;
    ui->GetCatalogueTypesOfClassType(settings->classType(), types);
    if (types.types.empty())
        return nullptr;
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    orv::OrvDocument* document = app ? app->ActiveDocument() : nullptr;
    const std::shared_ptr<orv::StyleModel> styles =
        document ? document->GetStyleModel() : std::shared_ptr<orv::StyleModel>();
    const QString ref = QString::fromStdWString(reference);
    for (int type : types.types) {
        if (!styles)
            break;
        const auto catalogueType = static_cast<orv::StyleModel::CatalogueType>(type);
        const auto style = styles->getStyle(catalogueType, ref);
        if (!style)
            continue;
        const std::wstring tooltip = style->name.empty() ? style->getRefID() : style->name;
        QIcon preview;
        styles->getStylePreview(catalogueType, ref, preview);
        std::shared_ptr<orv::IImage> icon;
        const QList<QSize> sizes = preview.availableSizes();
        if (sizes.isEmpty()) {
            // A red dot stands for a style without a picture.
            icon = orv::ImageUtil::CreateImage(1, 1, orv::IImage::BGRA, 1);
            if (icon)
                *reinterpret_cast<std::uint32_t*>(icon->lineData(0, 0)) = 0xFFFF0000u;
        } else {
            icon = orv::ColorConversion::ConvertToOrvImage(preview.pixmap(sizes.first()).toImage());
        }
        auto* button = new MruListButton(GC(), m_buttonWidth, m_buttonHeight, icon, reference);
        button->SetTooltip(tooltip);
        return button;
    }
    ORV_LOG_DEBUG(L"MRU style not found in the current style collection: " << reference);
    return nullptr;
}

void MruListGizmo::AddToMruList(MruListButton* button) {
    orv::OrvApplication* app = orv::OrvApplication::Instance();
    if (!button || !app)
        return;
    app->UpdateMRUList(MruListName(), QString::fromStdWString(button->Reference()), kMaxStyles,
                       false);
}

std::wstring MruListGizmo::PickStyle() {
    const std::shared_ptr<orv::DrawToolSettings> settings = m_tool ? m_tool->Settings() : nullptr;
    if (!settings)
        return std::wstring();
    const wchar_t* byDefault = settings->modelStyle();
    orv::TownweaveUIWrapper* ui = orv::TownweaveUIWrapper::Instance();
    const QString chosen =
        ui ? ui->ChooseStyleForClass(QString::fromStdWString(settings->className()),
                                     byDefault ? QString::fromWCharArray(byDefault) : QString())
           : QString();
    const std::wstring result = chosen.toStdWString();
    if (result.empty())
        return result;
    // Asked first: a class of no listed kind changes nothing.
    const QString list = MruListName();
    if (MruListButton* button = CreateMruButton(result)) {
        AddButton(button, true);
        if (auto* owner = dynamic_cast<orv::FlyoutButton*>(Parent()))
            owner->UpdateSubIcon(button);
        if (orv::OrvApplication* app = orv::OrvApplication::Instance())
            app->UpdateMRUList(list, chosen, kMaxStyles, false);
        ActivateItem(button);
    }
    return result;
}

// ---- MruListButton ----

MruListButton::MruListButton(orv::VeskGraphicsContext* gc, float width, float height,
                             const std::shared_ptr<orv::IImage>& icon, std::wstring reference)
    : orv::ButtonGizmo(gc, width, height, icon, false, kDrawStyleOpacity),
      m_reference(std::move(reference)) {}

void MruListButton::OnClick(const orv::MouseEvent&) {
    auto* flyout = dynamic_cast<MruListGizmo*>(Parent());
    if (!flyout)
        return;
    try {
        flyout->AddToMruList(this);
    } catch (const std::exception& e) {
        ORV_LOG_WARN(L"Draw toolbar: the recent styles are not kept: " << e.what());
    }
    if (flyout->Tool())
        flyout->Tool()->SetActiveStyle3d(m_reference.c_str());
}

// ---- StylePickButton ----

StylePickButton::StylePickButton(orv::VeskGraphicsContext* gc,
                                 const std::shared_ptr<orv::IImage>& icon)
    : orv::ButtonGizmo(gc, 72.0f, 72.0f, icon, false, kDrawStyleOpacity) {
    SetTooltip(QApplication::translate("QApplication", "Open Style Catalog...").toStdWString());
}

void StylePickButton::OnClick(const orv::MouseEvent&) {
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    try {
        if (auto* flyout = dynamic_cast<MruListGizmo*>(Parent())) {
            const std::wstring style = flyout->PickStyle();
            if (!style.empty() && flyout->Tool())
                flyout->Tool()->SetActiveStyle3d(style.c_str());
        }
    } catch (const std::exception&) {
        orv::UiPrompt::Message box;
        box.icon = orv::UiPrompt::Icon::Critical;
        box.title = QCoreApplication::translate("QObject", "Draw Tool").toStdWString();
        box.text =
            QCoreApplication::translate("QObject", "Unsupported feature type!").toStdWString();
        box.buttons = orv::UiPrompt::Close;
        orv::UiPrompt::Current()->message(box);
    }
    QApplication::restoreOverrideCursor();
}

// ---- DrawToolbar ----

namespace orv {

DrawToolbar::DrawToolbar(AtriumView* view)
    : QObject(nullptr),
      ButtonGroupGizmo(nullptr, view ? view->GetGC() : nullptr, 150.0f, 0.0f, true, true, -1),
      m_view(view) {
    if (LoadDefinitions())
        CreateButtons();
    int x = 150, y = 0;
    if (QSettings* settings = DrawSettings()) {
        x = settings->value(QLatin1String(kDrawXKey), 150).toInt();
        y = settings->value(QLatin1String(kDrawYKey), 0).toInt();
    }
    SetPositionAndDock(Vec<3, float>(float(x), float(y), 0.0f));
}

DrawToolbar::~DrawToolbar() {
    if (QSettings* settings = DrawSettings()) {
        const Vec<3, float> p = Position();
        settings->setValue(QLatin1String(kDrawXKey), int(p[0]));
        settings->setValue(QLatin1String(kDrawYKey), int(p[1]));
    }
    // The buttons (and the editing tool, which reads the definitions) go before the
    // definitions.
    m_openFlyout = nullptr;
    m_shownTooltip = nullptr;
    m_pressedButton = nullptr;
    for (auto& button : m_buttons)
        button->SetParent(nullptr);
    m_buttons.clear();
    m_definitions.clear();
}

bool DrawToolbar::LoadDefinitions() {
    m_definitions.clear();
    try {
        OrvDocument* document = m_view ? m_view->Document() : nullptr;
        const std::shared_ptr<ModelCity> city = document ? document->City() : nullptr;
        if (!city)
            throw std::runtime_error("Draw toolbar: no open model");
        const std::wstring folder = city->GetStylesDataFolder().toStdWString();
        XML::InitializeAndTerminationGuard guard;
        for (const DrawKind& kind : kDrawKinds)
            m_definitions[kind.classType] =
                std::make_shared<DrawToolSettings>(city, folder + kind.file);
    } catch (const std::exception& e) {
        ORV_LOG_WARN(e.what());
        return false;
    }
    return true;
}

void DrawToolbar::CreateButtons() {
    VeskGraphicsContext* gc = GC();
    auto editTool = std::make_shared<EditTool>(&m_definitions, nullptr);
    auto* edit = new EditExistingButtonGizmo(
        gc, LoadCanvasIcon(gc, L"/Visual_Assets/Icons/Common/edit_32.png"), editTool, this);
    edit->SetTooltip(tr("Edit Existing Features").toStdWString());
    AddButton(edit, false);
    for (const DrawKind& kind : kDrawKinds) {
        const std::shared_ptr<DrawToolSettings>& definition = m_definitions[kind.classType];
        auto tool = std::make_shared<DrawTool>(definition, nullptr);
        connect(tool.get(), &Tool::actionFinished, this, &DrawToolbar::OnDrawToolFinished);
        connect(tool.get(), &Tool::actionCanceled, this, &DrawToolbar::OnDrawToolFinished);
        auto* button = new SubToolButtonGizmo(
            gc, LoadCanvasIcon(gc, DrawButtonImagePath(definition->uiButton())), tool, this);
        button->SetTooltip(tr(kind.tooltip).toStdWString());
        AddButton(button, false);
    }
}

void DrawToolbar::ActivateFirstButton() {
    if (ButtonCount() > 0)
        ActivateItem(Button(0));
}

void DrawToolbar::DeactivateButtons() {
    DeactivateAll();
}

void DrawToolbar::OnDrawToolFinished(Tool*) {
    DeactivateAll();
    ActivateFirstButton();
}

} // namespace orv
