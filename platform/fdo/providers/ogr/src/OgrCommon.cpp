#include "OgrCommon.h"

#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoIConnection.h"

#include <cpl_error.h>

namespace ogr_provider {

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const char* text) {
    std::wstring out;
    if (!text)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char c = *p;
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0) {
            out += L'\xFFFD';
            ++p;
            continue;
        }
        uint32_t cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= n; ++k) {
            if ((p[k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += L'\xFFFD';
            ++p;
            continue;
        }
        out += static_cast<wchar_t>(cp);
        p += n + 1;
    }
    return out;
}

void ThrowCommand(const std::wstring& message) {
    throw FdoCommandException::Create(message.c_str());
}

void ThrowConnection(const std::wstring& message) {
    throw FdoConnectionException::Create(message.c_str());
}

namespace {
void CPL_STDCALL Collect(CPLErr level, CPLErrorNum, const char* message) {
    auto* last = static_cast<std::string*>(CPLGetErrorHandlerUserData());
    if (last && level >= CE_Failure && message)
        *last = message;
}
} // namespace

GdalErrors::GdalErrors() {
    CPLPushErrorHandlerEx(Collect, &m_last);
}

GdalErrors::~GdalErrors() {
    CPLPopErrorHandler();
}

bool LiteralToCell(FdoExpression* e, Cell& c) {
    c = Cell();
    if (auto* g = dynamic_cast<FdoGeometryValue*>(e)) {
        FdoByteArray* a = g->GetGeometry();
        if (a) {
            c.kind = Cell::Blob;
            c.b.assign(a->GetData(), a->GetData() + a->GetCount());
            a->Release();
        }
        return true;
    }
    auto* dv = dynamic_cast<FdoDataValue*>(e);
    if (!dv)
        return false;
    if (dv->IsNull())
        return true;
    switch (dv->GetDataType()) {
    case FdoDataType_Boolean:
        c.kind = Cell::Int;
        c.i = static_cast<FdoBooleanValue*>(dv)->GetBoolean() ? 1 : 0;
        return true;
    case FdoDataType_Byte:
        c.kind = Cell::Int;
        c.i = static_cast<FdoByteValue*>(dv)->GetByte();
        return true;
    case FdoDataType_Int16:
        c.kind = Cell::Int;
        c.i = static_cast<FdoInt16Value*>(dv)->GetInt16();
        return true;
    case FdoDataType_Int32:
        c.kind = Cell::Int;
        c.i = static_cast<FdoInt32Value*>(dv)->GetInt32();
        return true;
    case FdoDataType_Int64:
        c.kind = Cell::Int;
        c.i = static_cast<FdoInt64Value*>(dv)->GetInt64();
        return true;
    case FdoDataType_Double:
        c.kind = Cell::Real;
        c.d = static_cast<FdoDoubleValue*>(dv)->GetDouble();
        return true;
    case FdoDataType_Decimal:
        c.kind = Cell::Real;
        c.d = static_cast<FdoDecimalValue*>(dv)->GetDecimal();
        return true;
    case FdoDataType_Single:
        c.kind = Cell::Real;
        c.d = static_cast<FdoSingleValue*>(dv)->GetSingle();
        return true;
    case FdoDataType_String:
        c.kind = Cell::Text;
        c.s = static_cast<FdoStringValue*>(dv)->GetString();
        return true;
    case FdoDataType_DateTime:
        c.kind = Cell::Date;
        c.dt = static_cast<FdoDateTimeValue*>(dv)->GetDateTime();
        return true;
    case FdoDataType_BLOB:
    case FdoDataType_CLOB: {
        FdoByteArray* a = static_cast<FdoLOBValue*>(dv)->GetData();
        c.kind = Cell::Blob;
        if (a) {
            c.b.assign(a->GetData(), a->GetData() + a->GetCount());
            a->Release();
        }
        return true;
    }
    }
    return false;
}

} // namespace ogr_provider
