#pragma once
#include "Fdo/FdoIDisposable.h"

#include <vector>

/// Reference-counted array of bytes (FGF and WKB geometry, large objects).
class FDOAPI_EXPORT FdoByteArray : public FdoIDisposable {
public:
    static FdoByteArray* Create();
    static FdoByteArray* Create(FdoInt32 initialCapacity);
    /// A copy of `count` bytes; a null `data` with a positive count is refused.
    static FdoByteArray* Create(const FdoByte* data, FdoInt32 count);
    /// Appends to `array` (a new array when null) and returns the array to keep
    /// using; the reference passes through.
    static FdoByteArray* Append(FdoByteArray* array, FdoByte value);
    static FdoByteArray* Append(FdoByteArray* array, FdoInt32 count, const FdoByte* data);
    static FdoByteArray* SetSize(FdoByteArray* array, FdoInt32 size);

    FdoInt32 GetCount() const { return static_cast<FdoInt32>(m_data.size()); }
    FdoByte* GetData() { return m_data.data(); }
    const FdoByte* GetData() const { return m_data.data(); }
    FdoByte& operator[](FdoInt32 i) { return m_data[static_cast<size_t>(i)]; }
    const FdoByte& operator[](FdoInt32 i) const { return m_data[static_cast<size_t>(i)]; }
    void Clear() { m_data.clear(); }

protected:
    FdoByteArray() = default;
    ~FdoByteArray() override = default;

private:
    std::vector<FdoByte> m_data;
};
