/*
 * Models, in memory, how feature classes map onto ODBC tables and columns, and writes that model
 * as XML. A schema mapping holds class mappings, a class mapping holds one table and a collection
 * of property mappings, and a data property mapping holds one column. Getters for these parts add
 * a reference for the caller, so an edit through the returned object reaches the mapping itself.
 * Column names for point geometry are plain strings instead of column objects.
 */
#pragma once
// Schema-mapping overrides of the ODBC provider: which table holds a class,
// which column a property, and which ordinate columns make a point geometry.
#include "Fdo/FdoPhysicalSchemaMapping.h"

// Carries nothing beyond the name it inherits; the separate type keeps a table from being passed
// where a column is expected.
class FDOAPI_EXPORT FdoOdbcOvTable : public FdoPhysicalElementMapping {
public:
    static FdoOdbcOvTable* Create(FdoString* name = L"");

protected:
    explicit FdoOdbcOvTable(FdoString* name) : FdoPhysicalElementMapping(name) {}
    ~FdoOdbcOvTable() override = default;
};

class FDOAPI_EXPORT FdoOdbcOvColumn : public FdoPhysicalElementMapping {
public:
    static FdoOdbcOvColumn* Create(FdoString* name = L"");

protected:
    explicit FdoOdbcOvColumn(FdoString* name) : FdoPhysicalElementMapping(name) {}
    ~FdoOdbcOvColumn() override = default;
};

class FDOAPI_EXPORT FdoOdbcOvPropertyDefinition : public FdoPhysicalElementMapping {
public:
    // Pure virtual so that code holding only this base type, as the items of a class's collection
    // do, can write a data or a geometric mapping without knowing which it has.
    virtual void WriteXml(FdoXmlWriter* writer) = 0;

protected:
    explicit FdoOdbcOvPropertyDefinition(FdoString* name) : FdoPhysicalElementMapping(name) {}
    ~FdoOdbcOvPropertyDefinition() override = default;
};

class FDOAPI_EXPORT FdoOdbcOvDataPropertyDefinition : public FdoOdbcOvPropertyDefinition {
public:
    static FdoOdbcOvDataPropertyDefinition* Create(FdoString* name = L"");
    /// The column with a reference, or null.
    FdoOdbcOvColumn* GetColumn() const { return FdoSafeAddRef(m_column); }
    void SetColumn(FdoOdbcOvColumn* column);
    void WriteXml(FdoXmlWriter* writer) override;

protected:
    explicit FdoOdbcOvDataPropertyDefinition(FdoString* name) : FdoOdbcOvPropertyDefinition(name) {}
    // Gives up the reference held on the column; a caller that got the column from GetColumn still
    // has its own and can go on using it.
    ~FdoOdbcOvDataPropertyDefinition() override { FDO_SAFE_RELEASE(m_column); }

private:
    FdoOdbcOvColumn* m_column = nullptr;
};

/// How a geometric property is stored.
enum FdoSmOvGeometricContentType {
    // The state of a new geometric mapping, before a caller picks a storage form.
    FdoSmOvGeometricContentType_Default = 0,
    /// Point geometry built from X, Y and optional Z columns.
    FdoSmOvGeometricContentType_OrdinateColumns = 6
};

class FDOAPI_EXPORT FdoOdbcOvGeometricPropertyDefinition : public FdoOdbcOvPropertyDefinition {
public:
    static FdoOdbcOvGeometricPropertyDefinition* Create(FdoString* name = L"");
    FdoSmOvGeometricContentType GetGeometricContentType() const { return m_contentType; }
    // Independent of the column names: naming X and Y columns does not switch the type to
    // OrdinateColumns, so a caller building a point mapping sets both.
    void SetGeometricContentType(FdoSmOvGeometricContentType v) { m_contentType = v; }
    // Points into this object's own string, so the text is good only until the name is set again
    // or the object goes away; copy it to keep it longer. The same holds for Y and Z.
    FdoString* GetXColumnName() const { return m_x.c_str(); }
    // Null is stored as an empty name, because building a std::wstring from a null pointer is
    // undefined; the getter therefore returns a valid pointer in that case too.
    void SetXColumnName(FdoString* v) { m_x = v ? v : L""; }
    FdoString* GetYColumnName() const { return m_y.c_str(); }
    void SetYColumnName(FdoString* v) { m_y = v ? v : L""; }
    /// Empty when the geometry has no Z.
    FdoString* GetZColumnName() const { return m_z.c_str(); }
    void SetZColumnName(FdoString* v) { m_z = v ? v : L""; }
    void WriteXml(FdoXmlWriter* writer) override;

protected:
    explicit FdoOdbcOvGeometricPropertyDefinition(FdoString* name)
        : FdoOdbcOvPropertyDefinition(name) {}
    ~FdoOdbcOvGeometricPropertyDefinition() override = default;

private:
    FdoSmOvGeometricContentType m_contentType = FdoSmOvGeometricContentType_Default;
    std::wstring m_x, m_y, m_z;
};

// Holds the common base type, so data and geometric mappings share one ordered list and are looked
// up by name with the same exact comparison.
typedef FdoPhysicalElementMappingCollection<FdoOdbcOvPropertyDefinition>
    FdoOdbcOvPropertyDefinitionCollection;

class FDOAPI_EXPORT FdoOdbcOvClassDefinition : public FdoPhysicalElementMapping {
public:
    static FdoOdbcOvClassDefinition* Create(FdoString* name = L"");
    /// The property overrides with a reference; changing them changes the class.
    FdoOdbcOvPropertyDefinitionCollection* GetProperties() const {
        return FdoSafeAddRef(m_properties);
    }
    // Adds a reference that the caller must release; null when the class has no table override.
    FdoOdbcOvTable* GetTable() const { return FdoSafeAddRef(m_table); }
    void SetTable(FdoOdbcOvTable* table);
    /// One "complexType" element named "<class>Type".
    void WriteXml(FdoXmlWriter* writer);

protected:
    explicit FdoOdbcOvClassDefinition(FdoString* name);
    ~FdoOdbcOvClassDefinition() override;

private:
    FdoOdbcOvPropertyDefinitionCollection* m_properties = nullptr;
    FdoOdbcOvTable* m_table = nullptr;
};

typedef FdoPhysicalElementMappingCollection<FdoOdbcOvClassDefinition> FdoOdbcOvClassCollection;

/// Namespace of the ODBC provider's mapping elements.
#define FDO_ODBC_OV_XMLNS L"http://fdoodbc.osgeo.org/schemas"

class FDOAPI_EXPORT FdoOdbcOvPhysicalSchemaMapping : public FdoPhysicalSchemaMapping {
public:
    static FdoOdbcOvPhysicalSchemaMapping* Create(FdoString* name = L"");
    /// "OSGeo.ODBC.3.x".
    FdoString* GetProvider() override;
    // Returns the live collection with a reference, not a copy: a class added to it becomes part
    // of this mapping and must still be there when the mapping is written.
    FdoOdbcOvClassCollection* GetClasses() const { return FdoSafeAddRef(m_classes); }
    void WriteXml(FdoXmlWriter* writer, FdoXmlFlags* flags) override;

protected:
    explicit FdoOdbcOvPhysicalSchemaMapping(FdoString* name);
    ~FdoOdbcOvPhysicalSchemaMapping() override;

private:
    FdoOdbcOvClassCollection* m_classes = nullptr;
};
