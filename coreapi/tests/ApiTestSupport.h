#pragma once

// Shared pieces of the svcoreapi tests: a concrete application, an installation folder with
// resources, models with a few features, log capture and sinks.

#include "svcoreapi/Data/CoreApplication.h"
#include "svcoreapi/Data/CoreCityModel.h"

#include "svcore/BBox.h"
#include "svcore/runtime/Enumerate.h"
#include "svcore/runtime/Log.h"
#include "svdata/CityObject.h"
#include "svdata/Database.h"
#include "svdata/FgfWriter.h"

#include "svtest/TempDir.h"

#include <log4cplus/appender.h>
#include <log4cplus/spi/loggingevent.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace apitest {

// The text a getter hands out (null as empty).
class Text : public orv::IEnumerate<const wchar_t*> {
public:
    bool Enumerate(const wchar_t* const& text) override {
        value = text ? text : L"";
        ++calls;
        return true;
    }
    std::wstring value;
    int calls = 0;
};

template <class T> class Collect : public orv::IEnumerate<T> {
public:
    explicit Collect(int stopAfter = -1) : m_stopAfter(stopAfter) {}
    bool Enumerate(const T& item) override {
        items.push_back(item);
        return m_stopAfter < 0 || static_cast<int>(items.size()) < m_stopAfter;
    }
    std::vector<T> items;

private:
    int m_stopAfter;
};

// Records the messages of the program logger at WARN and above (or from the given level)
// while it lives.
class LogCapture {
public:
    explicit LogCapture(int level = log4cplus::WARN_LOG_LEVEL)
        : m_appender(new Appender), m_level(orv::Log::getORVLogger().getLogLevel()) {
        orv::Log::getORVLogger().addAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(level);
    }
    ~LogCapture() {
        orv::Log::getORVLogger().removeAppender(m_appender);
        orv::Log::getORVLogger().setLogLevel(m_level);
    }
    // "LEVEL message" lines: ERROR, WARN, or INFO for anything below WARN.
    std::vector<std::string> lines() {
        auto* a = static_cast<Appender*>(m_appender.get());
        std::lock_guard<std::mutex> lock(a->mutex);
        return a->lines;
    }
    bool contains(const std::string& part) {
        for (const std::string& line : lines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    class Appender : public log4cplus::Appender {
    public:
        ~Appender() override { destructorImpl(); }
        void close() override {}
        std::mutex mutex;
        std::vector<std::string> lines;

    protected:
        void append(const log4cplus::spi::InternalLoggingEvent& event) override {
            std::lock_guard<std::mutex> lock(mutex);
            const int level = event.getLogLevel();
            lines.push_back(std::string(level >= log4cplus::ERROR_LOG_LEVEL  ? "ERROR "
                                        : level >= log4cplus::WARN_LOG_LEVEL ? "WARN "
                                                                             : "INFO ") +
                            event.getMessage());
        }
    };
    log4cplus::SharedAppenderPtr m_appender;
    int m_level;
};

// A model that records its change hooks.
class RecordingModel : public orv::api::CoreCityModel {
public:
    std::vector<std::wstring> properties;
    mutable std::vector<std::pair<std::int64_t, int>> dataSourceChanges;

    // Imports on several threads save their configurations through one model.
    void signalDataSourceChange(std::int64_t id, DataSourceChangeType type) const override {
        std::lock_guard<std::mutex> lock(m_changesMutex);
        dataSourceChanges.emplace_back(id, static_cast<int>(type));
    }

protected:
    void signalPropertyUpdate(const wchar_t* column) override { properties.push_back(column); }

private:
    mutable std::mutex m_changesMutex;
};

class TestApplication : public orv::api::CoreApplication {
public:
    std::shared_ptr<orv::api::CoreCityModel> getActiveCityModel() const override { return nullptr; }

protected:
    orv::api::CoreCityModel* createCityModelInstance() const override {
        return new RecordingModel();
    }
};

// An installation folder: "resources/" with "assets/", "styles/" (one style file) and the
// default schema template, set on a new test application.
class Installation {
public:
    Installation() : m_dir("svcoreapi") {
        m_dir.mkdir("resources/assets");
        m_dir.write("resources/styles/roads/asphalt.style", "style of roads\n");
        m_dir.write("resources/styles/noext", "no extension\n");
        app = std::make_unique<TestApplication>();
        app->setResourceDataFolder(m_dir.wsub("resources").c_str());
    }
    std::wstring path(const std::string& name) const { return m_dir.wsub(name); }
    const svtest::TempDir& dir() const { return m_dir; }

    std::unique_ptr<TestApplication> app;

private:
    svtest::TempDir m_dir;
};

inline orv::BBox<2, double> Box(double x1, double y1, double x2, double y2) {
    return orv::BBox<2, double>(orv::Vec2d(x1, y1), orv::Vec2d(x2, y2));
}

// Inserts a building whose footprint is the box; returns its id.
inline std::int64_t AddBuilding(const std::shared_ptr<orv::Database>& db,
                                const orv::BBox<2, double>& box, const std::wstring& name,
                                double height = 10.0) {
    orv::Building building(db);
    building.clearValues();
    building.setValue(orv::DatabaseObject::_Name, name);
    building.setHeight(height);
    building.setGeometry(orv::FgfWriter::Rectangle(box));
    std::int64_t id = 0;
    building.insert(&id);
    return id;
}

// Takes what is written to the process's standard error for its lifetime.
class StderrCapture {
public:
    StderrCapture() : m_file(std::tmpfile()) {
        std::fflush(stderr);
        m_saved = dup(2);
        if (m_file)
            dup2(fileno(m_file), 2);
    }
    ~StderrCapture() {
        restore();
        if (m_file)
            std::fclose(m_file);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Ends the capture and gives what was written.
    std::string text() {
        restore();
        std::string out;
        if (!m_file)
            return "<no capture>";
        std::rewind(m_file);
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0;)
            out.append(buffer, n);
        return out;
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved = -1;
};

} // namespace apitest
