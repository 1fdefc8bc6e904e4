#pragma once

#include <map>
#include <string>

#include "svcore/runtime/Enumerate.h"
#include "townweave/TownweaveExport.h"
#include "townweave/styles/CatalogueType.h"
#include "townweave/styles/SP.h"
#include "townweave/styles/StyleParameter.h"

namespace Townweave {
namespace APIStyles {

// What every style has: its id, the id of the catalogue that holds it, a display name, and a
// bag of named parameters kept in name order. The destructor is not virtual (styles are
// destroyed as their own class); it is protected so that nobody deletes one through the base.
class TOWNWEAVE_EXPORT StyleBase {
public:
    using Parameters = std::map<std::wstring, StyleParameter>;

    std::wstring id;
    std::wstring catId;
    std::wstring name;

    // The catalogue id, ":" and the style id.
    std::wstring getRefID() const;
    void setName(const std::wstring& newName);
    void setID(const std::wstring& newId);
    // Reserved to the catalogue record that holds the style.
    void setCatID(const std::wstring& newCatId);

    const Parameters& parameters() const { return m_parameters; }
    // Null when the style has no parameter of that name.
    const StyleParameter* parameter(const std::wstring& parameterName) const;
    void setParameter(const std::wstring& parameterName, StyleParameter::Type type,
                      const std::wstring& value);
    bool removeParameter(const std::wstring& parameterName);
    void setParameters(Parameters parameters);
    // A relative file parameter names a file below this folder (the styles folder the style
    // was read from); empty: relative names are taken as they are.
    const std::wstring& fileBase() const { return m_fileBase; }
    void setFileBase(const std::wstring& folder);

    // Name and parameters of another style of the same kind; id, catalogue id and the folder
    // file parameters are found in stay.
    void assignValues(const StyleBase& other);

    virtual CatalogueType catalogueType() const = 0;
    virtual const wchar_t* typeName() const = 0;
    // A new copy, destroyed as its own class by the shared pointer.
    virtual SP<StyleBase> cloneShared() const = 0;
    // False when the id or name is empty, or a file parameter names no file; each problem is
    // pushed into the sink (may be null) as one text. No flags are defined: pass 0.
    virtual bool isValid(orv::IEnumerate<const wchar_t*>* sink, int flags) const;

protected:
    StyleBase(const std::wstring& styleId, const std::wstring& styleName);
    StyleBase(const StyleBase& other);
    StyleBase& operator=(const StyleBase& other);
    ~StyleBase();

private:
    Parameters m_parameters;
    std::wstring m_fileBase;
};

} // namespace APIStyles
} // namespace Townweave
