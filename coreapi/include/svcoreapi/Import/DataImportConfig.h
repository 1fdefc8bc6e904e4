#pragma once

#include "svcoreapi/SvCoreApiExport.h"

#include "svcore/BBox.h"
#include "svcore/Vec.h"
#include "svcore/runtime/Enumerate.h"
#include "svdata/AnchorType.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orv {

class Database;
class PropertyBag;
class SRSCoordSys;

namespace api {

class CoreCityModel;
class DataImporter;
class SelectionSet;

// One data source of a city model and how it is brought into one feature class. Stored as a
// data-source record of the model database, the kind's own settings as property-bag text. The
// user interface and scripts edit the public fields, then call the operations. One thread at a
// time; a password of the connection string is never stored: the record holds the masker's
// placeholder and the full string lives in a process-wide cache for the rest of the run.
struct SVCOREAPI_EXPORT DataImportConfig {
    // Geo-location capability bits: the placement settings a kind accepts.
    enum GeoLocation {
        GeoBasic = 1,
        GeoPositionXY = 2,
        GeoPositionZ = 4,
        GeoOffsetXY = 8,
        GeoOffsetZ = 16,
        GeoScalingXY = 32,
        GeoScalingZ = 64,
        GeoRotationXY = 128,
        GeoRotationZ = 256,
    };

    // A configuration of the kind named by its type id ("ORV_FDO_CFG", "ORV_FBX_CFG",
    // "ORV_LANDXML_CFG", "ORV_RASTER_CFG", "ORV_ORVIC_CFG", compared exactly); empty for any
    // other text.
    static std::shared_ptr<DataImportConfig> Create(const CoreCityModel* model,
                                                    const std::wstring& typeId);

    explicit DataImportConfig(const CoreCityModel* model);
    DataImportConfig(const DataImportConfig& other);
    DataImportConfig& operator=(const DataImportConfig& other);
    virtual ~DataImportConfig();

    std::wstring name;
    std::wstring description;
    // Where the source lies, in the kind's form. `mutable`: the credentials cache may give a
    // configuration its password back inside const operations.
    mutable std::wstring connectionString;
    std::wstring targetClassName;
    std::wstring srcCSCode;
    std::wstring posCSCode;
    AnchorType anchorType = LocalOrigin;
    Vec3d position;
    Vec3d offset;
    Vec3d rotation;
    Vec3d scaling;
    std::int64_t renderPriority = 0;
    bool visible = true;
    std::wstring link;
    std::wstring toolTip;
    const CoreCityModel* model;
    Database* database;
    // The record's row id, 0 until stored; `save` sets it.
    mutable std::int64_t id = 0;
    // Stamped on every imported feature; also names the side-file folders, which are used only
    // while it is a well-formed UUID.
    std::wstring guid;
    std::wstring dateOfImport;
    mutable std::wstring resourcePath;
    mutable std::wstring absResourcePath;

    const CoreCityModel* cityModel() const { return model; }
    Database* db() const { return database; }
    // The source and position coordinate systems, made again only when the code changed.
    const std::shared_ptr<SRSCoordSys>& srcCS() const;
    const std::shared_ptr<SRSCoordSys>& posCS() const;

    virtual const wchar_t* providerGuid() const = 0;
    // Null when the configuration was never imported.
    virtual const wchar_t* getDateOfImport() const;
    virtual const char* sourceTypeName() const = 0;
    // Sets the first possible target class when none is set.
    virtual void setupDefaults();
    virtual int getGeoLocationCapabilities() const = 0;
    // Only the current target once imported, else the kind's classes.
    virtual void potentialTargetClasses(IEnumerate<const wchar_t*>& sink) const;
    virtual bool isComplete() const;
    virtual bool hasBeenImported() const;
    virtual bool sourceAvailable() const = 0;
    // Inserts the record (change 0) or updates it (change 2).
    virtual void save() const;
    // Reads the record of `recordId`, or of the current id when it is not above 0.
    virtual void read(std::int64_t recordId);
    // Runs the kind's importer; on success copies its affected area and counts (each pointer
    // may be null), stores the date of import and writes the usage-data record.
    virtual bool import(BBox<2, double>* affected, std::uint64_t* inserted, std::uint64_t* updated,
                        std::uint64_t* removed);
    virtual BBox<2, double> queryExtent() const;
    // In metres.
    virtual BBox<3, double> srcExtent() const;
    // Removes the imported features and side files, then the record (change 1).
    virtual void remove(BBox<2, double>* affected, std::uint64_t* removed);
    virtual void removeFeatures(BBox<2, double>* affected, std::uint64_t* removed);
    virtual void addFeaturesTo(SelectionSet* selection);
    virtual const wchar_t* getResourcePath() const;
    virtual const wchar_t* getAbsResourcePath() const;
    virtual const wchar_t* detectCoordSysWktInSource() const;
    virtual bool isFileBased() const = 0;
    virtual void getSourceFiles(IEnumerate<const wchar_t*>& sink) const = 0;
    virtual void setSourceFiles(IEnumeration<std::wstring>& files) = 0;
    // True when the connection string holds the stored placeholder in place of a password
    // that the cache cannot give back; the user name, when there is one, goes to `user`.
    virtual bool needsConnectionCredentials(std::wstring& user) const;
    virtual bool setConnectionCredentials(const std::wstring& user, const std::wstring& password);

    // The connection string as it may be stored or shown: every password replaced by the
    // masker's placeholder (a text that does not parse is masked from its first password key
    // to its end).
    static std::wstring MaskedConnectionString(const std::wstring& connection);
    // True for a UUID in canonical text form (8-4-4-4-12 hexadecimal digits), optionally in
    // braces: the only GUID texts that name side-file folders.
    static bool IsCanonicalGuid(const std::wstring& text);

protected:
    virtual void retrieveCachedConnectionCredentials() const;
    virtual void potentialTargetClassesImpl(IEnumerate<const wchar_t*>& sink) const = 0;
    // Null while the kind has no importer.
    virtual std::shared_ptr<DataImporter> createImporter() const = 0;
    virtual void encode(PropertyBag& bag) const = 0;
    virtual bool decode(const PropertyBag& bag) = 0;
    // What keeps the configuration from being imported, in words for a log line; empty when
    // it is complete. `isComplete` is this being empty, so the reason given is always the one
    // that holds.
    virtual std::wstring missingForImport() const;

    void refreshResPath() const;
    void logCIP(const DataImporter& importer, const std::wstring& previousDate) const;
    // The model schema's class names whose type passes `accept`, in schema order, until the
    // sink stops.
    void classesByType(IEnumerate<const wchar_t*>& sink,
                       const std::function<bool(int)>& accept) const;
    // Deletes a side-file folder of this configuration when it lies inside the model's files
    // folder; false (and an ERROR line) otherwise.
    bool deleteSideFolder(const std::wstring& folder) const;
    // True when the folder lies strictly inside the model's files folder once links are
    // resolved.
    bool isInsideFilesFolder(const std::wstring& folder) const;
    // Replaces the user and password values of `connection` (null keeps a value); values
    // holding ";" are quoted. False for values holding a double quote or a string that does
    // not parse.
    static bool ReplaceCredentials(const std::wstring& connection, const wchar_t* user,
                                   const wchar_t* password, std::wstring& out);

private:
    // The import execution moves the resource folder aside and back.
    friend class DataImporter;

    mutable std::wstring m_srcCSCode;
    mutable std::shared_ptr<SRSCoordSys> m_srcCS;
    mutable std::wstring m_posCSCode;
    mutable std::shared_ptr<SRSCoordSys> m_posCS;
};

} // namespace api
} // namespace orv
