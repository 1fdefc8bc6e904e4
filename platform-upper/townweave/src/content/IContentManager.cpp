/*
 * Turns lists of component names into content ids and back, and decides which names and ids are
 * acceptable. An id joins its components with ':', and a ':' or '%' inside a component is escaped,
 * so a bare colon is a separator and nothing else. IsValidID decodes the id and holds the
 * components to IsValidName; ParentID decodes, drops the last component and encodes again. The
 * callback methods have empty bodies here, so an event does nothing by default.
 */
#include "townweave/content/IContentManager.h"

#include "svcore/text/Utf8.h"
#include "townweave/content/IContentManagerCallback.h"

namespace orv {

namespace {

constexpr std::size_t kMaxComponentBytes = 255;

bool IsControl(wchar_t c) {
    // Where wchar_t is signed, a negative value would pass `c < 0x20` and count as a control
    // character without the first test.
    return (c >= 0 && c < 0x20) || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

} // namespace

IContentManager::~IContentManager() = default;

bool IContentManager::IsValidName(const std::wstring& name) {
    if (name.empty() || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || IsControl(c))
            return false;
    // The limit counts encoded bytes, not characters: 100 characters of three bytes each make 300
    // and fail.
    return W2A_SLOW(name).size() <= kMaxComponentBytes;
}

bool IContentManager::IsValidID(const std::wstring& id) {
    if (id.empty())
        return true;
    // Only the two escapes Encode writes: every valid id is the one encoding of its
    // components, so ids compare as their components do.
    for (std::size_t i = 0; i < id.size(); ++i) {
        if (id[i] != L'%')
            continue;
        // compare stops at the end of the id, so a cut escape such as "a%3" is refused, and so is
        // a lower-case "%3a".
        if (id.compare(i, 3, L"%3A") != 0 && id.compare(i, 3, L"%25") != 0)
            return false;
    }
    std::vector<std::wstring> components;
    Decode(id, components);
    for (const std::wstring& component : components)
        if (!IsValidName(component))
            return false;
    return true;
}

void IContentManager::Encode(const std::vector<std::wstring>& components, std::wstring& id) {
    id.clear();
    // {"a:b", "50%"} becomes "a%3Ab:50%25". A list with one empty component gives the same empty
    // id as an empty list, and Decode returns the empty list for it.
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0)
            id += L':';
        for (wchar_t c : components[i]) {
            if (c == L'%')
                id += L"%25";
            else if (c == L':')
                id += L"%3A";
            else
                id += c;
        }
    }
}

void IContentManager::Decode(const std::wstring& id, std::vector<std::wstring>& components) {
    components.clear();
    if (id.empty())
        return;
    std::wstring current;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const wchar_t c = id[i];
        if (c == L':') {
            components.push_back(current);
            current.clear();
        } else if (c == L'%' && id.compare(i, 3, L"%3A") == 0) {
            current += L':';
            i += 2;
        } else if (c == L'%' && id.compare(i, 3, L"%25") == 0) {
            current += L'%';
            i += 2;
        } else {
            current += c;
        }
    }
    // The last component has no colon after it, so it is added here; "a:" gives "a" and an empty
    // component, which IsValidID refuses.
    components.push_back(current);
}

std::wstring IContentManager::ParentID(const std::wstring& id) {
    std::vector<std::wstring> components;
    Decode(id, components);
    if (!components.empty())
        components.pop_back();
    std::wstring parent;
    Encode(components, parent);
    return parent;
}

IContentManagerCallback::~IContentManagerCallback() = default;
void IContentManagerCallback::contentAdded(const std::wstring&) {}
void IContentManagerCallback::contentModified(const std::wstring&) {}
void IContentManagerCallback::contentWillBeRemoved(const std::wstring&) {}
void IContentManagerCallback::contentRemoved(const std::wstring&) {}
void IContentManagerCallback::libraryAdded(const std::wstring&) {}
void IContentManagerCallback::libraryWillBeRemoved(const std::wstring&) {}
void IContentManagerCallback::libraryRemoved(const std::wstring&) {}
void IContentManagerCallback::libraryRenamed(const std::wstring&, const std::wstring&) {}
void IContentManagerCallback::managerReset() {}

} // namespace orv
