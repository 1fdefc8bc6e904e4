#pragma once

#include "svdata/DatabaseObject.h"

namespace orv {

// Where imported features come from. A password in a connection string is never stored:
// whatever way the connection string was set, the record keeps the sentinel in its place (a
// malformed string from its first password key to its end).
class SVDATA_EXPORT DataSource : public DatabaseObject {
public:
    static constexpr const wchar_t* CONNECTION_PASSWORD_SENTINEL = L"********";

    static constexpr const wchar_t* GUID = L"_GUID";
    static constexpr const wchar_t* DataProviderGUID = L"_DataProviderGUID";
    static constexpr const wchar_t* DateOfImport = L"_DateOfImport";
    static constexpr const wchar_t* Name = L"_Name";
    static constexpr const wchar_t* Description = L"_Description";
    static constexpr const wchar_t* ConnectionString = L"_ConnectionString";
    static constexpr const wchar_t* TargetClassName = L"_TargetClassName";
    static constexpr const wchar_t* SourceCS = L"_SourceCS";
    static constexpr const wchar_t* PosCS = L"_PosCS";
    static constexpr const wchar_t* AnchorType = L"_AnchorType";
    static constexpr const wchar_t* RenderPriority = L"_RenderPriority";
    static constexpr const wchar_t* Visibility = L"_Visibility";
    static constexpr const wchar_t* Link = L"_Link";
    static constexpr const wchar_t* ToolTip = L"_ToolTip";
    static constexpr const wchar_t* Config = L"_Config";
    static constexpr const wchar_t* _ToolTip = L"_ToolTip";

    static const wchar_t* ClassName() { return L"DataSources"; }

    explicit DataSource(Database* db) : DatabaseObject(db, ClassName()) {}
    explicit DataSource(const std::shared_ptr<Database>& db) : DatabaseObject(db, ClassName()) {}

    std::wstring getGUID() const { return getStringValue(GUID); }
    void setGUID(const std::wstring& v) { setValue(GUID, v); }
    std::wstring getName() const { return getStringValue(Name); }
    void setName(const std::wstring& v) { setValue(Name, v); }
    std::wstring getConnectionString() const { return getStringValue(ConnectionString); }
    // Stores the string with its password replaced by the sentinel.
    void setConnectionString(const std::wstring& v);
    std::wstring getLink() const { return getStringValue(Link); }
    std::wstring getToolTip() const { return getStringValue(ToolTip); }
    // Three nullable doubles: position, offset, rotation, scaling.
    bool getPosition(double xyz[3]) const { return getVector(L"_Position", xyz); }
    void setPosition(const double xyz[3]) { setVector(L"_Position", xyz); }
    bool getOffset(double xyz[3]) const { return getVector(L"_Offset", xyz); }
    void setOffset(const double xyz[3]) { setVector(L"_Offset", xyz); }
    bool getRotation(double xyz[3]) const { return getVector(L"_Rotation", xyz); }
    void setRotation(const double xyz[3]) { setVector(L"_Rotation", xyz); }
    bool getScaling(double xyz[3]) const { return getVector(L"_Scaling", xyz); }
    void setScaling(const double xyz[3]) { setVector(L"_Scaling", xyz); }

    static FdoFilter* CreateFilterByGUID(const std::wstring& guid);

    // Reads the user ("User", "Username", "UID", "User Id") and password ("Password", "Pwd",
    // "Passwd", "Pass") of a "key=value;..." connection string (values may be in double
    // quotes); keys ignore case.
    static void extractConnectionCredentials(const std::wstring& connection, bool& hasUser,
                                             std::wstring& user, bool& hasPassword,
                                             std::wstring& password);
    // The string with the user and password values replaced; a null pointer keeps that value.
    static std::wstring replaceConnectionCredentials(const std::wstring& connection,
                                                     const wchar_t* user, const wchar_t* password);

    // The connection string as a record stores it: non-empty passwords replaced by the
    // sentinel.
    static std::wstring StoredForm(const std::wstring& connection);

protected:
    void prepareWrite() override;

private:
    // NaN for a null part; true when all three are present.
    bool getVector(const std::wstring& prefix, double xyz[3]) const;
    void setVector(const std::wstring& prefix, const double xyz[3]);
};

} // namespace orv
