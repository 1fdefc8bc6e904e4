#pragma once

#include <cstddef>

// The DWG database library's side of the host contract. No DWG library exists here, so this
// is a bookkeeping layer of our own with the library's names: it records the registered host
// services and the working database and never refuses a set-up. Drawings are not read.

class DfDbDatabase;

class DfDbHostApplicationServices {
public:
    explicit DfDbHostApplicationServices(int kind);
    virtual ~DfDbHostApplicationServices();

    // Where the library finds a support file: 0 when found, with the full path in the buffer.
    virtual int LocateFile(wchar_t* buffer, int length, const wchar_t* fileName,
                           DfDbDatabase* database, int hint) = 0;

    void setWorkingDatabase(DfDbDatabase* database);
    DfDbDatabase* workingDatabase() const;

private:
    int m_kind;
    DfDbDatabase* m_working = nullptr;
};

class DfDbDatabase {
public:
    DfDbDatabase(bool buildDefaultDrawing, bool noDocument);
    ~DfDbDatabase();
};

struct DfHeapOperators {
    static void* allocRawMem(std::size_t size);
    static void freeRawMem(void* block);
};

// 0 when the library accepted the host services.
int dfdbSetHostApplicationServices(DfDbHostApplicationServices* services);
// 0 when the set-up is usable for the locale.
int dfdbValidateSetup(int localeId);
void dfdbCleanUp();
// The services registered last; null after clean-up.
DfDbHostApplicationServices* dfdbHostApplicationServices();
