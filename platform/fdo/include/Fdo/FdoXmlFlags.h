/*
 * Plain option holders that callers fill and pass to the XML serialisers. They store a namespace
 * URL, an error level and a name adjustment switch, and the derived class adds two settings for
 * spatial contexts. Nothing here acts on the values or checks one against another; their effect
 * lies with the code that reads them.
 */
#pragma once
// Options of the XML serialisers.
#include "Fdo/FdoIDisposable.h"

#include <string>

/// Namespace URL of FDO feature schemas; a schema's namespace is this URL, "/" and its name.
#define FDO_FEATURE_SCHEMA_URL L"http://fdo.osgeo.org/schemas/feature"

class FDOAPI_EXPORT FdoXmlFlags : public FdoIDisposable {
public:
    enum ErrorLevel {
        ErrorLevel_High = 0,
        ErrorLevel_Normal = 1,
        ErrorLevel_Low = 2,
        ErrorLevel_VeryLow = 3
    };

    // Leaving out `url` gives the FDO feature schema URL, while passing null gives an empty one.
    static FdoXmlFlags* Create(FdoString* url = FDO_FEATURE_SCHEMA_URL,
                               ErrorLevel errorLevel = ErrorLevel_Normal, bool nameAdjust = true);

    // The pointer refers to the string held here, so it is good only until the next SetUrl or the
    // end of this object.
    FdoString* GetUrl() const { return m_url.c_str(); }
    // Null is stored as empty text, since a std::wstring cannot be assigned from a null pointer;
    // it does not bring back the default URL.
    void SetUrl(FdoString* value) { m_url = value ? value : L""; }
    ErrorLevel GetErrorLevel() const { return m_errorLevel; }
    void SetErrorLevel(ErrorLevel value) { m_errorLevel = value; }
    bool GetNameAdjust() const { return m_nameAdjust; }
    void SetNameAdjust(bool value) { m_nameAdjust = value; }

protected:
    FdoXmlFlags(FdoString* url, ErrorLevel errorLevel, bool nameAdjust)
        : m_url(url ? url : L""), m_errorLevel(errorLevel), m_nameAdjust(nameAdjust) {}
    ~FdoXmlFlags() override = default;

private:
    std::wstring m_url;
    ErrorLevel m_errorLevel;
    bool m_nameAdjust;
};

// Because it derives from FdoXmlFlags, one object carries both the general options and those for
// spatial contexts.
class FDOAPI_EXPORT FdoXmlSpatialContextFlags : public FdoXmlFlags {
public:
    enum ConflictOption {
        ConflictOption_Add = 0,
        ConflictOption_Update = 1,
        ConflictOption_Skip = 2,
        ConflictOption_Fail = 3
    };

    static FdoXmlSpatialContextFlags* Create(FdoString* url = FDO_FEATURE_SCHEMA_URL,
                                             ErrorLevel errorLevel = ErrorLevel_Normal,
                                             bool nameAdjust = true,
                                             ConflictOption conflictOption = ConflictOption_Add,
                                             bool includeDefault = false);

    ConflictOption GetConflictOption() const { return m_conflictOption; }
    void SetConflictOption(ConflictOption value) { m_conflictOption = value; }
    bool GetIncludeDefault() const { return m_includeDefault; }
    void SetIncludeDefault(bool value) { m_includeDefault = value; }

protected:
    FdoXmlSpatialContextFlags(FdoString* url, ErrorLevel errorLevel, bool nameAdjust,
                              ConflictOption conflictOption, bool includeDefault)
        : FdoXmlFlags(url, errorLevel, nameAdjust), m_conflictOption(conflictOption),
          m_includeDefault(includeDefault) {}
    ~FdoXmlSpatialContextFlags() override = default;

private:
    ConflictOption m_conflictOption;
    bool m_includeDefault;
};
