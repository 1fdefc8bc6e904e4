#include "ProviderReaders.h"

#include "ProviderText.h"

#include "Fdo/FdoPtr.h"

#include <algorithm>
#include <cstdlib>
#include <cwchar>

namespace provider_support {

bool MemorySource::Next(Row& row) {
    if (m_pos >= m_rows.size())
        return false;
    row = std::move(m_rows[m_pos++]);
    return true;
}

void MemorySource::Close() {
    m_rows.clear();
    m_pos = 0;
}

namespace {

// The failures of the getters, out of line: the getters run for every value read, and the
// building of these messages would give each of them a larger frame.
[[noreturn]] __attribute__((noinline)) void NoSuchProperty(FdoString* name) {
    ThrowCommand(L"The reader has no property '" + std::wstring(name ? name : L"") + L"'.");
}

[[noreturn]] __attribute__((noinline)) void IndexOutOfRange(FdoInt32 i) {
    ThrowCommand(L"Property index " + std::to_wstring(i) + L" is out of range.");
}

[[noreturn]] __attribute__((noinline)) void NotOnRow() {
    ThrowCommand(L"The reader is not on a row.");
}

// Text of ASCII characters only (most names and codes) into `out`, whose buffer is reused from
// row to row; false for any other text, with `out` to be written anew.
bool AsciiToWide(const std::string& text, std::wstring& out) {
    const size_t n = text.size();
    if (out.size() != n)
        out.resize(n);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    wchar_t* dst = &out[0];
    unsigned char any = 0;
    for (size_t i = 0; i < n; ++i) {
        any |= in[i];
        dst[i] = static_cast<wchar_t>(in[i]);
    }
    return (any & 0x80) == 0;
}

} // namespace

template <class Base> FdoInt32 ReaderBase<Base>::Index(FdoString* name) {
    // Called for every value read by name, with names of a few characters: most columns differ
    // at the first one, and the library's comparison takes the rest several characters at once.
    if (name) {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const wchar_t* column = m_columns[i].name.c_str();
            if (*column == *name && std::wcscmp(column, name) == 0)
                return static_cast<FdoInt32>(i);
        }
    }
    NoSuchProperty(name);
}

template <class Base> const Cell& ReaderBase<Base>::At(FdoInt32 i) {
    if (i < 0 || static_cast<size_t>(i) >= m_columns.size())
        IndexOutOfRange(i);
    if (!m_onRow)
        NotOnRow();
    return m_row[static_cast<size_t>(m_columns[static_cast<size_t>(i)].cell)];
}

template <class Base>
__attribute__((noinline)) void ReaderBase<Base>::NotA(FdoInt32 i, const wchar_t* what) {
    ThrowCommand(L"The value of property '" + m_columns[static_cast<size_t>(i)].name + L"' is " +
                 what + L".");
}

template <class Base> const Cell& ReaderBase<Base>::NotNull(FdoInt32 i) {
    const Cell& c = At(i);
    if (c.kind == Cell::Null)
        NotA(i, L"null");
    return c;
}

template <class Base> int64_t ReaderBase<Base>::Integer(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == Cell::Int)
        return c.i;
    if (c.kind == Cell::Real)
        return static_cast<int64_t>(c.d);
    if (c.kind == Cell::Text && m_typing == ValueTyping::Dynamic)
        return std::strtoll(c.bytes.c_str(), nullptr, 10);
    NotA(i, L"no number");
}

template <class Base> double ReaderBase<Base>::Real(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == Cell::Int)
        return static_cast<double>(c.i);
    if (c.kind == Cell::Real)
        return c.d;
    if (c.kind == Cell::Text && m_typing == ValueTyping::Dynamic)
        return TextToReal(c.bytes.c_str());
    NotA(i, L"no number");
}

template <class Base> bool ReaderBase<Base>::GetBoolean(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == Cell::Text && m_typing == ValueTyping::Dynamic)
        return c.bytes == "1" || c.bytes == "true" || c.bytes == "TRUE" || c.bytes == "True";
    return Integer(i) != 0;
}

template <class Base> FdoDateTime ReaderBase<Base>::GetDateTime(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind == Cell::Date)
        return c.dt;
    FdoDateTime dt;
    if (c.kind != Cell::Text || m_typing != ValueTyping::Dynamic || !TextToDateTime(c.bytes, dt))
        NotA(i, L"no date or time");
    return dt;
}

