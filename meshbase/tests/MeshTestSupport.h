#pragma once

// Helpers of the mesh tests: a capturing appender on the program logger, meshes built from
// literal values, and the hex text the SFF walker prints for a block of floats.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include "svcore/Log.h"
#include "svmeshbase/TriangleMesh.h"

namespace meshtest {

class CaptureAppender : public log4cplus::Appender {
public:
    ~CaptureAppender() override { destructorImpl(); }
    void close() override {}
    std::vector<std::string> messages(int level) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& e : m_entries)
            if (e.first == level)
                out.push_back(e.second);
        return out;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent& event) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.emplace_back(event.getLogLevel(), event.getMessage());
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_entries;
};

// Captures the logger "ORV" for its lifetime, all levels on.
class LogCapture {
public:
    LogCapture()
        : m_appender(new CaptureAppender), m_oldLevel(orv::Log::getORVLogger().getLogLevel()) {
        orv::Log::getORVLogger().addAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    }
    ~LogCapture() {
        orv::Log::getORVLogger().removeAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(m_oldLevel);
    }
    std::vector<std::string> warnings() {
        return static_cast<CaptureAppender*>(m_appender.get())->messages(log4cplus::WARN_LOG_LEVEL);
    }
    std::vector<std::string> errors() {
        return static_cast<CaptureAppender*>(m_appender.get())
            ->messages(log4cplus::ERROR_LOG_LEVEL);
    }

private:
    log4cplus::SharedAppenderPtr m_appender;
    int m_oldLevel;
};

inline void AddPositions(orv::TriangleMesh& mesh,
                         std::initializer_list<std::initializer_list<double>> points) {
    for (const auto& p : points) {
        auto it = p.begin();
        mesh.positions.push_back(orv::Vec<3, double>(it[0], it[1], p.size() > 2 ? it[2] : 0.0));
    }
}

inline void AddIndices(orv::TriangleMesh& mesh, std::initializer_list<unsigned> indices) {
    for (unsigned i : indices)
        mesh.indices.push_back(i);
}

inline std::vector<unsigned> Indices(const orv::TriangleMesh& mesh) {
    return std::vector<unsigned>(mesh.indices.data(), mesh.indices.data() + mesh.indices.size());
}

inline std::vector<unsigned> Ids(const orv::TriangleMesh& mesh) {
    return std::vector<unsigned>(mesh.ids.data(), mesh.ids.data() + mesh.ids.size());
}

inline std::string HexOfBytes(const void* data, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string HexOfFloats(std::initializer_list<float> values) {
    std::vector<float> v(values);
    return HexOfBytes(v.data(), v.size() * sizeof(float));
}

} // namespace meshtest
