#pragma once

#include "svcoreapi/Data/SkyType.h"
#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/coordsys/UnitConverter.h"
#include "svcore/runtime/Enumerate.h"

#include "Fdo/FdoDateTime.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

class Database;
class SRSCoordSys;
struct FbxExportConfig;

namespace api {

class CoreApplication;
struct DataImportConfig;
struct NewCityModelConfig;

// One city model: a model database with its side folder, the folders the model works with and
// the model's properties, all of which live in the database's one city record. Models come
// from the core application (open or create) or from a derived class.
class SVCOREAPI_EXPORT CoreCityModel {
public:
    enum DataSourceChangeType : std::int32_t { Added = 0, Removed = 1, Modified = 2 };

    virtual ~CoreCityModel();
    CoreCityModel(const CoreCityModel&) = delete;
    CoreCityModel& operator=(const CoreCityModel&) = delete;

protected:
    // The second text is accepted and not read.
    virtual bool open(const wchar_t* uri, const wchar_t* text);
    // Creates the database, its folders and its city record, then opens it (as a virtual
    // call, so a derived open runs).
    virtual bool create(const NewCityModelConfig& config, const wchar_t* uri, const wchar_t* text);

public:
    virtual const std::shared_ptr<Database>& Db() const;

    // Folder and path getters hand their text to the sink once and return true.
    virtual bool getCityUri(IEnumerate<const wchar_t*>& sink) const;
    virtual bool getCityDataFolder(IEnumerate<const wchar_t*>& sink) const;
    virtual bool getResourceDataFolder(IEnumerate<const wchar_t*>& sink) const;
    virtual bool getAssetsDataFolder(IEnumerate<const wchar_t*>& sink) const;
    virtual bool getStylesDataFolder(IEnumerate<const wchar_t*>& sink) const;
    virtual bool getSkiesDataFolder(IEnumerate<const wchar_t*>& sink) const;

    // Properties of the city record. Getters throw orv::wexception("Could not access model
    // item in database.") when the record is missing; text getters return false for a null
    // field. Setters write every city record and report the column through
    // signalPropertyUpdate when one was written; a null text stores null.
    virtual bool getName(IEnumerate<const wchar_t*>& sink) const;
    virtual void setName(const wchar_t* name);
    virtual bool getDescription(IEnumerate<const wchar_t*>& sink) const;
    virtual void setDescription(const wchar_t* description);
    virtual bool hasUserExtent() const;
    virtual BBox<2, double> getExtent(bool read) const;
    virtual void setExtent(const BBox<2, double>& extent);
    virtual bool hasGenerationTime() const;
    // The unset date-time (every part -1, seconds 0) when none is stored.
    virtual FdoDateTime getGenerationTime() const;
    // A date-time without year or hour clears the stored time.
    virtual void setGenerationTime(const FdoDateTime& time);
    // The stored system, else the database's.
    virtual std::shared_ptr<SRSCoordSys> getUserCS() const;
    virtual void setUserCS(const std::shared_ptr<SRSCoordSys>& cs);
    // Undefined when none is stored.
    virtual Unit getUnitSystem() const;
    virtual void setUnitSystem(Unit unit);
    virtual SkyType getSkyType() const;
    virtual void setSkyType(SkyType type);
    virtual bool getSkyTextureFileName(IEnumerate<const wchar_t*>& sink) const;
    virtual void setSkyTextureFileName(const wchar_t* fileName);
    virtual double getMaxTileSize() const;
    virtual void setMaxTileSize(double size);

    // The database file plus every file under the data folder whose name holds a dot.
    virtual std::int64_t bytesOnDisk() const;

    // The import configuration of a data-source record; empty when there is no record or it is
    // of an unknown kind.
    virtual std::shared_ptr<DataImportConfig> getDataImportConfig(std::int64_t id);
    // Every record of a known kind, in the order the database gives them, until the sink stops.
    virtual void getDataImportConfigs(IEnumerate<std::shared_ptr<DataImportConfig>>& sink) const;

    // Called after a data-source record was added, removed or modified; does nothing here.
    virtual void signalDataSourceChange(std::int64_t id, DataSourceChangeType type) const;

    // Writes the 3D geometry of the listed features (feature ids per class id) that meet the
    // box (model coordinates) into the target file: ASCII DXF for a name ending in ".dxf" in
    // any case, FBX otherwise. The file is in the WGS 84 UTM zone that fits the box, shifted
    // by the box's centre. Materials go into an FBX file when `exportMaterials` is set. False,
    // with an ERROR log line, for a request that is refused and when the file could not be
    // written. The model lock is not taken.
    virtual bool exportModel(const wchar_t* target,
                             const std::map<std::int16_t, std::vector<std::int64_t>>& features,
                             const BBox<2, double>& box, bool exportMaterials);
    // Every feature of the classes of the given generation layers inside the box, in the given
    // projected system and shifted by `offset` (target coordinates). Layer ids that match no
    // record export every city-object class.
    virtual bool exportModel(const wchar_t* target, IEnumeration<std::uint64_t>& layerIds,
                             const BBox<2, double>& box,
                             const std::shared_ptr<SRSCoordSys>& targetCs,
                             const Vec<3, double>& offset, bool exportMaterials);

protected:
    // Fills the writers' configuration: target, folders, system, offset and class names.
    void setupFbxExport(FbxExportConfig& config, const wchar_t* target, bool exportMaterials,
                        const std::shared_ptr<SRSCoordSys>& targetCs, Vec<3, double> offset) const;

    // Called with the column a property setter wrote, with the model lock held.
    virtual void signalPropertyUpdate(const wchar_t* column);

    CoreCityModel();

public:
    // False with the reason ("model name is empty", "model name contains an invalid
    // character: \"c\"") for a name that is empty without its spaces or holds one of
    // " \ / : * ? < > |.
    static bool ValidateCityName(const wchar_t* name, IEnumerate<const wchar_t*>& reason);

private:
    friend class CoreApplication;

    // Sets one field of every city record and reports `column` when a record changed.
    template <class Write> void setProperty(const wchar_t* column, Write write);
    // Reads the first city record into an accessor and hands it to `read`.
    template <class Read> auto getProperty(Read read) const;

    std::wstring m_uri;
    std::shared_ptr<Database> m_db;
    std::wstring m_dataFolder;
    std::wstring m_resourceDataFolder;
    std::wstring m_assetsDataFolder;
    std::wstring m_stylesDataFolder;
    std::wstring m_skiesDataFolder;
    mutable std::recursive_mutex m_mutex;
};

} // namespace api
} // namespace orv
