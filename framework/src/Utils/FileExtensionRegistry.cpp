/*
 * Keeps a table of file extensions with their suffixes and translated names, groups them into
 * categories, and turns sets of either into Qt file dialog filters. Both tables are built on first
 * use and kept in function-local statics, so a translator has to be installed before that first
 * use for their names to be translated. Category requests are reduced to a set of extensions, the
 * set becomes suffix text, and the text is joined into a filter. The 3D model filter stands apart
 * and takes its extensions from FbxMesh.
 */
#include "svframework/Utils/FileExtensionRegistry.h"

#include <QRegularExpression>

#include "svcore/runtime/Enumerate.h"
#include "svvisual/VisualizationUtils/FbxMesh.h"

namespace orv {

namespace {

using Registry = QMap<FileExtensionRegistry::FileExt, QPair<QString, QString>>;
using CatTable =
    QMap<FileExtensionRegistry::FileCat, QPair<FileExtensionRegistry::FileExts, QString>>;

Registry MakeRegistry() {
    using F = FileExtensionRegistry;
    // QT_TRANSLATE_NOOP leaves the literal as it is and marks it for the translation tools; the
    // lookup itself happens in the tr() call of the loop below. Suffixes must be lower case,
    // because Extension() lowers the file's suffix before comparing.
    const struct {
        F::FileExt ext;
        const char* suffix;
        const char* name;
    } rows[] = {
        {F::ADF, "adf", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Arc/Info Binary Grid")},
        {F::ASC, "asc", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Arc/Info ASCII Grid")},
        {F::BT, "bt", QT_TRANSLATE_NOOP("FileExtensionRegistry", "VTP Binary Terrain")},
        {F::DAE, "dae", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Collada")},
        {F::DB, "db", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Database")},
        {F::DEM, "dem", QT_TRANSLATE_NOOP("FileExtensionRegistry", "USGS ASCII Dem")},
        {F::DOQ, "doq", QT_TRANSLATE_NOOP("FileExtensionRegistry", "USGS DOQ")},
        {F::DT0, "dt0", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Military elevation data")},
        {F::DT1, "dt1", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Military elevation data")},
        {F::DT2, "dt2", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Military elevation data")},
        {F::DWG, "dwg", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Velmora DWG")},
        {F::E00, "e00", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Arc/Info Grid Export")},
        {F::ECW, "ecw", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Enhanced Compressed Wavelet")},
        {F::FBX, "fbx", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Velmora FBX")},
        {F::GRD, "grd", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Golden Surfer Grid")},
        {F::HGT, "hgt", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Nasa SRTM")},
        {F::IMG, "img", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Erdas Imagine")},
        {F::JP2, "jp2", QT_TRANSLATE_NOOP("FileExtensionRegistry", "JPEG 2000")},
        {F::JPG, "jpg", QT_TRANSLATE_NOOP("FileExtensionRegistry", "JPEG")},
        {F::OBJ, "obj", QT_TRANSLATE_NOOP("FileExtensionRegistry", "OBJ")},
        {F::PNG, "png", QT_TRANSLATE_NOOP("FileExtensionRegistry", "PNG")},
        {F::SDF, "sdf", QT_TRANSLATE_NOOP("FileExtensionRegistry", "SDF")},
        {F::SQLITE, "sqlite", QT_TRANSLATE_NOOP("FileExtensionRegistry", "SQLite")},
        {F::SFF, "sff", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Corvane SFF")},
        {F::SHP, "shp", QT_TRANSLATE_NOOP("FileExtensionRegistry", "SHP")},
        {F::TDS, "3ds", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Velmora 3DS")},
        {F::TIF, "tif", QT_TRANSLATE_NOOP("FileExtensionRegistry", "GeoTIFF")},
        {F::SID, "sid", QT_TRANSLATE_NOOP("FileExtensionRegistry", "MrSID")},
        {F::XML, "xml", QT_TRANSLATE_NOOP("FileExtensionRegistry", "XML")},
        {F::CSV, "csv", QT_TRANSLATE_NOOP("FileExtensionRegistry", "Comma Separated Value")},
        {F::ALL, "*", QT_TRANSLATE_NOOP("FileExtensionRegistry", "All")},
    };
    // QMap sorts by enum value, so the order of the rows above has no effect on the lists and
    // filters built from this map. A second row with the same key would replace the first.
    Registry registry;
    for (const auto& row : rows)
        registry.insert(row.ext, qMakePair(QString::fromLatin1(row.suffix),
                                           FileExtensionRegistry::tr(row.name)));
    return registry;
}

CatTable MakeCategories() {
    using F = FileExtensionRegistry;
    CatTable table;
    // The three sets are nested: image is part of texture, and texture is part of surface. An
    // extension added to image therefore also reaches the terrain texture and terrain surface
    // categories, while HGT, added in the last step, stays in surface alone.
    const F::FileExts image = F::IMG | F::JP2 | F::JPG | F::PNG | F::TIF;
    const F::FileExts texture = image | F::DOQ | F::ECW | F::SID;
    const F::FileExts surface = texture | F::ADF | F::ASC | F::BT | F::DEM | F::DT0 | F::DT1 |
                                F::DT2 | F::E00 | F::GRD | F::HGT;
    table.insert(F::CatSQLite, qMakePair(F::FileExts(F::SQLITE | F::DB), F::tr("SQLite")));
    table.insert(F::CatTerrainSurface, qMakePair(surface, F::tr("Terrain Surface")));
    table.insert(F::CatTerrainTexture, qMakePair(texture, F::tr("Terrain Texture")));
    table.insert(F::Cat3DModel, qMakePair(F::FileExts(F::DAE | F::FBX | F::OBJ | F::SFF | F::TDS),
                                          F::tr("3D Model")));
    table.insert(F::CatLandXML, qMakePair(F::FileExts(F::XML), F::tr("LandXML")));
    // XML belongs to both LandXML and Civil, so an extension does not identify one category.
    table.insert(F::CatCivil, qMakePair(F::FileExts(F::DWG | F::XML), F::tr("Civil")));
    table.insert(F::CatImage, qMakePair(image, F::tr("Image")));
    table.insert(F::CatTexture, qMakePair(image, F::tr("Texture")));
    return table;
}

// Gathers the texts handed out by an enumeration into a string list; ModelFilesFilter() passes one
// to FbxMesh.
class Collect : public IEnumerate<const wchar_t*> {
public:
    // fromWCharArray copies the characters, so the list does not depend on the pointer after the
    // call. A null text is skipped but still answered with true.
    bool Enumerate(const wchar_t* const& text) override {
        if (text)
            items << QString::fromWCharArray(text);
        return true;
    }
    QStringList items;
};

} // namespace

const QMap<FileExtensionRegistry::FileExt, QPair<QString, QString>>&
FileExtensionRegistry::ExtRegistry() {
    // C++ initialises a local static once, even when several threads arrive together. Callers get
    // a reference to this one map, which stays valid until program exit.
    static const Registry registry = MakeRegistry();
    return registry;
}

const QMap<FileExtensionRegistry::FileCat, QPair<FileExtensionRegistry::FileExts, QString>>&
FileExtensionRegistry::CatRegistry() {
    static const CatTable table = MakeCategories();
    return table;
}

const QList<FileExtensionRegistry::FileExt>& FileExtensionRegistry::RegisteredFileExts() {
    // The keys come out in ascending enum order, which fixes the order of suffixes and filters
    // however the caller combined the flags.
    static const QList<FileExt> keys = ExtRegistry().keys();
    return keys;
}

const QList<FileExtensionRegistry::FileCat>& FileExtensionRegistry::RegisteredFileCats() {
    static const QList<FileCat> keys = CatRegistry().keys();
    return keys;
}

QString FileExtensionRegistry::DisplayName(FileExt ext) {
    auto found = ExtRegistry().constFind(ext);
    return found == ExtRegistry().constEnd() ? tr("Unkown File Extension") : found->second;
}

QString FileExtensionRegistry::DisplayName(FileCat cat) {
    auto found = CatRegistry().constFind(cat);
    return found == CatRegistry().constEnd() ? tr("Unknown File Category") : found->second;
}

// Looks at the name alone, so the file need not exist. The match is exact after lowering:
// "site.TIF" gives TIF, while "photo.jpeg" equals no suffix in the table and gives FileExt(0), as
// does a name without a suffix.
FileExtensionRegistry::FileExt FileExtensionRegistry::Extension(const QFileInfo& file) {
    const QString suffix = file.suffix().toLower();
    if (suffix.isEmpty())
        return FileExt(0);
    for (FileExt ext : RegisteredFileExts())
        if (ExtRegistry().value(ext).first == suffix)
            return ext;
    return FileExt(0);
}

FileExtensionRegistry::FileExt FileExtensionRegistry::Extension(const QString& path) {
    if (path.isEmpty())
        return FileExt(0);
    return Extension(QFileInfo(path));
}

// Unites the sets of the requested categories. LandXML with Civil gives XML and DWG, with XML held
// once although both contribute it.
FileExtensionRegistry::FileExts FileExtensionRegistry::Extensions(FileCats cats) {
    FileExts exts;
    for (FileCat cat : RegisteredFileCats())
        if (cats.testFlag(cat))
            exts |= CatRegistry().value(cat).first;
    return exts;
}

// Unlike Extension(), this checks the disk: folders and paths that do not exist add nothing. A
// file with an unregistered suffix adds zero, which leaves the set unchanged.
FileExtensionRegistry::FileExts FileExtensionRegistry::Extensions(const QStringList& paths) {
    FileExts exts;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.exists() && info.isFile())
            exts |= Extension(info);
    }
    return exts;
}

// The prefix goes in front of each suffix, so "." turns png into ".png". QtNameFilter() passes an
// empty prefix because it adds the "*." itself when joining.
QStringList FileExtensionRegistry::ExtensionsAsText(FileExts exts, const QString& prefix) {
    QStringList list;
    for (FileExt ext : RegisteredFileExts())
        if (exts.testFlag(ext))
            list << QStringLiteral("%1%2").arg(prefix, ExtRegistry().value(ext).first);
    return list;
}

QStringList FileExtensionRegistry::ExtensionsAsText(FileCats cats, const QString& prefix) {
    return ExtensionsAsText(Extensions(cats), prefix);
}

QString FileExtensionRegistry::QtNameFilter(FileExts exts, const QString& title) {
    const QStringList list = ExtensionsAsText(exts, QString());
    // Without this test an empty set would produce the meaningless pattern "(*.)".
    if (list.isEmpty())
        return QString();
    // The separator carries the "*." of every suffix but the first, whose own comes from the
    // format string below. Suffixes tif and png join to "tif *.png" and, with the title Image, end
    // as "Image (*.tif *.png)".
    const QString joined = list.join(QStringLiteral(" *."));
    if (title.isEmpty())
        return QStringLiteral("(*.%2)").arg(joined);
    return QStringLiteral("%1 (*.%2)").arg(title, joined);
}

QString FileExtensionRegistry::QtNameFilter(FileExt ext) {
    // A value that is no key of the table, such as two extensions combined, would otherwise get a
    // filter titled with the fallback name. A registered one such as DAE gives "Collada Files
    // (*.dae)" when untranslated.
    if (!ExtRegistry().contains(ext))
        return QString();
    return QtNameFilter(FileExts(ext), DisplayName(ext) + tr(" Files"));
}

QString FileExtensionRegistry::QtNameFilter(FileCats cats, const QString& title) {
    return QtNameFilter(Extensions(cats), title);
}

// Gives one filter per extension, whereas the overload with a title puts the whole set into a
// single filter.
QStringList FileExtensionRegistry::QtNameFilter(FileExts exts) {
    QStringList filters;
    for (FileExt ext : RegisteredFileExts()) {
        if (!exts.testFlag(ext))
            continue;
        const QString filter = QtNameFilter(ext);
        if (!filter.isEmpty())
            filters << filter;
    }
    return filters;
}

// Gives one filter per category. No test for empty filters is needed as long as each category in
// the table has at least one extension, which holds for all those in MakeCategories().
QStringList FileExtensionRegistry::QtNameFilter(FileCats cats) {
    QStringList filters;
    for (FileCat cat : RegisteredFileCats())
        if (cats.testFlag(cat))
            filters << QtNameFilter(CatRegistry().value(cat).first,
                                    DisplayName(cat) + tr(" Files"));
    return filters;
}

const QString& FileExtensionRegistry::ModelFilesFilter() {
    // The lambda runs on the first call, so the FbxMesh extensions and the translation are fixed
    // from then on.
    static const QString filter = [] {
        Collect extensions;
        FbxMesh::GetExtensions(extensions);
        QStringList patterns;
        for (const QString& ext : extensions.items) {
            QString pattern = ext;
            // Puts a star before the whole text, so ".fbx" becomes "*.fbx". No dot is added,
            // unlike in QtNameFilter().
            pattern.replace(QRegularExpression(QStringLiteral("^(.*)$")), QStringLiteral("*\\1"));
            patterns << pattern;
        }
        return tr("3D Model Files (%1)").arg(patterns.join(QLatin1Char(' ')));
    }();
    return filter;
}

} // namespace orv
