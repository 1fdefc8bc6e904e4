#pragma once

#include "svdata/SvDataExport.h"

#include "featuredb/ColumnDef.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orv {

// Display data of one class or attribute.
struct SchemaDisplay {
    std::wstring displayName;
    std::wstring category;
    std::wstring icon;
    std::wstring toolTip;
    bool unitOfLength = false;
    std::int64_t priority = 0;
};

struct SchemaColumn {
    std::wstring name;
    fdo::ColumnDef::DataType type = fdo::ColumnDef::String;
    SchemaDisplay display;
};

struct SchemaClass {
    std::wstring name;
    int type = 0;
    // fdo::ColumnDef::GeometricType bits; 0 for a table without geometry.
    int geometryTypes = 0;
    SchemaDisplay display;
    std::vector<SchemaColumn> columns;
};

// The schema template: the class list in class-id order with its columns, and the display
// data of classes and attributes. A model keeps the template it was made from in its files
// folder (Database::SchemaInfoPath).
class SVDATA_EXPORT SchemaInfo {
public:
    static const wchar_t* const DefaultSchemaFileName;
    // The file extension of schema templates, without the leading dot (for file filters).
    static const wchar_t* const SchemaExt;
    // The compiled-in default template (UTF-8).
    static const char* DefaultTemplateText();

    // False with a message for a malformed template; names with control characters,
    // duplicate classes or columns and unknown types are refused.
    bool Parse(const std::string& utf8, std::wstring* error = nullptr);
    bool Load(const std::wstring& path, std::wstring* error = nullptr);

    const std::vector<SchemaClass>& classes() const { return m_classes; }
    const SchemaClass* findClass(const std::wstring& name) const;

    // By class or attribute name; empty texts when unknown.
    std::wstring displayName(const std::wstring& name) const;
    std::wstring category(const std::wstring& name) const;
    std::wstring icon(const std::wstring& name) const;
    std::wstring toolTip(const std::wstring& name) const;
    bool isUnitOfLength(const std::wstring& attribute) const;
    std::int64_t priority(const std::wstring& name) const;

    // An attribute as the class lists it: classes share column names (_Height of buildings
    // and of barriers) with display data of their own. An attribute the class does not list
    // is looked up by name alone.
    const SchemaDisplay* findAttribute(const std::wstring& className,
                                       const std::wstring& attribute) const;
    std::wstring displayName(const std::wstring& className, const std::wstring& attribute) const;
    std::wstring category(const std::wstring& className, const std::wstring& attribute) const;
    bool isUnitOfLength(const std::wstring& className, const std::wstring& attribute) const;
    std::int64_t priority(const std::wstring& className, const std::wstring& attribute) const;

private:
    const SchemaDisplay* find(const std::wstring& name) const;

    std::vector<SchemaClass> m_classes;
    std::map<std::wstring, SchemaDisplay> m_attributes;
};

} // namespace orv
