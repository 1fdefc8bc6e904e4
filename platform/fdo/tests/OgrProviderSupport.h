/*
 * Small helpers that turn provider calls into plain values a test can compare. Open gives a
 * connection, Select runs a query on it and makes each row a map of text, and Column takes one
 * property out of those maps as a list. Open records a failure to connect in the running test,
 * while Select lets exceptions through, so a test that wants the message wraps the call in
 * ErrorOf. No state is kept between calls.
 */
#pragma once
// Helpers of the OGR provider tests: temporary folders, child programs,
// connections by provider name and rows read through a select.
#include "ProviderTestSupport.h"

#include "Fdo/FdoCommands.h"
#include "Fdo/FdoFgfGeometryFactory.h"

#include "svtest/Process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace ogr_test {

using provider_test::Connect;
using provider_test::ErrorOf;
using provider_test::Narrow;
using provider_test::Wide;

class TempDir : public provider_test::TempDir {
public:
    TempDir() : provider_test::TempDir("fdoogr") {}
};

using svtest::WriteText;

/// Runs a program by argument vector (no shell) with extra environment
/// entries ("NAME=value"); its exit status, -1 when it could not start.
inline int RunProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}) {
    return svtest::RunProcess(args, svtest::ProcessOptions().Env(env)).exitCode;
}

/// A loopback port nothing listens on.
inline int ClosedPort() {
    // Binding to port 0 lets the system pick a free port, and getsockname tells which one it
    // picked. The socket never listens and is closed again. The result is 0 if either call fails.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

/// An open connection, or a test failure.
inline FdoIConnection* Open(const wchar_t* provider, const std::wstring& connection) {
    FdoPtr<FdoIConnection> c = Connect(provider);
    c->SetConnectionString(connection.c_str());
    std::wstring error = ErrorOf([&] { c->Open(); });
    // A failed open is recorded without ending the test, and the connection is returned all the
    // same.
    EXPECT_EQ(error, L"");
    // Detach gives the reference to the caller, who has to hold it in an FdoPtr.
    return c.Detach();
}

/// Values of one row as text (geometry as FDO text, null as "<null>").
typedef std::map<std::wstring, std::wstring> TextRow;

// The columns come from the reader's own class definition, so a row holds what the select
// returned. A null filter selects everything.
inline std::vector<TextRow> Select(FdoIConnection* c, const std::wstring& cls, FdoFilter* filter) {
    FdoPtr<FdoISelect> select = static_cast<FdoISelect*>(c->CreateCommand(FdoCommandType_Select));
    select->SetFeatureClassName(cls.c_str());
    select->SetFilter(filter);
    FdoPtr<FdoIFeatureReader> reader = select->Execute();
    FdoPtr<FdoClassDefinition> def = reader->GetClassDefinition();
    FdoPtr<FdoPropertyDefinitionCollection> props = def->GetProperties();
    FdoPtr<FdoFgfGeometryFactory> factory = FdoFgfGeometryFactory::GetInstance();
    std::vector<TextRow> rows;
    while (reader->ReadNext()) {
        TextRow row;
        for (FdoInt32 i = 0; i < props->GetCount(); ++i) {
            FdoPtr<FdoPropertyDefinition> p = props->GetItem(i);
            FdoString* n = p->GetName();
            std::wstring v;
            // Null is checked first, because the typed getters below need a value to return.
            if (reader->IsNull(n)) {
                v = L"<null>";
            } else if (p->GetPropertyType() == FdoPropertyType_GeometricProperty) {
                FdoPtr<FdoByteArray> fgf = reader->GetGeometry(n);
                FdoPtr<FdoIGeometry> g = factory->CreateGeometryFromFgf(fgf);
                v = g->GetText();
            } else {
                auto* d = static_cast<FdoDataPropertyDefinition*>(p.Get());
                switch (d->GetDataType()) {
                case FdoDataType_String:
                    v = reader->GetString(n);
                    break;
                case FdoDataType_Int16:
                case FdoDataType_Int32:
                case FdoDataType_Int64:
                    // All three integer widths are read as 64-bit, so 7 gives "7" whichever type
                    // the column has.
                    v = std::to_wstring(reader->GetInt64(n));
                    break;
                case FdoDataType_Double:
                case FdoDataType_Single: {
                    wchar_t buf[64];
                    // %g keeps six significant digits: 0.5 gives "0.5", but 1234567 gives
                    // "1.23457e+06".
                    std::swprintf(buf, 64, L"%g", reader->GetDouble(n));
                    v = buf;
                    break;
                }
                default:
                    // Types not handled above show as a question mark instead of failing the read.
                    v = L"?";
                }
            }
            row[n] = v;
        }
        rows.push_back(row);
    }
    return rows;
}

inline std::vector<TextRow> Select(FdoIConnection* c, const std::wstring& cls,
                                   const wchar_t* filter = nullptr) {
    // The FdoPtr keeps the parsed filter alive during the call, since Get merely lends the
    // pointer.
    FdoPtr<FdoFilter> parsed = filter ? FdoFilter::Parse(filter) : nullptr;
    return Select(c, cls, parsed.Get());
}

/// The values of one property over rows, in order.
inline std::vector<std::wstring> Column(const std::vector<TextRow>& rows, const wchar_t* name) {
    std::vector<std::wstring> out;
    for (const TextRow& r : rows) {
        auto it = r.find(name);
        // The marker keeps one entry per row and tells an absent property from a null one.
        out.push_back(it == r.end() ? L"<missing>" : it->second);
    }
    return out;
}

} // namespace ogr_test
