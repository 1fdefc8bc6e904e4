/*
 * Writes table rows as JSON arrays into files named by bucket number, in a form where a line diff
 * shows whole rows. The caller brackets the output with BeginFile and EndFile, and each row with
 * BeginFeature, BeginValues, the values in column order, and EndValues. BeginFeature moves to
 * another file when the id falls into another bucket. Text gathers in m_out, m_separator remembers
 * that a comma is due before whatever comes next, and a failure anywhere clears m_ok, which Finish
 * returns at the end.
 */
#include "svversions/JsonFeatureWriter.h"

#include "JsonText.h"

#include "svcore/files/File.h"
#include "svcore/runtime/Log.h"
#include "svcore/text/Utf8.h"

#include "featuredb/DateTimeText.h"

#include "Fdo/FdoFgfCursor.h"

#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace {

// A threshold, not a limit: it is tested at the end of a row, so the text may exceed it by that
// row.
constexpr std::size_t kFileBuffer = 262144;

// Null means the kind has no text form here, and the geometry is then written as bytes.
const char* KindName(std::int32_t type) {
    switch (type) {
    case FdoGeometryType_Point:
        return "Point";
    case FdoGeometryType_LineString:
        return "LineString";
    case FdoGeometryType_Polygon:
        return "Polygon";
    case FdoGeometryType_MultiPoint:
        return "MultiPoint";
    case FdoGeometryType_MultiLineString:
        return "MultiLineString";
    case FdoGeometryType_MultiPolygon:
        return "MultiPolygon";
    default:
        return nullptr;
    }
}

bool AppendPosition(std::string& out, FdoFgfCursor& in, std::int32_t dimensionality) {
    double x, y, z = 0, m;
    if (!in.Double(x) || !in.Double(y))
        return false;
    // Bit 1 of the dimensionality stands for Z and bit 2 for M. M is read to move the cursor to
    // the next position but is not written; z starts at 0 so that the finite test passes when
    // there is none.
    if ((dimensionality & 1) && !in.Double(z))
        return false;
    if ((dimensionality & 2) && !in.Double(m))
        return false;
    // JSON has no number for NaN or infinity: such a geometry goes as its FGF bytes.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return false;
    out += '[';
    jsontext::AppendCoordinate(out, x);
    out += ',';
    jsontext::AppendCoordinate(out, y);
    if (dimensionality & 1) {
        out += ',';
        jsontext::AppendCoordinate(out, z);
    }
    out += ']';
    return true;
}

} // namespace

// Appends the members of a JSON object without its braces, which the caller writes. On failure out
// is cut back to its former length, so the caller never sees half a geometry.
bool WriteFgfAsJson(std::string& out, const unsigned char* fgf, int length) {
    const std::size_t start = out.size();
    FdoFgfCursor in(fgf, length > 0 ? static_cast<std::size_t>(length) : 0);
    std::int32_t type = 0;
    if (!fgf || !in.Int(type) || !KindName(type))
        return false;
    out += "\"type\": \"";
    out += KindName(type);
    out += "\",\"coordinates\": ";
    // Relies on the order of the FDO constants: the three multi kinds follow the simple ones, and
    // KindName has already turned away the kinds beyond them.
    const bool multi = type >= FdoGeometryType_MultiPoint;
    const bool polygon = type == FdoGeometryType_Polygon || type == FdoGeometryType_MultiPolygon;
    const bool single = type == FdoGeometryType_Point || type == FdoGeometryType_MultiPoint;
    std::size_t members = 1;
    bool ok = true;
    if (multi) {
        ok = in.Count(8, members);
        out += '[';
    }
    for (std::size_t mi = 0; ok && mi < members; ++mi) {
        if (mi)
            out += ',';
        // Each member of a multi geometry repeats a type of its own, which must be the matching
        // simple kind. For a simple geometry the type was already read above.
        std::int32_t memberType = type, dim = 0;
        if (multi)
            ok = in.Int(memberType) && memberType == FdoFgfCursor::MemberType(type);
        ok = ok && in.Dimensionality(dim);
        // Kinds without rings pass through the ring loop once and write no bracket for it.
        // Brackets therefore nest by kind: a point is [x,y], a line [[x,y],...], a polygon
        // [[[x,y],...]], and a multi kind adds one level outside.
        std::size_t rings = 1;
        if (ok && polygon) {
            ok = in.Count(4, rings);
            out += '[';
        }
        // Bytes per position, 8 for each ordinate: x, y and z take 24.
        const std::size_t positionBytes =
            8 * static_cast<std::size_t>(FdoFgfCursor::Ordinates(dim));
        for (std::size_t ri = 0; ok && ri < rings; ++ri) {
            if (ri)
                out += ',';
            std::size_t points = 1;
            // A point has no count before its position, so none is read and no bracket is added.
            if (!single) {
                ok = in.Count(positionBytes, points);
                out += '[';
            }
            for (std::size_t pi = 0; ok && pi < points; ++pi) {
                if (pi)
                    out += ',';
                ok = AppendPosition(out, in, dim);
            }
            if (!single)
                out += ']';
        }
        if (polygon)
            out += ']';
    }
    if (multi)
        out += ']';
    // A failure may leave brackets open; cutting the text back removes them too.
    if (!ok)
        out.resize(start);
    return ok;
}

