#pragma once

#include <QCoreApplication>
#include <QFileInfo>
#include <QFlags>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include "svframework/SvFrameworkExport.h"

namespace orv {

// The file types the system imports or writes, each with its extension and display name,
// grouped into categories; builds the name filters of file dialogs. The tables are built on
// first use and never change.
class SVFRAMEWORK_EXPORT FileExtensionRegistry {
    Q_DECLARE_TR_FUNCTIONS(FileExtensionRegistry)

public:
    enum FileExt : unsigned {
        ADF = 1u << 0,
        ASC = 1u << 2,
        BT = 1u << 3,
        DAE = 1u << 4,
        DB = 1u << 5,
        DEM = 1u << 6,
        DOQ = 1u << 7,
        DT0 = 1u << 8,
        DT1 = 1u << 9,
        DT2 = 1u << 10,
        DWG = 1u << 11,
        E00 = 1u << 12,
        ECW = 1u << 13,
        FBX = 1u << 14,
        GRD = 1u << 15,
        HGT = 1u << 16,
        IMG = 1u << 17,
        JP2 = 1u << 18,
        JPG = 1u << 19,
        OBJ = 1u << 20,
        PNG = 1u << 21,
        SDF = 1u << 22,
        SQLITE = 1u << 23,
        SFF = 1u << 24,
        SHP = 1u << 25,
        TDS = 1u << 26,
        TIF = 1u << 27,
        SID = 1u << 28,
        XML = 1u << 29,
        CSV = 1u << 30,
        ALL = 1u << 31,
    };
    Q_DECLARE_FLAGS(FileExts, FileExt)

    enum FileCat : unsigned {
        CatSQLite = 1u << 1,
        CatTerrainSurface = 1u << 2,
        CatTerrainTexture = 1u << 3,
        Cat3DModel = 1u << 4,
        CatLandXML = 1u << 5,
        CatCivil = 1u << 6,
        CatImage = 1u << 7,
        CatTexture = 1u << 8,
    };
    Q_DECLARE_FLAGS(FileCats, FileCat)

    // Extension and display name by type.
    static const QMap<FileExt, QPair<QString, QString>>& ExtRegistry();
    // Types and display name by category.
    static const QMap<FileCat, QPair<FileExts, QString>>& CatRegistry();
    static const QList<FileExt>& RegisteredFileExts();
    static const QList<FileCat>& RegisteredFileCats();

    static QString DisplayName(FileExt ext);
    static QString DisplayName(FileCat cat);

    // 0 for no suffix or an unknown one; the suffix is compared in lower case.
    static FileExt Extension(const QFileInfo& file);
    static FileExt Extension(const QString& path);
    static FileExts Extensions(FileCats cats);
    // The types of the paths that are existing files.
    static FileExts Extensions(const QStringList& paths);

    static QStringList ExtensionsAsText(FileExts exts, const QString& prefix);
    static QStringList ExtensionsAsText(FileCats cats, const QString& prefix);

    // "Title (*.a *.b)", or "(*.a *.b)" without a title; empty without a type.
    static QString QtNameFilter(FileExts exts, const QString& title);
    static QString QtNameFilter(FileExt ext);
    static QString QtNameFilter(FileCats cats, const QString& title);
    static QStringList QtNameFilter(FileExts exts);
    static QStringList QtNameFilter(FileCats cats);

    // The filter of every 3D model file the model loader reads.
    static const QString& ModelFilesFilter();
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FileExtensionRegistry::FileExts)
Q_DECLARE_OPERATORS_FOR_FLAGS(FileExtensionRegistry::FileCats)

} // namespace orv