template <class Base> FdoString* ReaderBase<Base>::GetString(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind != Cell::Text && m_typing != ValueTyping::Dynamic)
        NotA(i, L"no text");
    size_t k = static_cast<size_t>(i);
    if (!m_textValid[k]) {
        if (c.kind == Cell::Int)
            m_texts[k] = std::to_wstring(c.i);
        else if (c.kind == Cell::Real)
            m_texts[k] = FromUtf8(RealText("%f", c.d));
        else if (!AsciiToWide(c.bytes, m_texts[k]))
            FromUtf8(c.bytes, m_texts[k]);
        m_textValid[k] = true;
    }
    return m_texts[k].c_str();
}

template <class Base> FdoLOBValue* ReaderBase<Base>::GetLOB(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind != Cell::Blob && m_typing != ValueTyping::Dynamic)
        NotA(i, L"no large object");
    FdoPtr<FdoByteArray> bytes = FdoByteArray::Create(
        reinterpret_cast<const FdoByte*>(c.bytes.data()), static_cast<FdoInt32>(c.bytes.size()));
    if (m_columns[static_cast<size_t>(i)].type == FdoDataType_CLOB)
        return FdoCLOBValue::Create(bytes);
    return FdoBLOBValue::Create(bytes);
}

template <class Base> const Cell& ReaderBase<Base>::Geometry(FdoInt32 i) {
    const Cell& c = NotNull(i);
    if (c.kind != Cell::Blob ||
        (m_typing == ValueTyping::Declared && !m_columns[static_cast<size_t>(i)].geometry))
        NotA(i, L"no geometry");
    return c;
}

template <class Base> FdoByteArray* ReaderBase<Base>::GetGeometry(FdoInt32 i) {
    const Cell& c = Geometry(i);
    return FdoByteArray::Create(reinterpret_cast<const FdoByte*>(c.bytes.data()),
                                static_cast<FdoInt32>(c.bytes.size()));
}

template <class Base> bool ReaderBase<Base>::ReadNext() {
    std::fill(m_textValid.begin(), m_textValid.end(), false);
    m_onRow = m_source && m_source->Next(m_row);
    return m_onRow;
}

template <class Base> void ReaderBase<Base>::Close() {
    m_onRow = false;
    if (m_source)
        m_source->Close();
    m_source.reset();
}

template class ReaderBase<FdoIFeatureReader>;
template class ReaderBase<FdoIDataReader>;

FdoClassDefinition* FeatureReader::GetClassDefinition() {
    if (!m_class && m_makeClass) {
        m_class = m_makeClass();
        m_makeClass = nullptr;
    }
    return FdoSafeAddRef(m_class);
}

const FdoByte* FeatureReader::GetGeometry(FdoInt32 index, FdoInt32* count) {
    const Cell& c = Geometry(index);
    if (count)
        *count = static_cast<FdoInt32>(c.bytes.size());
    return reinterpret_cast<const FdoByte*>(c.bytes.data());
}

void FeatureReader::GetDirectValue(FdoInt32 index, FdoDirectValue& value) {
    const Cell& c = At(index);
    value.integer = 0;
    value.real = 0;
    value.data = nullptr;
    value.size = 0;
    switch (c.kind) {
    case Cell::Int:
        value.kind = FdoDirectValue::Integer;
        value.integer = c.i;
        break;
    case Cell::Real:
        value.kind = FdoDirectValue::Double;
        value.real = c.d;
        break;
    case Cell::Text:
    case Cell::Blob:
        value.kind = c.kind == Cell::Text ? FdoDirectValue::Text : FdoDirectValue::Bytes;
        value.data = c.bytes.c_str();
        value.size = static_cast<FdoInt32>(c.bytes.size());
        break;
    case Cell::Date:
        value.kind = FdoDirectValue::DateTime;
        value.dateTime = c.dt;
        break;
    default:
        value.kind = FdoDirectValue::Null;
        break;
    }
}

FdoString* DataReader::GetPropertyName(FdoInt32 index) {
    if (index < 0 || static_cast<size_t>(index) >= m_columns.size())
        ThrowCommand(L"Property index " + std::to_wstring(index) + L" is out of range.");
    return m_columns[static_cast<size_t>(index)].name.c_str();
}

void CheckContextPosition(size_t pos, size_t count) {
    if (pos == 0 || pos > count)
        ThrowCommand(L"The reader is not on a spatial context.");
}

FdoByteArray* ExtentOf(const SpatialContextInfo& sc) {
    if (!sc.hasExtent)
        return nullptr;
    return FdoByteArray::Create(sc.extent.data(), static_cast<FdoInt32>(sc.extent.size()));
}

} // namespace provider_support