// With a size of 1000, id 2500 falls into bucket 2. A size of zero or less puts everything into
// bucket 0.
std::int64_t JsonFeatureWriter::BucketOf(std::int64_t id, std::int64_t bucketSize) {
    return bucketSize > 0 ? id / bucketSize : 0;
}

// The file is opened at once, before any row. The bucket should be that of the first row:
// otherwise BeginFeature closes this file without rows and opens another.
JsonFeatureWriter::JsonFeatureWriter(const std::wstring& tableFolder, std::int64_t bucket,
                                     std::int64_t bucketSize)
    : m_folder(tableFolder), m_bucketSize(bucketSize), m_bucket(bucket) {
    m_buffer.reserve(256);
    Open();
}

JsonFeatureWriter::~JsonFeatureWriter() {
    // A failure at this point can no longer be returned; callers that need the result call Finish
    // first.
    Close();
}

void JsonFeatureWriter::Open() {
    // The previous file is finished while m_path still names it, as Close passes that path to the
    // listener.
    Close();
    // m_written holds only buckets that received a row, so one whose file was opened but stayed
    // without rows may be opened again.
    if (m_finished.count(m_bucket) && m_written.count(m_bucket)) {
        // The rows of one bucket must arrive together: reopening would truncate the file.
        ORV_LOG_ERROR("Rows of bucket " << m_bucket << " arrived after the bucket was written in "
                                        << W2A_SLOW(m_folder));
        m_ok = false;
    }
    m_path = W2A_SLOW(File::ConcatPaths(m_folder, std::to_wstring(m_bucket)));
    const std::string& path = m_path;
    // A new file in place of an old regular one: rewriting a file truncated to nothing makes
    // the file system write its data out at once on close (ext4's replace-by-truncate guard),
    // one synchronous write per bucket file. A symbolic link in its place (a model folder
    // received from someone else) goes too, never followed: the file is made anew. Anything
    // else in its place is opened as it is.
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        std::remove(path.c_str());
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    m_file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    // fdopen takes over the descriptor only when it succeeds.
    if (fd >= 0 && !m_file)
        ::close(fd);
    m_rowsInFile = false;
    m_out.clear();
    if (!m_file) {
        ORV_LOG_ERROR("Cannot write the bucket file " << path);
        m_ok = false;
        return;
    }
    // The text is gathered in m_out and written in large pieces.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
}

// Reports failures of any bucket since the start, not just the last. A second call finds no open
// file and returns the same answer.
bool JsonFeatureWriter::Finish() {
    Close();
    return m_ok;
}

// Without an open file the text is dropped, so after a failed Open the caller can go on writing
// without the buffer growing; m_ok already records the failure.
void JsonFeatureWriter::Flush() {
    if (m_file && !m_out.empty() &&
        std::fwrite(m_out.data(), 1, m_out.size(), m_file) != m_out.size())
        m_ok = false;
    m_out.clear();
}

void JsonFeatureWriter::Close() {
    if (!m_file)
        return;
    Flush();
    // Closed whatever happened to it, and done with before anyone hears of it: a listener that
    // throws leaves no closed file in use.
    const bool written = std::ferror(m_file) == 0;
    // fclose is tested as well, since the system may report a failed write only on closing.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    m_finished.insert(m_bucket);
    if (!written || !closed) {
        ORV_LOG_ERROR("Cannot write the bucket file " << m_bucket << " in " << W2A_SLOW(m_folder));
        m_ok = false;
    } else if (m_ok && m_closed) {
        // Not called once any failure has occurred, even for a later file that was itself written
        // well.
        m_closed(m_path);
    }
}

void JsonFeatureWriter::Put(const std::string& text) {
    m_out += text;
}

void JsonFeatureWriter::Put(const char* text) {
    m_out += text;
}

void JsonFeatureWriter::Put(char c) {
    m_out += c;
}

// Commas go before an element, never after one, so a row needs no knowledge of which value is its
// last.
void JsonFeatureWriter::Element() {
    if (m_separator) {
        Put(',');
        m_separator = false;
    }
}

