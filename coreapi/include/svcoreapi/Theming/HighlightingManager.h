#pragma once

#include "svcoreapi/SvCoreApiExport.h"
#include "svcoreapi/Theming/IHighlighting.h"

#include "svcore/images/Color4B.h"
#include "svcore/runtime/ObjectInfo.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace orv {

class Database;
class Themings;

namespace api {

class SelectionSet;

// The highlight colour of every rendered object of a model, from bottom to top: the themes,
// the explorer's ("Mx") colours per class or per object, the selection and the object under
// the mouse. The graphics context asks it per tile; its setters tell the context what to
// recolour. It has no lock of its own: its callers keep the setters and the context's
// questions apart.
class SVCOREAPI_EXPORT HighlightingManager : public IHighlighting {
public:
    using ColorMap = HighlightColors;

    explicit HighlightingManager(IHighlightingContext* context = nullptr,
                                 const std::shared_ptr<Database>& db = nullptr,
                                 const std::shared_ptr<SelectionSet>& selection = nullptr,
                                 const Color4B& selectionColor = Color4B(255, 0, 0, 127),
                                 const std::shared_ptr<Themings>& themings = nullptr);
    HighlightingManager(const HighlightingManager& other);
    HighlightingManager& operator=(const HighlightingManager& other);

    bool getColors(ColorMap& colors) override;
    bool isEmpty() const override;
    virtual ~HighlightingManager();

    // `top` over `base`, both premultiplied by alpha; channels are clamped to 255.
    static Color4B CombineColors(const Color4B& base, const Color4B& top);

    // Recolours the class's layers (-1: every loaded tile).
    void featuresChanged(std::int16_t classId);
    void featureChanged(std::int16_t classId, std::int64_t featureId);

    void setMouseOver(const ColorMap& colors);
    void setMouseOver(const ObjectInfo& object, const Color4B& color);
    void clearMouseOver();
    void setSelectionColor(const Color4B& color);
    void setSelectionSet(const std::shared_ptr<SelectionSet>& selection);
    void setDatabase(const std::shared_ptr<Database>& db);
    void generationLayersChanged();
    void setThemings(const std::shared_ptr<Themings>& themings);
    void addMxHighlighting(std::int16_t classId, const Color4B& color);
    void addMxHighlighting(std::int16_t classId, const std::vector<std::int64_t>& featureIds,
                           const Color4B& color);
    void removeMxHighlighting(std::int16_t classId);
    void removeMxHighlighting(std::int16_t classId, const std::vector<std::int64_t>& featureIds);
    void clearMxHighlighting();
    void setGraphicsContext(IHighlightingContext* context);

    IHighlightingContext* getGraphicsContext() const;
    const std::shared_ptr<Database>& getDatabase() const;
    const ColorMap& getMouseOver() const;
    const std::shared_ptr<SelectionSet>& getSelectionSet() const;
    const Color4B& getSelectionColor() const;
    const std::shared_ptr<Themings>& getThemings() const;

private:
    bool updateThemingsColors(ColorMap& colors);
    bool updateMxThematicsColors(ColorMap& colors);
    bool updateSelectedColors(ColorMap& colors);
    bool updateMouseOverColors(ColorMap& colors);
    void buildClassLayers();

    IHighlightingContext* m_context;
    std::shared_ptr<Database> m_db;
    ColorMap m_mouseOver;
    std::shared_ptr<SelectionSet> m_selection;
    Color4B m_selectionColor;
    // Per class, the generation layers that show it; -1 -> {-1} once built.
    std::map<std::int16_t, std::set<std::int64_t>> m_classLayers;
    ColorMap m_mxObjects;
    std::map<std::int16_t, Color4B> m_mxClasses;
    std::shared_ptr<Themings> m_themings;
};

} // namespace api
} // namespace orv
