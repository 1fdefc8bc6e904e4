#pragma once

#include "svversions/IFeatureSerializer.h"
#include "svversions/SvVersionsExport.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>

namespace orv {

// Writes rows into the bucket files of one table folder: one file per run of `bucketSize`
// ids, named by its bucket number, a JSON array with one row per line.
class SVVERSIONS_EXPORT JsonFeatureWriter : public IFeatureSerializer {
public:
    // Opens the bucket's file at once.
    JsonFeatureWriter(const std::wstring& tableFolder, std::int64_t bucket,
                      std::int64_t bucketSize);
    JsonFeatureWriter(const JsonFeatureWriter&) = delete;
    JsonFeatureWriter& operator=(const JsonFeatureWriter&) = delete;
    ~JsonFeatureWriter() override;

    // The bucket of a feature id: the id divided by the bucket size, truncated toward zero.
    static std::int64_t BucketOf(std::int64_t id, std::int64_t bucketSize);

    void BeginFile() override;
    void BeginFeature(std::int64_t id) override;
    void BeginValues() override;
    void WriteBlob(const char* name, const unsigned char* data, int length) override;
    void WriteBool(const char* name, bool value) override;
    void WriteDateTime(const char* name, const FdoDateTime& value) override;
    void WriteDouble(const char* name, double value) override;
    void WriteInt64(const char* name, std::int64_t value) override;
    void WriteString(const char* name, const char* text) override;
    void WriteGeometry(const char* name, const unsigned char* fgf, int length) override;
    void WriteNull(const char* name) override;
    void EndValues() override;
    void EndFeature() override;
    void EndFile() override;

    // Closes the file being written, whose last text is written only now; false when it or
    // an earlier one could not be written (as Ok then answers).
    bool Finish();
    // False once a file could not be written, or rows of a bucket whose file was already
    // finished arrived again (that file would be truncated).
    bool Ok() const { return m_ok; }
    // `closed` hears of every file this writer finishes, by its path (UTF-8), once the file is
    // closed and was written whole.
    void SetClosedFile(std::function<void(const std::string& path)> closed) {
        m_closed = std::move(closed);
    }
    // Buckets that received rows.
    const std::set<std::int64_t>& WrittenBuckets() const { return m_written; }

private:
    void Open();
    void Close();
    void Put(const std::string& text);
    void Put(const char* text);
    void Put(char c);
    // Writes what m_out holds to the file.
    void Flush();
    void Element();

    std::wstring m_folder;
    std::int64_t m_bucketSize;
    std::int64_t m_bucket;
    std::FILE* m_file = nullptr;
    std::string m_path;
    std::function<void(const std::string& path)> m_closed;
    bool m_separator = false;
    bool m_ok = true;
    bool m_rowsInFile = false;
    std::set<std::int64_t> m_written;
    std::set<std::int64_t> m_finished;
    std::int64_t m_lastWritten = 0;
    std::string m_buffer;
    // The file's text not yet written.
    std::string m_out;
};

// Appends the geometry object's members ("type" and "coordinates") for FGF geometry of the
// six simple kinds; false, with nothing appended, for other kinds, malformed bytes, or an x, y
// or z ordinate that is not finite.
SVVERSIONS_EXPORT bool WriteFgfAsJson(std::string& out, const unsigned char* fgf, int length);

} // namespace orv