void JsonFeatureWriter::BeginFile() {
    // The bracket stands on a line of its own, as do the commas between rows, so that adding or
    // changing one row leaves its neighbours' lines as they were.
    Put("[\n");
}

void JsonFeatureWriter::EndFile() {
    Put("]");
}

void JsonFeatureWriter::BeginFeature(std::int64_t id) {
    std::int64_t bucket = m_bucketSize > 0 ? BucketOf(id, m_bucketSize) : m_bucket;
    if (bucket == m_bucket) {
        if (m_separator) {
            Put(",\n");
            m_separator = false;
        }
    } else {
        // EndFile only adds to m_out; Open then flushes that text into the old file before the new
        // one exists. The flag must be cleared, or the first row of the new file would start with
        // a comma.
        m_bucket = bucket;
        EndFile();
        Open();
        BeginFile();
        m_separator = false;
    }
    // Comparing with the last bucket spares a set insertion for each further row of the same one.
    if (m_written.empty() || m_lastWritten != m_bucket) {
        m_written.insert(m_bucket);
        m_lastWritten = m_bucket;
    }
}

void JsonFeatureWriter::BeginValues() {
    // After BeginFeature the flag is already down, so the comma between rows is not written twice.
    if (m_separator) {
        Put(",\n");
        m_separator = false;
    }
    Put("[");
}

// The bytes 10 and 255 give "0AFF", which the reader decodes again for BLOB and geometry columns.
// Null data gives an empty string, not a JSON null.
void JsonFeatureWriter::WriteBlob(const char*, const unsigned char* data, int length) {
    static const char kHex[] = "0123456789ABCDEF";
    Element();
    m_buffer.clear();
    m_buffer += '"';
    for (int i = 0; data && i < length; ++i) {
        m_buffer += kHex[data[i] >> 4];
        m_buffer += kHex[data[i] & 15];
    }
    m_buffer += '"';
    Put(m_buffer);
    m_separator = true;
}

void JsonFeatureWriter::WriteBool(const char*, bool value) {
    Element();
    Put(value ? "true" : "false");
    m_separator = true;
}

void JsonFeatureWriter::WriteDateTime(const char* name, const FdoDateTime& value) {
    std::fputs("ORV_ERROR: FDO DateTime encountered -- should not be happening!\n", stderr);
    wchar_t text[64] = {0};
    // Tested before anything is written, so the column gets exactly one element, null or text.
    if (!fdo::DateTimeToText(value, text)) {
        WriteNull(name);
        return;
    }
    Element();
    m_buffer.clear();
    m_buffer += '"';
    jsontext::AppendEscaped(m_buffer, W2A_SLOW(text));
    m_buffer += '"';
    Put(m_buffer);
    m_separator = true;
}

void JsonFeatureWriter::WriteDouble(const char*, double value) {
    Element();
    jsontext::AppendDouble(m_out, value);
    m_separator = true;
}

void JsonFeatureWriter::WriteInt64(const char*, std::int64_t value) {
    Element();
    jsontext::AppendInt64(m_out, value);
    m_separator = true;
}

// A null pointer is written as an empty string; a JSON null needs WriteNull.
void JsonFeatureWriter::WriteString(const char*, const char* text) {
    Element();
    m_out += '"';
    if (text)
        jsontext::AppendEscaped(m_out, text, std::strlen(text));
    m_out += '"';
    m_separator = true;
}

void JsonFeatureWriter::WriteGeometry(const char* name, const unsigned char* fgf, int length) {
    // Both are taken before Element, which may write the comma and clear the flag.
    const std::size_t mark = m_out.size();
    const bool separator = m_separator;
    Element();
    Put('{');
    if (!WriteFgfAsJson(m_out, fgf, length)) {
        // Kinds without a text form (curves, collections) travel as their FGF bytes, so that
        // no geometry is lost; the reader turns the text back into the same bytes.
        m_out.resize(mark);
        // The comma went with the cut text, so the flag is put back for WriteBlob to write it
        // again.
        m_separator = separator;
        WriteBlob(name, fgf, length);
        return;
    }
    Put('}');
    m_separator = true;
}

void JsonFeatureWriter::WriteNull(const char*) {
    Element();
    Put("null");
    m_separator = true;
}

void JsonFeatureWriter::EndValues() {
    Put("]\n");
    // The comma now due is written by the next row, or not at all when EndFile follows.
    m_separator = true;
    if (m_out.size() >= kFileBuffer)
        Flush();
}

// EndValues has already ended the row's line, so nothing is left to write.
void JsonFeatureWriter::EndFeature() {}

} // namespace orv
