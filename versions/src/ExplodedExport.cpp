#include "svversions/ExplodedExport.h"

#include "svversions/JsonFeatureWriter.h"

#include "BucketWriteQueue.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "featuredb/Database.h"
#include "featuredb/Table.h"

#include <cstring>
#include <limits>
#include <set>

namespace orv {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The id range [low, high) of a bucket. Division truncates toward zero, so bucket 0 holds
// the ids from -(size - 1) to size - 1 and a negative bucket b the ids from b*size - (size-1)
// to b*size. Bounds that leave the 64-bit range are clamped.
void BucketRange(std::int64_t bucket, std::int64_t size, std::int64_t& low, std::int64_t& high) {
    auto mul = [](std::int64_t a, std::int64_t b, std::int64_t& out) {
        return !__builtin_mul_overflow(a, b, &out);
    };
    std::int64_t base = 0;
    bool fits = mul(bucket, size, base);
    if (bucket > 0) {
        low = fits ? base : kMax;
        high = fits && base <= kMax - size ? base + size : kMax;
    } else if (bucket < 0) {
        low = fits && base >= kMin + (size - 1) ? base - (size - 1) : kMin;
        high = fits ? base + 1 : kMin;
    } else {
        low = -(size - 1);
        high = size;
    }
}

// A read that breaks off ends the rows as the end of the table does; taken for the end, the
// commit would record the table without the rows it did not reach.
bool ReadToTheEnd(const fdo::Table& table) {
    if (!table.QueryFailed())
        return true;
    ORV_LOG_ERROR("Reading the rows of " << W2A_SLOW(table.Def()->Name())
                                         << " failed part-way; they are not exported.");
    return false;
}

bool ExportBucket(fdo::Table& table, BucketWriteQueue& files, std::int64_t bucket,
                  std::int64_t size) {
    std::int64_t low = 0, high = 0;
    BucketRange(bucket, size, low, high);
    table.QueryRange(low, high);
    files.OpenWriter(bucket);
    SerializeRows(table, files);
    files.CloseWriter();
    return ReadToTheEnd(table);
}

} // namespace

bool HasControlCharacter(const wchar_t* text) {
    for (; text && *text; ++text) {
        const wchar_t c = *text;
        if (c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f))
            return true;
    }
    return false;
}

bool IsValidTableFolderName(const wchar_t* name) {
    if (!name || !*name)
        return false;
    if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
        return false;
    return std::wcschr(name, L'/') == nullptr && std::wcschr(name, L'\\') == nullptr &&
           !HasControlCharacter(name);
}

bool IsJournalTableName(const wchar_t* name) {
    return name && std::wcsncmp(name, L"__journal_", 10) == 0;
}

void SerializeRows(fdo::Table& table, IFeatureSerializer& serializer) {
    const fdo::TableDef* def = table.Def();
    const int count = def ? def->ColumnCount() : 0;
    const int idColumn = def && def->HasID() ? def->IndexOfID() : -1;
    // The values are looked at where the table holds them: where the back end offers it, text
    // reaches the serializer as UTF-8 without a Value or a wide copy of it per cell.
    fdo::ValueView v;
    serializer.BeginFile();
    std::int64_t running = 0;
    while (table.Next()) {
        std::int64_t id = 0;
        if (idColumn >= 0) {
            table.View(idColumn, v);
            id = v.type == fdo::Value::kInt ? v.i : table.At().ID();
        }
        if (id == 0)
            id = running++;
        serializer.BeginFeature(id);
        serializer.BeginValues();
        for (int i = 0; i < count; ++i) {
            table.View(i, v);
            switch (v.type) {
            case fdo::Value::kBool:
                serializer.WriteBool("", v.b);
                break;
            case fdo::Value::kInt:
                serializer.WriteInt64("", v.i);
                break;
            case fdo::Value::kReal:
                serializer.WriteDouble("", v.d);
                break;
            case fdo::Value::kText:
                serializer.WriteString("", v.text);
                break;
            case fdo::Value::kBlob:
                if ((*def)[i].Type() == fdo::ColumnDef::Geometry)
                    serializer.WriteGeometry("", v.bytes, v.length);
                else
                    serializer.WriteBlob("", v.bytes, v.length);
                break;
            default:
                serializer.WriteNull("");
                break;
            }
        }
        serializer.EndValues();
        serializer.EndFeature();
    }
    serializer.EndFile();
}

bool ExportTable(fdo::Database& db, const fdo::TableDef& def, const std::wstring& explodedFolder,
                 IJournalIterator* journal, std::int64_t bucketSize,
                 const std::function<void(const std::string& path)>& closedFile) {
    if (!IsValidTableFolderName(def.Name())) {
        ORV_LOG_ERROR("Table name cannot name a folder of the repository: '" << W2A_SLOW(def.Name())
                                                                             << "'");
        return false;
    }
    if (bucketSize <= 0)
        bucketSize = kExplodedBucketSize;
    const std::wstring folder = File::ConcatPaths(explodedFolder, def.Name());
    if (!File::CheckCreateDirectory(folder))
        return false;
    std::int64_t id = 0;
    if (journal && !journal->Next(id))
        return true;
    fdo::Table* table = db[def.Name()];
    if (!table) {
        ORV_LOG_ERROR("No table " << W2A_SLOW(def.Name()) << " to export");
        return false;
    }
    // The files are written on a thread of their own while this one reads the rows.
    BucketWriteQueue files(folder, bucketSize, closedFile);
    if (journal && def.HasID()) {
        bool first = true, read = true;
        std::int64_t previous = 0;
        do {
            std::int64_t bucket = JsonFeatureWriter::BucketOf(id, bucketSize);
            if (first || bucket != previous)
                read = ExportBucket(*table, files, bucket, bucketSize);
            first = false;
            previous = bucket;
        } while (read && journal->Next(id));
        // The writer thread is joined either way.
        return files.Finish(nullptr) && read;
    }
    // Ascending ids keep the rows of a bucket together and the buckets in order.
    const wchar_t* order = def.HasID() ? def.ID().Name() : nullptr;
    table->Query(nullptr, order, true);
    std::set<std::int64_t> buckets;
    files.OpenWriter(0);
    SerializeRows(*table, files);
    files.CloseWriter();
    const bool read = ReadToTheEnd(*table);
    const bool inOrder = files.Finish(&buckets);
    if (!read)
        return false;
    if (!inOrder && def.HasID()) {
        // The data source did not deliver the rows by id: write every bucket on its own.
        ORV_LOG_WARN("Rows of " << W2A_SLOW(def.Name())
                                << " not ordered by id; writing bucket by bucket");
        bool all = true;
        for (std::int64_t bucket : buckets)
            if (!(all = ExportBucket(*table, files, bucket, bucketSize)))
                break;
        return files.Finish(nullptr) && all;
    }
    return inOrder;
}

} // namespace orv
