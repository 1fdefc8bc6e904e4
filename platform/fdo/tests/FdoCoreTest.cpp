#include "Fdo/FdoByteArray.h"
#include "Fdo/FdoCaught.h"
#include "Fdo/FdoDataValue.h"
#include "Fdo/FdoException.h"
#include "Fdo/FdoIoMemoryStream.h"
#include "Fdo/FdoPtr.h"

#include <gtest/gtest.h>

#include <string>

namespace fdo_core_test {

namespace {

class Probe : public FdoIDisposable {
public:
    explicit Probe(int* deaths) : m_deaths(deaths) {}

protected:
    ~Probe() override { ++*m_deaths; }

private:
    int* m_deaths;
};

TEST(FdoCoreTest, ReferenceCountingDisposesOnLastRelease) {
    int deaths = 0;
    Probe* p = new Probe(&deaths);
    EXPECT_EQ(p->GetRefCount(), 1);
    EXPECT_EQ(p->AddRef(), 2);
    EXPECT_EQ(p->Release(), 1);
    EXPECT_EQ(deaths, 0);
    {
        FdoPtr<Probe> a = p; // takes the creation reference
        FdoPtr<Probe> b = a; // adds one
        EXPECT_EQ(p->GetRefCount(), 2);
        FdoPtr<Probe> c = std::move(b);
        EXPECT_EQ(p->GetRefCount(), 2);
        a = c; // self assignment through another pointer keeps the count
        EXPECT_EQ(p->GetRefCount(), 2);
    }
    EXPECT_EQ(deaths, 1);

    Probe* q = new Probe(&deaths);
    FDO_SAFE_RELEASE(q);
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(deaths, 2);
}

TEST(FdoCoreTest, ExceptionsCarryWideMessageAndCause) {
    try {
        FdoPtr<FdoException> cause = FdoException::Create(L"inner \u00e9\U0001F600");
        throw FdoExpressionException::Create(L"outer", cause);
    } catch (FdoException* e) {
        FdoPtr<FdoException> owned = e;
        EXPECT_STREQ(e->GetExceptionMessage(), L"outer");
        FdoPtr<FdoException> cause = e->GetCause();
        ASSERT_TRUE(cause);
        EXPECT_STREQ(cause->GetExceptionMessage(), L"inner \u00e9\U0001F600");
    }
}

TEST(FdoCoreTest, ByteArrayAppendAndBounds) {
    const FdoByte data[] = {1, 2, 3};
    FdoPtr<FdoByteArray> a = FdoByteArray::Create(data, 3);
    FdoByteArray* same = FdoByteArray::Append(a.p, 2, data);
    EXPECT_EQ(same, a.p);
    ASSERT_EQ(a->GetCount(), 5);
    EXPECT_EQ((*a)[4], 2);
    EXPECT_THROW(
        {
            try {
                FdoByteArray::Create(nullptr, 4);
            } catch (FdoException* e) {
                const FdoCaught caught(e);
                throw 1;
            }
        },
        int);
}

TEST(FdoCoreTest, MemoryStreamReadsWhatWasWritten) {
    FdoPtr<FdoIoMemoryStream> s = FdoIoMemoryStream::Create(4);
    const FdoByte text[] = "hello world";
    s->Write(text, 11);
    EXPECT_EQ(s->GetLength(), 11);
    EXPECT_EQ(s->GetIndex(), 11);
    s->Reset();
    FdoByte buf[32] = {};
    EXPECT_EQ(s->Read(buf, 5), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "hello");
    s->Skip(1);
    EXPECT_EQ(s->Read(buf, 32), 5u);
    EXPECT_EQ(s->Read(buf, 32), 0u);
    s->Skip(-100);
    EXPECT_EQ(s->GetIndex(), 0);

    FdoPtr<FdoIoMemoryStream> copy = FdoIoMemoryStream::Create();
    copy->Write(s.p);
    EXPECT_EQ(copy->GetLength(), 11);
}

TEST(FdoCoreTest, DataValuesKnowTheirTypeAndNullness) {
    FdoPtr<FdoDataValue> n = FdoDataValue::Create(FdoDataType_Int64);
    EXPECT_TRUE(n->IsNull());
    EXPECT_EQ(n->GetDataType(), FdoDataType_Int64);
    EXPECT_THROW(
        {
            try {
                static_cast<FdoInt64Value*>(n.p)->GetInt64();
            } catch (FdoException* e) {
                const FdoCaught caught(e);
                throw 1;
            }
        },
        int);
    FdoPtr<FdoStringValue> s = FdoStringValue::Create(static_cast<FdoString*>(nullptr));
    EXPECT_TRUE(s->IsNull());
    s->SetString(L"x");
    EXPECT_FALSE(s->IsNull());
    EXPECT_STREQ(s->GetString(), L"x");

    FdoDateTime d(2011, 2, 3, 4, 5, 6.5f); // six fields: no ambiguity
    EXPECT_TRUE(d.IsDateTime());
    EXPECT_TRUE(FdoDateTime(FdoInt16(2011), FdoInt8(2), FdoInt8(3)).IsDate());
    EXPECT_TRUE(FdoDateTime(FdoInt8(4), FdoInt8(5), 6.0f).IsTime());
}

} // namespace

// The holder of a caught exception releases the catcher's reference however the block is left,
// and hands it back untouched when the exception is thrown on.
TEST(FdoCoreTest, CaughtExceptionIsReleasedByItsHolder) {
    FdoPtr<FdoException> watched = FdoException::Create(L"held");
    auto throwIt = [&] { throw FdoSafeAddRef(watched.p); };
    try {
        throwIt();
    } catch (FdoException* e) {
        const FdoCaught caught(e);
        EXPECT_EQ(watched->GetRefCount(), 2);
        EXPECT_EQ(caught.Message(), L"held");
    }
    EXPECT_EQ(watched->GetRefCount(), 1);

    auto leaveEarly = [&]() -> bool {
        try {
            throwIt();
        } catch (FdoException* e) {
            const FdoCaught caught(e);
            return false;
        }
        return true;
    };
    EXPECT_FALSE(leaveEarly());
    EXPECT_EQ(watched->GetRefCount(), 1);

    try {
        try {
            throwIt();
        } catch (FdoException* e) {
            FdoCaught caught(e);
            throw caught.Detach();
        }
    } catch (FdoException* e) {
        const FdoCaught rethrown(e);
        EXPECT_EQ(e, watched.p);
        EXPECT_EQ(watched->GetRefCount(), 2);
    }
    EXPECT_EQ(watched->GetRefCount(), 1);

    // No exception and no message: the text is empty, nothing is released.
    EXPECT_EQ(FdoExceptionMessage(nullptr), L"");
    {
        const FdoCaught none(nullptr);
        EXPECT_EQ(none.Message(), L"");
    }
    FdoPtr<FdoException> silent = FdoException::Create();
    EXPECT_EQ(FdoExceptionMessage(silent.p), L"");
}

} // namespace fdo_core_test
