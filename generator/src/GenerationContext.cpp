/*
 * Holds what generation needs to know about one model: database, coordinate system, resource path
 * and an optional view. The coordinate system is settled once, in the constructor, and may stay
 * null, so users have to check it. The default device and effect manager of a view also come from
 * here.
 */
#include "svgenerator/GenerationContext.h"

#include "featuredb/DatabaseDef.h"
#include "featuredb/TableDef.h"
#include "svcore/coordsys/SRSCoordSys.h"
#include "svcore/runtime/Log.h"
#include "svdata/City.h"
#include "svdata/Database.h"
#include "svgenerator/GenerationView.h"
#include "svvisual/GraphicsContext/VeskGraphicsShare.h"

namespace orv {

IGenerationView::~IGenerationView() = default;

// Every view of the process draws with the graphics share's one device and effect manager.
Vesk::Devices::AVirtualDevice* IGenerationView::device() {
    // Null until the share is initialised. The bare pointer gives the caller no hold on the
    // device.
    return VeskGraphicsShare::Initialized() ? VeskGraphicsShare::Instance()->device().Get()
                                            : nullptr;
}

std::shared_ptr<EffectManager> IGenerationView::effectManager() {
    return VeskGraphicsShare::Initialized() ? VeskGraphicsShare::Instance()->effectManager()
                                            : nullptr;
}

GenerationContext::GenerationContext(const std::shared_ptr<Database>& db,
                                     const std::wstring& resourcePath, IGenerationView* view)
    : m_view(view), m_db(db), m_resourcePath(resourcePath) {
    // A context without a database is allowed: it has no coordinate system and an empty
    // CityDataPath.
    if (!m_db)
        return;
    const fdo::DatabaseDef& schema = m_db->Schema();
    const int table = schema.IndexOf(City::ClassName());
    if (table >= 0) {
        const fdo::TableDef& def = schema[table];
        // A negative index means not found and is tested before use. An empty WKT counts as no
        // system, so that the city record is asked next.
        const int geometry = def.IndexOfGeom();
        const fdo::CoordSys* cs = geometry >= 0 ? def[geometry].SRS() : nullptr;
        if (cs && cs->Wkt() && *cs->Wkt())
            m_srs = SRSCoordSys::Create(cs->Wkt());
    }
    // A city class without a geometry system still names its system in the city record.
    if (!m_srs && table >= 0) {
        City city(m_db);
        if (city.queryAndRead(City::RecordID))
            m_srs = SRSCoordSys::Create(city.getCoordSysWkt());
    }
    if (!m_srs)
        ORV_LOG_ERROR("The model names no coordinate system; generation works without one.");
}

GenerationContext::~GenerationContext() = default;

std::wstring GenerationContext::CityDataPath() const {
    return m_db ? m_db->FilesPath() : std::wstring();
}

} // namespace orv
