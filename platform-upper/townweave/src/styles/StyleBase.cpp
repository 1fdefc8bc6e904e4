/*
 * Stores a style's id, catId, name and typed parameters, and checks on request whether they are
 * usable. The setters accept values unchecked, so an empty id or a missing file shows up only in
 * isValid. Relative file parameters are looked up in the folder given to setFileBase, which has to
 * be set before that check.
 */
#include "townweave/styles/StyleBase.h"

#include <utility>

#include "svcore/files/File.h"

namespace Townweave {
namespace APIStyles {

StyleBase::StyleBase(const std::wstring& styleId, const std::wstring& styleName)
    : id(styleId), name(styleName) {}

StyleBase::StyleBase(const StyleBase& other) = default;
StyleBase& StyleBase::operator=(const StyleBase& other) = default;
StyleBase::~StyleBase() = default;

// With catId "12" and id "wall" this gives "12:wall"; an empty catId still leaves the colon.
std::wstring StyleBase::getRefID() const {
    return catId + L":" + id;
}

void StyleBase::setName(const std::wstring& newName) {
    name = newName;
}

void StyleBase::setID(const std::wstring& newId) {
    id = newId;
}

void StyleBase::setCatID(const std::wstring& newCatId) {
    catId = newCatId;
}

// The pointer leads into m_parameters, so it must not be kept past removeParameter, setParameters
// or assignValues.
const StyleParameter* StyleBase::parameter(const std::wstring& parameterName) const {
    auto it = m_parameters.find(parameterName);
    return it == m_parameters.end() ? nullptr : &it->second;
}

void StyleBase::setParameter(const std::wstring& parameterName, StyleParameter::Type type,
                             const std::wstring& value) {
    StyleParameter& p = m_parameters[parameterName];
    p.type = type;
    p.value = value;
}

bool StyleBase::removeParameter(const std::wstring& parameterName) {
    return m_parameters.erase(parameterName) != 0;
}

void StyleBase::setParameters(Parameters parameters) {
    m_parameters = std::move(parameters);
}

void StyleBase::setFileBase(const std::wstring& folder) {
    m_fileBase = folder;
}

// The identity stays: id, catId and m_fileBase are not copied, so relative files now resolve
// against this style's own folder.
void StyleBase::assignValues(const StyleBase& other) {
    if (this == &other)
        return;
    name = other.name;
    m_parameters = other.m_parameters;
}

// Goes on after a failure so that the sink gets every message; with a null sink just the result
// tells.
bool StyleBase::isValid(orv::IEnumerate<const wchar_t*>* sink, int /*flags*/) const {
    bool valid = true;
    auto report = [&](const std::wstring& text) {
        valid = false;
        if (sink)
            sink->Enumerate(text.c_str());
    };
    if (id.empty())
        report(L"The style has no id.");
    if (name.empty())
        report(L"The style has no name.");
    for (const auto& entry : m_parameters) {
        if (entry.second.type != StyleParameter::File)
            continue;
        const std::wstring& value = entry.second.value;
        // An empty value is not joined to the base, and is reported below without a file lookup.
        const std::wstring path =
            value.empty() || orv::File::IsAbsolute(value) || m_fileBase.empty()
                ? value
                : orv::File::ConcatPaths(m_fileBase, value);
        if (value.empty() || !orv::File::IsFile(path))
            report(L"The file \"" + value + L"\" of parameter \"" + entry.first +
                   L"\" does not exist.");
    }
    return valid;
}

} // namespace APIStyles
} // namespace Townweave
