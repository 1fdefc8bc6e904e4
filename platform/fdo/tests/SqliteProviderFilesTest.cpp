// The files the provider opens and makes: which file a path names, and what opening a file
// changes in it.
#include "SqliteProviderSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace sqlite_test;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Runs the test body with the folder as the working folder, as a relative model path needs.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        char* old = getcwd(nullptr, 0);
        m_old = old ? old : "";
        free(old);
        m_ok = chdir(folder.c_str()) == 0;
    }
    ~InFolder() {
        if (!m_old.empty() && chdir(m_old.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << m_old;
    }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

TEST(SqliteProviderFiles, APathBeginningWithFileIsThatFileAndNoUri) {
    TempDir dir;
    InFolder in(dir.Path());
    ASSERT_TRUE(in.ok());
    // Each path is a file name of its own: SQLite would read the first as the file
    // "a.sqlite" and the second as a database in memory.
    for (const std::string path : {"file:a.sqlite", "file:b.sqlite?mode=memory"}) {
        CreateStore(path);
        {
            FdoPtr<FdoIConnection> c = Open(path);
            ApplyModel(c);
            Insert(c, L"Notes", {{L"Text", FdoStringValue::Create(L"kept")}});
        }
        EXPECT_TRUE(Exists(dir.File(path))) << path;
        FdoPtr<FdoIConnection> c = Open(path);
        EXPECT_EQ(Count(c, L"Notes"), 1) << path;
    }
    EXPECT_FALSE(Exists(dir.File("a.sqlite")));
    EXPECT_FALSE(Exists(dir.File("b.sqlite")));

    // A file the check does not find is not opened under another name either.
    CreateStore(dir.File("c.sqlite"));
    FdoPtr<FdoIConnection> c = NewConnection();
    c->SetConnectionString(L"File=\"file:c.sqlite\"");
    EXPECT_NE(ErrorOf([&] { c->Open(); }).find(L"does not exist"), std::wstring::npos);
}

} // namespace
