#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "svcore/SvCoreExport.h"
#include "svcore/Vec.h"
#include "svcore/images/Color4B.h"
#include "svcore/runtime/DataArray.h"
#include "svcore/runtime/Enumerate.h"

namespace orv {

// Typed key/value store kept as texts, with one line-based text encoding. Import
// configurations are stored in this encoding, so its form is persistent: escapes and line
// forms must not change. Keys are written unescaped and must hold neither "=" nor a line
// feed. One bag is used by one thread at a time.
class SVCORE_EXPORT PropertyBag {
public:
    using Map = std::map<std::wstring, std::wstring>;

    PropertyBag();
    PropertyBag(const PropertyBag& other);
    PropertyBag& operator=(const PropertyBag& other);
    ~PropertyBag();

    unsigned Size() const;
    bool IsEmpty() const;
    bool Contains(const wchar_t* key) const;
    // Keys in order; stops when the sink returns false.
    void GetKeys(IEnumerate<const wchar_t*>& sink) const;

    void SetValue(const wchar_t* key, bool value);
    void SetValue(const wchar_t* key, int value);
    void SetValue(const wchar_t* key, int64_t value);
    void SetValue(const wchar_t* key, float value);
    void SetValue(const wchar_t* key, double value);
    void SetValue(const wchar_t* key, const std::wstring& value);
    void SetValue(const wchar_t* key, const wchar_t* value);
    void SetValue(const wchar_t* key, const Vec2d& value);
    void SetValue(const wchar_t* key, const Vec3d& value);
    void SetValue(const wchar_t* key, const Color4B& value);
    void SetValue(const wchar_t* key, const IDataArray<const std::wstring>& list);
    void SetValue(const wchar_t* key, const Map& map);

    // False when the key is missing (out unchanged) or its text does not read as the type.
    bool GetValue(const wchar_t* key, bool& out) const;
    bool GetValue(const wchar_t* key, int& out) const;
    bool GetValue(const wchar_t* key, int64_t& out) const;
    bool GetValue(const wchar_t* key, float& out) const;
    bool GetValue(const wchar_t* key, double& out) const;
    bool GetValue(const wchar_t* key, std::wstring& out) const;
    bool GetValue(const wchar_t* key, Vec2d& out) const;
    bool GetValue(const wchar_t* key, Vec3d& out) const;
    bool GetValue(const wchar_t* key, Color4B& out) const;
    bool GetValue(const wchar_t* key, IEnumerate<const wchar_t*>& list) const;
    bool GetValue(const wchar_t* key, Map& map) const;

    static std::wstring Encode(const PropertyBag& bag);
    static std::wstring Encode(const Map& map);
    static std::wstring Encode(const IDataArray<const std::wstring>& list);
    // A non-empty line without "=" fails and leaves the target empty.
    static bool Decode(const std::wstring& text, PropertyBag& bag);
    static bool Decode(const std::wstring& text, Map& map);
    static bool Decode(const std::wstring& text, IEnumerate<const wchar_t*>& list);
    static std::wstring Escape(const std::wstring& text);
    static std::wstring Unescape(const std::wstring& text);

private:
    // The value text, or null when the key is missing; valid until the bag changes.
    const wchar_t* GetValue(const wchar_t* key) const;
    void Store(const wchar_t* key, const std::wstring& text);

    Map m_values;
};

} // namespace orv
