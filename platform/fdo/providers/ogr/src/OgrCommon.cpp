#include "OgrCommon.h"

#include "Fdo/FdoStringUtility.h"

#include "Fdo/FdoGeometryValue.h"
#include "Fdo/FdoIConnection.h"

#include <cpl_error.h>

namespace ogr_provider {

std::string ToUtf8(const std::wstring& text) {
    return FdoStringUtility::Utf8FromUnicode(text);
}

std::wstring FromUtf8(const char* text) {
    return FdoStringUtility::UnicodeFromUtf8(text);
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
